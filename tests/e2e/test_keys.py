"""The browser's everyday keys as a person uses them: reload, back and forward by keys and by the
mouse's side buttons, the find bar, the print dialog; the way back from another site; spelling
marked in a text field.

Every key and click is real X input (xdotool). What the shell draws is read through the widget
probe (widget_probe.c), what the page sees from its own reports to the service, the print dialog
from the X side, and the spelling marks from a screenshot."""

import contextlib
import subprocess

import pytest

import screen
from harness import BUILD_DIR, PORT, Service, repeat_until, wait_for
from test_downloads import Probe
from test_downloads import press as press_here
from test_permissions import reports

RU = {"LANG": "ru_RU.UTF-8", "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": ""}
SERVICE = f"http://127.0.0.1:{PORT}"
OTHER_PORT = PORT + 1
OTHER = f"http://localhost:{OTHER_PORT}"

# Every page says when it is shown (a load, or a return from the history's cache) and which keys
# reach it.
REPORTING = """<script>
const report = (what, value) => fetch("%s/report?" + new URLSearchParams({what, value}), {mode: "no-cors"});
addEventListener("pageshow", () => report("shown", location.pathname + location.search));
addEventListener("keydown", e => report("key", (e.ctrlKey ? "ctrl+" : "") + e.key));
</script>""" % SERVICE


def html(title, body):
    return f"<!doctype html><meta charset='utf-8'><title>{title}</title><body style='margin:0'>{body}{REPORTING}</body>"


def link(href, label="link"):
    """A link over the page's whole top half."""
    return (f"<a id='go' href='{href}' style='position:fixed;left:0;top:0;width:100%;height:50%;display:block;"
            f"font-size:40px'>{label}</a>")


class Session:
    """The shell, with the probe loaded and Russian texts, started on the service's "/"; waits
    until `first_shown` is shown, if given."""

    def __init__(self, xserver, service, launch, tmp_path, home_page, first_shown="/"):
        self.x, self.service = xserver, service
        service.route("/", home_page)
        service.route("/report", "ok", "text/plain")
        home = tmp_path / "home"
        self.probe = Probe(home / "widgets.json")
        probe_module = BUILD_DIR / "tests" / "e2e" / "libwidget_probe.so"
        assert probe_module.exists(), f"{probe_module} is not built"
        self.shell = launch(home=home, env={**RU, "GTK_MODULES": str(probe_module),
                                            "VELTARIN_WIDGET_PROBE": str(self.probe.path)})
        self.win = self.shell.window()
        if first_shown:
            self.wait_shown(first_shown)
            xserver.activate(self.win)

    def shown(self):
        return reports(self.service, "shown")

    def wait_shown(self, path, count=1):
        return wait_for(lambda: self.shown().count(path) >= count, what=f"{path} shown {count} time(s)")

    def key(self, *keys):
        self.x.xdotool("key", "--clearmodifiers", *keys)

    def act_until(self, action, done, what):
        """Input that a busy machine may lose, made again until its effect shows; only for
        input whose effect the check counts from before it."""
        repeat_until(action, done, every=10, what=what)

    def way_back_bar(self):
        return self.probe.wait_question("Вы на сайте localhost")

    def widget(self, name):
        return next((w for w in self.probe.widgets() if w["name"] == name and w["mapped"]), None)


def press(xserver, widget):
    """A real click on `widget`, from elsewhere: a pointer already on the spot would never report
    the move that press waits for."""
    xserver.xdotool("mousemove", 0, 0)
    press_here(xserver, widget)


@contextlib.contextmanager
def layout(xserver, name):
    """The X server's keyboard layout set to `name`, and back to "us" afterwards."""
    setxkbmap = ["setxkbmap", "-display", xserver.name]
    subprocess.run([*setxkbmap, "-layout", name], check=True, timeout=30)
    try:
        yield
    finally:
        subprocess.run([*setxkbmap, "-layout", "us"], check=True, timeout=30)


@pytest.fixture
def other_site():
    s = Service(OTHER_PORT)
    yield s
    s.stop()


def test_reload_keys_reload_and_the_page_keeps_its_own_keys(xserver, service, launch, tmp_path):
    s = Session(xserver, service, launch, tmp_path, html("keys", "<p>keys</p>"))
    for keys in (["F5"], ["ctrl+r"], ["ctrl+shift+r"], ["ctrl+F5"]):
        before = len(service.hits("/"))
        s.act_until(lambda: s.key(*keys), lambda: len(service.hits("/")) > before, f"a reload by {keys}")
    # Keys that are not the shell's reach the page; the shell's do not.
    s.act_until(lambda: s.key("x"), lambda: "x" in reports(service, "key"), "the page to get x")
    s.act_until(lambda: s.key("ctrl+b"), lambda: "ctrl+b" in reports(service, "key"), "the page to get ctrl+b")
    assert not {"F5", "ctrl+r", "ctrl+R", "ctrl+F5"} & set(reports(service, "key"))


