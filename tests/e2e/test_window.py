"""The main window as a user meets it: geometry, title, the hosted page, closing, start-up failures."""

from Xlib import X, Xatom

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
    # At least 1024 x 700, but no wider than half the screen with the frame, so that it can be
    # tiled beside another window.
    sw, sh = xserver.screen_size()

    def limits():
        left, right, top, _ = xserver.frame_extents(win)
        hints = xserver.normal_hints(win)
        return top > 0 and hints.min_width == min(1024, sw // 2 - left - right) and hints

    hints = wait_for(limits, what="the minimum size with the frame known")
    assert hints.min_height == 700
    assert hints.max_width in (0, None) or hints.max_width >= 32767  # no upper limit

    # Centred: the framed window's centre settles on the screen's centre.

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


def test_at_double_scale_the_window_fills_the_screen_it_cannot_fit_and_stays_on_it(xserver, service, launch):
    # 1400 x 900 and at least 1024 x 700 logical pixels are 2048 x 1400 device pixels at the
    # least: more than the 1920 x 1080 screen holds, so the window fills the work area.
    service.route("/", PAGE.replace("onload = ", "onload = onresize = "))
    service.route("/loaded", "ok", "text/plain")
    shell = launch(env={"GDK_SCALE": "2"})
    win = shell.window()
    sw, sh = xserver.screen_size()

    def frame():
        x, y, w, h = xserver.client_geometry(win)
        left, right, top, bottom = xserver.frame_extents(win)
        return x - left, y - top, w + left + right, h + top + bottom

    def placed():
        fx, fy, fw, fh = frame()
        return (fx >= 0 and fy >= 0 and fx + fw <= sw and fy + fh <= sh
                and abs(fx + fw / 2 - sw / 2) <= 2 and abs(fy + fh / 2 - sh / 2) <= 2)

    try:
        wait_for(placed, what="the whole frame on screen and centred")
    except TimeoutError:
        raise AssertionError(f"frame at {frame()} on a {sw}x{sh} screen")
    fx, fy, fw, fh = frame()
    # It fills the screen, up to a device pixel the scale cannot halve.
    assert fw >= sw - 2 and fh >= sh - 2, frame()
    # The window manager is not asked to keep it larger than the screen.
    left, right, top, bottom = xserver.frame_extents(win)
    hints = xserver.normal_hints(win)
    assert hints.min_width + left + right <= sw and hints.min_height + top + bottom <= sh, hints
    # The page fills the client area, in CSS pixels of two device pixels each.
    _, _, w, h = xserver.client_geometry(win)
    size = f"/loaded?{w // 2}x{h // 2}"
    try:
        wait_for(lambda: any(hit["path"] == size for hit in service.hits("/loaded")), what="the page's size")
    except TimeoutError:
        raise AssertionError(f"the page reported {[hit['path'] for hit in service.hits('/loaded')]}, not {size}")
    xserver.close(win)
    assert shell.wait() == 0


def test_a_panel_that_takes_half_the_screen_shrinks_the_window_into_what_is_left(xserver, service, launch):
    service.route("/", PAGE.replace("onload = ", "onload = onresize = "))
    service.route("/loaded", "ok", "text/plain")
    shell = launch()
    win = shell.window()
    service.wait_hit("/loaded")
    sw, sh = xserver.screen_size()
    root = xserver.d.screen().root

    # A panel along the bottom, 540 pixels high, reserving its strip as a dock does: the work area
    # becomes too low for the window and for its minimum height of 700.
    panel_height = 540
    screen = xserver.d.screen()
    panel = root.create_window(0, sh - panel_height, sw, panel_height, 0, screen.root_depth, X.InputOutput,
                               X.CopyFromParent, background_pixel=screen.black_pixel)
    panel.change_property(xserver.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32, [xserver.atom("_NET_WM_WINDOW_TYPE_DOCK")])
    panel.change_property(xserver.atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                          [0, 0, 0, panel_height, 0, 0, 0, 0, 0, 0, 0, sw - 1])
    panel.map()
    xserver.d.flush()
    try:
        work_height = sh - panel_height
        wait_for(lambda: (xserver.prop(root, "_NET_WORKAREA") or [0, 0, 0, 0])[3] == work_height,
                 what="the smaller work area")

        def fitted():
            x, y, w, h = xserver.client_geometry(win)
            left, right, top, bottom = xserver.frame_extents(win)
            hints = xserver.normal_hints(win)
            return (y - top >= 0 and y + h + bottom <= work_height and x - left >= 0 and x + w + right <= sw
                    and hints.min_height + top + bottom <= work_height)

        try:
            wait_for(fitted, what="the whole frame in the work area, the minimum lowered")
        except TimeoutError:
            raise AssertionError(f"window at {xserver.client_geometry(win)}, frame {xserver.frame_extents(win)}, "
                                 f"minimum height {xserver.normal_hints(win).min_height}") from None
        # The page follows: it has the client area the window now has.
        _, _, w, h = xserver.client_geometry(win)
        wait_for(lambda: any(hit["path"] == f"/loaded?{w}x{h}" for hit in service.hits("/loaded")),
                 what="the page's new size")
    finally:
        panel.destroy()
        xserver.d.flush()
    xserver.close(win)
    assert shell.wait() == 0


def test_unparsable_service_address_fails_the_context_build(launch):
    shell = launch("Veltarin-badurl")
    assert shell.dismiss_failure_dialog() == "Вельтарин could not start"
    assert shell.wait() == 101
    _, err = shell.output()
    lines = [l for l in err.splitlines() if l.strip()]
    assert len(lines) == 2, err
    assert "invalid service address `https://bad host/`" in lines[0]
    assert "generated application context" in lines[1]
