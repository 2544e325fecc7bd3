"""The shell under a Wayland compositor, where the X11 runs cannot see: the app id a dock finds the
desktop file by, typing, a bar answered with the pointer and the keyboard back in the page, a second
launch that raises the first window with the launcher's activation token and only with one, and a
change of the output's scale after which the whole page is on the output.

The compositor is a headless sway; input comes through its virtual keyboard (wtype) and a virtual
pointer, and what happened is read from the compositor (its tree, its outputs, a screenshot with
grim), the page's own reports and the widget probe."""

import time
import urllib.parse

import pytest

from compositor import Keyboard, Pointer, Sway, activation_token
from harness import BUILD_DIR, Shell, wait_for
from test_close import activate, private_bus  # noqa: F401 (a fixture)
from test_downloads import Probe

APP_ID = "ru.veltarin.desktop"
QUESTION = "127.0.0.1 запрашивает: уведомления"
MARK = (255, 0, 255)  # the page's bottom-right corner

PAGE = """<!doctype html><meta charset="utf-8"><title>wayland</title>
<body style="margin:0">
<input id="field" style="width:300px;font-size:20px">
<div style="position:fixed;right:0;bottom:0;width:40px;height:40px;background:rgb(255,0,255)"></div>
<script>
const report = (what, value) => fetch("/report?" + new URLSearchParams({what, value}));
onload = () => { field.focus(); report("size", innerWidth + "x" + innerHeight); };
onresize = () => report("size", innerWidth + "x" + innerHeight);
field.oninput = () => report("typed", field.value);
field.onkeydown = e => {
  if (e.key === "Enter") Notification.requestPermission().then(a => report("answer", a));
};
</script></body>"""


@pytest.fixture
def sway(tmp_path):
    compositor = Sway(tmp_path / "sway")
    yield compositor
    compositor.stop()


class _NoX:
    name = None  # the shell is given no X display


def reports(service, what):
    out = []
    for hit in service.hits("/report"):
        query = urllib.parse.parse_qs(urllib.parse.urlparse(hit["path"]).query)
        if query.get("what") == [what]:
            out.append(query.get("value", [""])[0])
    return out


def wait_report(service, what, predicate=lambda value: True, timeout=60):
    try:
        return wait_for(lambda: next((v for v in reversed(reports(service, what)) if predicate(v)), None), timeout,
                        what=f"the page's report {what!r}")
    except TimeoutError as e:
        raise AssertionError(f"{e}; it reported {[h['path'] for h in service.hits('/report')]}") from None