def test_ctrl_r_reloads_under_a_russian_layout(xserver, service, launch, tmp_path):
    s = Session(xserver, service, launch, tmp_path, html("keys", "<p>keys</p>"))
    with layout(xserver, "ru"):
        before = len(service.hits("/"))
        # The key that bears "R" gives "к" here.
        s.act_until(lambda: s.key("ctrl+Cyrillic_ka"), lambda: len(service.hits("/")) > before,
                    "a reload by Ctrl with the R key")


def test_back_and_forward_by_alt_arrows_and_by_mouse_buttons(xserver, service, launch, tmp_path):
    service.route("/second", html("second", "<p style='font-size:40px'>second</p>"))
    s = Session(xserver, service, launch, tmp_path, html("first", link("/second")))
    s.x.click(s.win, 300, 100)
    s.wait_shown("/second")
    steps = [(lambda: s.key("alt+Left"), "/", 2), (lambda: s.key("alt+Right"), "/second", 2),
             (lambda: s.x.click(s.win, 600, 600, 8), "/", 3), (lambda: s.x.click(s.win, 600, 600, 9), "/second", 3)]
    for action, path, count in steps:
        s.act_until(action, lambda: s.shown().count(path) >= count, f"{path} shown again")
        assert s.shown()[-1] == path


def test_find_bar_counts_matches_steps_through_them_and_closes_with_escape(xserver, service, launch, tmp_path):
    words = "".join(f"<p id='m{i}' style='font-size:30px'>a needle here</p>" for i in range(3))
    selection = """<script>
document.addEventListener("selectionchange", () => {
  const node = getSelection().anchorNode;
  const p = node && (node.nodeType === 1 ? node : node.parentElement).closest("p");
  if (p && !getSelection().isCollapsed) report("selected", p.id);
});</script>"""
    s = Session(xserver, service, launch, tmp_path, html("find", words + selection))
    s.act_until(lambda: s.key("ctrl+f"), lambda: s.widget("find-entry"), "the find bar")
    s.x.xdotool("type", "--delay", "50", "needle")
    count = wait_for(lambda: (s.widget("find-count") or {}).get("text") and s.widget("find-count"),
                     what="the match count")
    assert count["text"] == "Совпадений: 3"
    assert "ctrl+f" not in reports(service, "key")

    # Each step selects the next match in the page; past the last it wraps around.
    first = wait_for(lambda: reports(service, "selected"), what="the first match selected")[-1]
    order = ["m0", "m1", "m2"]
    expected = order[(order.index(first) + 1) % 3]
    before = len(reports(service, "selected"))
    s.key("Return")
    wait_for(lambda: len(reports(service, "selected")) > before, what="the next match")
    assert reports(service, "selected")[-1] == expected
    before = len(reports(service, "selected"))
    press(xserver, next(w for w in s.probe.widgets() if w.get("text") == "Предыдущее" and w["mapped"]))
    wait_for(lambda: len(reports(service, "selected")) > before, what="the previous match")
    assert reports(service, "selected")[-1] == first

    # A word the page lacks.
    s.key("ctrl+a")
    s.x.xdotool("type", "--delay", "50", "haystack")
    wait_for(lambda: (s.widget("find-count") or {}).get("text") == "Не найдено", what="no match")

    s.act_until(lambda: s.key("Escape"), lambda: not s.widget("find-bar"), "the find bar to close")
    assert "Escape" not in reports(service, "key")
    # The page has the keyboard back.
    s.act_until(lambda: s.key("y"), lambda: "y" in reports(service, "key"), "the page to get y")


def test_ctrl_p_opens_the_print_dialog_over_the_window(xserver, service, launch, tmp_path):
    s = Session(xserver, service, launch, tmp_path, html("print", "<p>print me</p>"))
    dialogs = lambda: [w for w in xserver.windows_of(s.shell.pid) if w.id != s.win.id]  # noqa: E731
    s.act_until(lambda: s.key("ctrl+p"), dialogs, "the print dialog")
    dialog = dialogs()[0]
    assert dialog.get_wm_transient_for().id == s.win.id
    assert "ctrl+p" not in reports(service, "key")
    s.act_until(lambda: xserver.xdotool("windowactivate", "--sync", dialog.id, "key", "Escape"),
                lambda: not dialogs(), "the print dialog to close")


def test_the_way_back_leads_from_another_site_to_the_service(xserver, service, launch, tmp_path, other_site):
    other_site.route("/elsewhere", html("elsewhere", link("/further", "further")))
    other_site.route("/further", html("further", "<p>further</p>"))
    s = Session(xserver, service, launch, tmp_path, html("home", link(f"{OTHER}/elsewhere")))
    assert not s.probe.questions()

    s.x.click(s.win, 300, 100)
    s.way_back_bar()
    # Deeper into the other site: the way back still leads past every page of it.
    s.x.click(s.win, 300, 200)
    s.wait_shown("/further")
    bar = s.way_back_bar()
    press(xserver, bar["buttons"]["Вернуться в Вельтарин"])
    s.wait_shown("/", 2)
    wait_for(lambda: not s.probe.questions(), what="the bar to go")
    assert s.shown()[-1] == "/"
    # It went back in the history: forward leads to the other site again.
    s.act_until(lambda: s.key("alt+Right"), lambda: s.shown().count("/elsewhere") >= 2, "forward to the other site")


