"""The main window as a user meets it: geometry, title, the hosted page, closing, start-up failures."""

from harness import alive, descendants, wait_for

PAGE = """<!doctype html><html><head><title>hosted</title></head>
<body><script>onload = () => fetch('/loaded?' + innerWidth + 'x' + innerHeight);</script></body></html>"""


def test_main_window_shows_the_service_and_closing_ends_with_zero(xserver, service, launch):
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch()
    win = shell.window()

    assert xserver.title(win) == "Вельтарин"
    x, y, w, h = xserver.client_geometry(win)
    assert (w, h) == (1400, 900)
    hints = xserver.normal_hints(win)
    assert (hints.min_width, hints.min_height) == (1024, 700)
    assert hints.max_width in (0, None) or hints.max_width >= 32767  # no upper limit

    # Centred: the framed window's centre settles on the screen's centre.
    sw, sh = xserver.screen_size()

    def offset_from_centre():
        x, y, w, h = xserver.client_geometry(win)
        left, right, top, bottom = xserver.frame_extents(win)
        return (abs((x - left) + (w + left + right) / 2 - sw / 2),
                abs((y - top) + (h + top + bottom) / 2 - sh / 2))

    try:
        wait_for(lambda: max(offset_from_centre()) <= 2, what="a centred window")
    except TimeoutError:
        raise AssertionError(f"window not centred: offset {offset_from_centre()}")

    hit = service.wait_hit("/loaded")[0]
    assert hit["path"] == "/loaded?1400x900"  # the page fills the client area

    children = descendants(shell.pid)
    assert children, "the engine's processes should be running"
    xserver.close(win)
    assert shell.wait() == 0
    wait_for(lambda: not any(alive(c) for c in children), what="engine processes to end")


def test_unparsable_service_address_fails_the_context_build(launch):
    shell = launch("Veltarin-badurl")
    assert shell.wait() == 101
    _, err = shell.output()
    lines = [l for l in err.splitlines() if l.strip()]
    assert len(lines) == 2, err
    assert "invalid service address `https://bad host/`" in lines[0]
    assert "generated application context" in lines[1]