def corner_on_screen(sway):
    """Where the page's bottom-right corner shows in a screenshot of the output: its pixels' box."""
    width, height, pixels = sway.screenshot()
    xs, ys = [], []
    mark = bytes(MARK)
    start = pixels.find(mark)
    while start >= 0:
        if start % 3 == 0:
            i = start // 3
            xs.append(i % width)
            ys.append(i // width)
        start = pixels.find(mark, start + 1)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def test_a_day_under_the_compositor(sway, service, tmp_path, request):
    service.route("/", PAGE)
    service.route("/report", "ok", "text/plain")
    home = tmp_path / "home"
    probe = Probe(tmp_path / "widgets.json")
    env = {**sway.client_env(), "LANG": "ru_RU.UTF-8", "GTK_MODULES": str(BUILD_DIR / "tests" / "e2e" / "libwidget_probe.so"),
           "VELTARIN_WIDGET_PROBE": str(probe.path)}
    shells = request.node.veltarin_shells = []  # their stderr shows with a failure

    def launch(extra=None):
        shells.append(Shell(_NoX(), "Veltarin-e2e", home, {**env, **(extra or {})}))
        return shells[-1]

    pointer, keyboard = Pointer(sway), Keyboard(sway)
    try:
        shell = launch()
        view = wait_for(lambda: sway.view_of(shell.pid), what="the shell's window")
        # The dock finds the desktop file, its icon and name, by the app id.
        assert view["app_id"] == APP_ID
        wait_report(service, "size")

        # Typing reaches the page.
        wait_for(lambda: (sway.focused_view() or {}).get("pid") == shell.pid, what="the window focused")
        sway.type("привет")
        wait_report(service, "typed", lambda v: v == "привет")

        # A bar, answered with the pointer; the keyboard goes back to the page.
        sway.type("-k", "Return")
        asked = probe.wait_question(QUESTION)
        button = asked["buttons"]["Разрешить"]
        rect = sway.view_of(shell.pid)
        origin_x = rect["rect"]["x"] + rect["window_rect"]["x"]
        origin_y = rect["rect"]["y"] + rect["window_rect"]["y"]
        pointer.click(origin_x + button["x"] + button["w"] / 2, origin_y + button["y"] + button["h"] / 2)
        assert wait_report(service, "answer") == "granted"
        sway.type(" мир")
        wait_report(service, "typed", lambda v: v == "привет мир")

        # A second launch without a token makes none of its own: the compositor would give the
        # focus for it. The person is on another workspace now, and stays there.
        sway.msg("workspace", "2")
        wait_for(lambda: not (sway.view_of(shell.pid) or {}).get("focused"), what="the window left behind")
        assert launch().wait() == 0
        watched = time.monotonic() + 2
        while time.monotonic() < watched:
            assert not sway.view_of(shell.pid)["focused"], "a launch without a token took the focus"
            time.sleep(0.1)

        # With the launcher's token, it raises and focuses the first window, and ends.
        token = activation_token(sway)
        second = launch({"XDG_ACTIVATION_TOKEN": token})
        assert second.wait() == 0
        wait_for(lambda: sway.view_of(shell.pid)["focused"], what="the first window focused by the token")
        assert len([v for v in sway.views() if v["app_id"] == APP_ID]) == 1

        # The output goes from scale 1 to 2: 960 x 540 logical pixels, less than the window's
        # minimum of 1024 x 700. The window yields, and the whole page stays on the output.
        sway.msg("output", "HEADLESS-1", "scale", "2")
        output = wait_for(lambda: next((o for o in sway.outputs() if o["scale"] == 2), None), what="scale 2")
        ow, oh = output["rect"]["width"], output["rect"]["height"]
        assert (ow, oh) == (960, 540)

        def tile():
            v = sway.view_of(shell.pid)
            r = v["rect"]
            return r["x"] >= 0 and r["y"] >= 0 and r["x"] + r["width"] <= ow and r["y"] + r["height"] <= oh and v

        v = wait_for(tile, what="the window's place inside the output")
        # The page is exactly as large as the space the compositor gives the window: not held at
        # its minimum, running off the output's edges.
        inner = v["window_rect"]
        wait_report(service, "size", lambda s: s == f"{inner['width']}x{inner['height']}")
        # And its bottom-right corner is drawn where that space ends, in device pixels.
        right = (v["rect"]["x"] + inner["x"] + inner["width"]) * 2
        bottom = (v["rect"]["y"] + inner["y"] + inner["height"]) * 2
        try:
            wait_for(lambda: corner_on_screen(sway) == (right - 80, bottom - 80, right, bottom),
                     what="the page's corner at the window's")
        except TimeoutError:
            raise AssertionError(f"corner drawn at {corner_on_screen(sway)}, window {v}") from None
    finally:
        pointer.close()
        keyboard.close()
        for s in shells:
            s.kill()


def test_the_desktop_activating_over_the_session_bus_with_a_token_raises_the_window(sway, service, tmp_path, request, private_bus):
    service.route("/", PAGE)
    service.route("/report", "ok", "text/plain")
    env = {**sway.client_env(), "DBUS_SESSION_BUS_ADDRESS": private_bus}
    shells = request.node.veltarin_shells = []
    keyboard = Keyboard(sway)
    try:
        shells.append(Shell(_NoX(), "Veltarin-e2e", tmp_path / "home", env))
        first = shells[0]
        wait_for(lambda: (sway.view_of(first.pid) or {}).get("focused"), what="the shell's window focused")
        wait_report(service, "size")
        sway.msg("workspace", "2")
        wait_for(lambda: not sway.view_of(first.pid)["focused"], what="the window left behind")
        # A launch of this profile hands over through the profile's socket; the desktop asks
        # over the bus, with the token in Activate's platform data.
        answer = activate(private_bus, "{'activation-token': <'%s'>}" % activation_token(sway))
        assert answer.returncode == 0, answer.stderr
        wait_for(lambda: sway.view_of(first.pid)["focused"], what="the first window focused by the token")
    finally:
        keyboard.close()
        for s in shells:
            s.kill()