def test_with_no_service_page_behind_the_way_back_loads_the_service(xserver, service, launch, tmp_path, other_site):
    other_site.route("/", html("elsewhere", "<p>elsewhere</p>"))
    # The service sends its first visit on to the other site, replacing its own history entry.
    away = f"<script>if (!localStorage.sent) {{ localStorage.sent = 1; location.replace('{OTHER}/'); }}</script>"
    s = Session(xserver, service, launch, tmp_path, html("home", away + "<p>home</p>"), first_shown=None)
    bar = s.way_back_bar()
    before = len(service.hits("/"))
    press(xserver, bar["buttons"]["Вернуться в Вельтарин"])
    wait_for(lambda: len(service.hits("/")) > before, what="the service loaded again")
    wait_for(lambda: not s.probe.questions(), what="the bar to go")


def red_pixels(xserver, area):
    """How many pixels of `area` are the spelling marks' red."""
    pixels = screen.grab(xserver, area).rgb
    return sum(1 for i in range(0, len(pixels), 3)
               if pixels[i] > 160 and pixels[i + 1] < 90 and pixels[i + 2] < 90)


@pytest.mark.parametrize("right, wrong", [("world ", "wrold "), ("молоко ", "малако ")], ids=["english", "russian"])
def test_a_misspelled_word_is_marked_and_a_right_one_is_not(xserver, service, launch, tmp_path, right, wrong):
    fields = "".join(
        f"<textarea id='{name}' spellcheck='true' style='position:fixed;left:20px;top:{top}px;width:800px;"
        "height:200px;font-size:40px;border:0;outline:0;color:#000;background:#fff'></textarea>"
        for name, top in (("first", 20), ("second", 260)))
    script = """<script>for (const t of [first, second]) {
  t.addEventListener('input', () => report('typed', t.id + ':' + t.value));
  t.addEventListener('focus', () => report('focus', t.id));
}</script>"""
    s = Session(xserver, service, launch, tmp_path, html("spelling", fields + script))
    view = wait_for(lambda: next((w for w in s.probe.widgets() if w["type"] == "WebKitWebView" and w["mapped"]), None),
                    what="the view")
    areas = {"first": (view["x"] + 20, view["y"] + 20, 800, 200), "second": (view["x"] + 20, view["y"] + 260, 800, 200)}
    assert red_pixels(xserver, areas["first"]) == red_pixels(xserver, areas["second"]) == 0
    # Typed on a keyboard that has its letters: xdotool makes up keys for the others, and drops some.
    with layout(xserver, "ru" if right[0] > "z" else "us"):
        for name, text, y in (("first", right, 100), ("second", wrong, 340)):
            s.act_until(lambda: s.x.click(s.win, 400, y), lambda: name in reports(service, "focus"), f"{name} focused")
            # Typed again from an empty field if a key was lost on the way.
            s.act_until(lambda: (s.key("ctrl+a", "BackSpace"), s.x.xdotool("type", "--delay", "80", text)),
                        lambda: reports(service, "typed")[-1:] == [f"{name}:{text}"], f"{text!r} typed")
    wait_for(lambda: red_pixels(xserver, areas["second"]) > 20, what="the wrong word marked")
    # The fields are checked in the order they were typed in: the first one has been by now.
    assert red_pixels(xserver, areas["first"]) == 0


def test_editable_content_in_a_frame_is_checked_when_it_is_the_first_field_used(xserver, service, launch, tmp_path):
    service.route("/frame", """<!doctype html><meta charset='utf-8'><body style='margin:0'>
<div id='field' contenteditable spellcheck='true' style='width:800px;height:200px;font-size:40px;outline:0;
color:#000;background:#fff'></div><script>
const report = (what, value) => fetch("/report?" + new URLSearchParams({what, value}));
field.addEventListener('focus', () => report('focus', 'field'));
field.addEventListener('input', () => report('typed', 'field:' + field.innerText.trim()));
</script>""")
    frame = "<iframe src='/frame' style='position:fixed;left:20px;top:20px;width:800px;height:200px;border:0'></iframe>"
    s = Session(xserver, service, launch, tmp_path, html("frame", frame))
    view = wait_for(lambda: next((w for w in s.probe.widgets() if w["type"] == "WebKitWebView" and w["mapped"]), None),
                    what="the view")
    area = (view["x"] + 20, view["y"] + 20, 800, 200)
    with layout(xserver, "us"):
        s.act_until(lambda: s.x.click(s.win, 400, 100), lambda: "field" in reports(service, "focus"), "the field focused")
        s.act_until(lambda: (s.key("ctrl+a", "BackSpace"), s.x.xdotool("type", "--delay", "80", "wrold ")),
                    lambda: reports(service, "typed")[-1:] == ["field:wrold"], "the word typed")
    wait_for(lambda: red_pixels(xserver, area) > 20, what="the wrong word marked")
