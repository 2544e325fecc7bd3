"""Pages' permission requests: a bar at the top of the window asks, the answer is remembered per
origin in the profile, frames are refused without a bar, and granted notifications reach the
desktop's notification service.

The desktop is a private session bus with a fake notification server that records what it is
asked to show. The bar's words are read from a screenshot (GTK draws its own labels, so X holds
no text for them) and clicked where they are drawn."""

import json
import os
import subprocess
import time
import urllib.parse
from pathlib import Path

import pytest
from Xlib import X

import screen
from harness import BUILD_DIR, PORT, wait_for

HERE = Path(__file__).resolve().parent
ORIGIN = f"http://127.0.0.1:{PORT}"
OTHER_ORIGIN = f"http://localhost:{PORT}"  # the same server under another origin
PROFILE = "ru.veltarin.desktop"
RU = {"LANG": "ru_RU.UTF-8"}

PAGE = """<!doctype html><meta charset="utf-8"><title>permissions</title>
<body style="margin:0"><button id="ask" style="position:fixed;left:0;top:0;width:100%;height:100%">ask</button>
<script>
const report = (what, value) => fetch("/report?" + new URLSearchParams({what, value}));
report("load", Notification.permission);
navigator.permissions.query({name: "notifications"}).then(s => report("query", s.state));
ask.onclick = async () => {
  const answer = await Notification.requestPermission();
  report("answer", answer);
  if (answer === "granted") {
    const n = new Notification("Привет из Вельтарина", {body: "Новое сообщение"});
    n.onclick = () => report("clicked", "yes");
  }
};
</script></body>"""

FRAMED = f"""<!doctype html><meta charset="utf-8"><title>framed</title>
<body style="margin:0"><iframe src="{OTHER_ORIGIN}/frame" style="border:0;width:100vw;height:100vh"></iframe></body>"""


class FakeDesktop:
    """A private session bus and the fake notification server on it."""

    def __init__(self, folder):
        folder.mkdir(parents=True, exist_ok=True)
        self.log = folder / "notifications.jsonl"
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=1",
             f"--address=unix:path={folder / 'bus'}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address}
        self.server = subprocess.Popen(["/usr/bin/python3", str(HERE / "fake_notifications.py"), str(self.log)],
                                       env=dict(os.environ, **self.env), stdout=subprocess.PIPE, text=True)
        assert self.server.stdout.readline().strip() == "ready"

    def shown(self):
        return [json.loads(line) for line in self.log.read_text().splitlines()] if self.log.exists() else []

    def click(self, nid):
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                        "--object-path", "/org/freedesktop/Notifications",
                        "--method", "org.veltarin.test.Notifications.Click", str(nid)],
                       env=dict(os.environ, **self.env), check=True, capture_output=True, timeout=20)

    def stop(self):
        for p in (self.server, self.bus):
            p.terminate()
            p.wait(10)


@pytest.fixture
def desktop(tmp_path):
    d = FakeDesktop(tmp_path / "desktop")
    yield d
    d.stop()


def reports(service, what):
    out = []
    for hit in service.hits("/report"):
        q = urllib.parse.parse_qs(urllib.parse.urlsplit(hit["path"]).query)
        if q["what"] == [what]:
            out.append(q["value"][0])
    return out


def wait_report(service, what, timeout=30):
    return wait_for(lambda: reports(service, what), timeout, what=f"the page's report {what!r}")[-1]


def xdotool(xserver, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=xserver.name), check=True, timeout=20)


def click_view(xserver, win):
    xdotool(xserver, "mousemove", "--window", str(win.id), "600", "500", "click", "1")


def bar_area(xserver, win):
    x, y, w, _ = xserver.client_geometry(win)
    return (x, y, w, 90)


def permission_file(home):
    return Path(home) / "data" / PROFILE / "permissions.json"


_started = []


@pytest.fixture(autouse=True)
def shells_stderr():
    """Shown with a failing test: what each shell it started wrote to stderr."""
    yield
    for shell in _started:
        shell.kill()
        print(f"stderr of shell {shell.pid}:\n{shell.output()[1]}")
    _started.clear()


def start(launch, service, home, desktop, page=PAGE):
    service.route("/", page)
    service.route("/report", "ok", "text/plain")
    shell = launch(home=home, env={**RU, **desktop.env})
    _started.append(shell)
    win = shell.window()
    return shell, win


def ask_and_answer(xserver, service, win, button):
    """Clicks the page so that it asks, reads the bar and clicks `button` on it."""
    click_view(xserver, win)
    found = screen.wait_phrases(xserver, ["127.0.0.1 запрашивает: уведомления", "Разрешить", "Запретить"],
                                lambda: bar_area(xserver, win))
    screen.click(xserver, found[button])


def active_window(xserver):
    v = xserver.prop(xserver.d.screen().root, "_NET_ACTIVE_WINDOW")
    return v[0] if v is not None and len(v) else None


def other_window(xserver):
    """A plain window of another client, made active so that the shell's is not."""
    screen_ = xserver.d.screen()
    w = screen_.root.create_window(50, 50, 300, 200, 0, screen_.root_depth, X.InputOutput, X.CopyFromParent,
                                   background_pixel=screen_.white_pixel)
    w.set_wm_name("another program")
    w.map()
    xserver.d.sync()
    wait_for(lambda: w.id in [c.id for c in xserver.clients()], what="the other window to be managed")
    xdotool(xserver, "windowactivate", "--sync", str(w.id))
    wait_for(lambda: active_window(xserver) == w.id, what="the other window to be active")
    return w


def test_allowed_notifications_reach_the_desktop_and_are_remembered(xserver, service, launch, desktop, tmp_path):
    home = tmp_path / "home"
    shell, win = start(launch, service, home, desktop)
    assert wait_report(service, "load") == "default"

    ask_and_answer(xserver, service, win, "Разрешить")
    assert wait_report(service, "answer") == "granted"
    shown = wait_for(desktop.shown, 60, what="a notification at the desktop's service")
    assert shown[0]["summary"] == "Привет из Вельтарина" and shown[0]["body"] == "Новое сообщение", shown
    # Signed as the application, so the desktop can group it and apply the user's settings for it.
    assert (shown[0]["app"], shown[0]["icon"], shown[0]["hints"].get("desktop-entry")) == (
        "Вельтарин", PROFILE, PROFILE), shown
    saved = json.loads(permission_file(home).read_text())
    assert saved["answers"] == {ORIGIN: {"notifications": "allow"}}, saved

    # A click on the notification raises the window from behind another program's.
    other = other_window(xserver)
    desktop.click(shown[0]["id"])
    wait_for(lambda: active_window(xserver) == win.id, what="the shell's window to be raised")
    assert wait_report(service, "clicked") == "yes"
    other.destroy()
    xserver.d.sync()

    # The next start knows the answer before the page asks, and asks no one.
    shell.kill()
    service.reset()
    shell, win = start(launch, service, home, desktop)
    assert wait_report(service, "load") == "granted"
    assert wait_report(service, "query") == "granted"
    click_view(xserver, win)
    assert wait_report(service, "answer") == "granted"
    wait_for(lambda: len(desktop.shown()) == 2, what="the second run's notification")
    assert not screen.find_phrase(screen.read_words(xserver, bar_area(xserver, win)), "Разрешить")


def test_denied_notifications_are_refused_and_remembered(xserver, service, launch, desktop, tmp_path):
    home = tmp_path / "home"
    shell, win = start(launch, service, home, desktop)
    assert wait_report(service, "load") == "default"
    assert wait_report(service, "query") == "prompt"
    ask_and_answer(xserver, service, win, "Запретить")
    assert wait_report(service, "answer") == "denied"
    assert json.loads(permission_file(home).read_text())["answers"] == {ORIGIN: {"notifications": "deny"}}

    shell.kill()
    service.reset()
    shell, win = start(launch, service, home, desktop)
    # WebKitGTK (2.50) never tells a page "denied" before it asks: Notification.permission reads
    # "default" and a query answered "denied" reaches the page as "prompt". The request says it.
    assert wait_report(service, "load") == "default"
    assert wait_report(service, "query") == "prompt"
    click_view(xserver, win)
    assert wait_report(service, "answer") == "denied"
    assert desktop.shown() == []


def test_a_cross_origin_frame_is_refused_without_a_bar(xserver, service, launch, desktop, tmp_path):
    service.route("/frame", PAGE)
    shell, win = start(launch, service, tmp_path / "home", desktop, page=FRAMED)
    assert wait_report(service, "load") == "default"
    click_view(xserver, win)
    assert wait_report(service, "answer") == "denied"
    assert not screen.find_phrase(screen.read_words(xserver, bar_area(xserver, win)), "запрашивает")
    assert not permission_file(tmp_path / "home").exists()
    assert desktop.shown() == []


def test_a_damaged_permission_file_gives_a_normal_start(xserver, service, launch, desktop, tmp_path):
    home = tmp_path / "home"
    damaged = permission_file(home)
    damaged.parent.mkdir(parents=True)
    damaged.write_bytes(b'{"version": 1, "answers": {"http://127.0.0.1\xff')
    shell, win = start(launch, service, home, desktop)
    assert wait_report(service, "load") == "default"
    assert json.loads(damaged.read_text()) == {"version": 1, "answers": {}}
    # The start asks as a first one does.
    ask_and_answer(xserver, service, win, "Разрешить")
    assert wait_report(service, "answer") == "granted"
    shell.kill()
    lines = [line for line in shell.output()[1].splitlines() if "permissions" in line]
    assert len(lines) == 1 and str(damaged) in lines[0], shell.output()[1]


def test_a_reset_from_the_context_menu_makes_the_next_request_ask_again(xserver, service, launch, desktop, tmp_path):
    home = tmp_path / "home"
    shell, win = start(launch, service, home, desktop)
    assert wait_report(service, "load") == "default"
    ask_and_answer(xserver, service, win, "Запретить")
    assert wait_report(service, "answer") == "denied"

    # The page's menu lists the remembered answer with its reset.
    xdotool(xserver, "mousemove", "--window", str(win.id), "600", "500", "click", "3")
    menu = wait_for(xserver.popup_menus, what="the page's context menu")[0]
    found = screen.wait_phrases(xserver, ["Разрешения сайта"], xserver.client_geometry(menu))
    screen.click(xserver, found["Разрешения сайта"])
    dialog = wait_for(lambda: ([w for w in xserver.windows_of(shell.pid) if w.id != win.id] or [None])[0],
                      what="the list of remembered answers")
    assert xserver.title(dialog) == "Разрешения сайта"
    found = screen.wait_phrases(xserver, ["Уведомления", ORIGIN, "запрещено", "Сбросить"],
                                lambda: xserver.client_geometry(dialog))
    loads = len(reports(service, "load"))
    screen.click(xserver, found["Сбросить"])
    screen.wait_phrases(xserver, ["Запомненных ответов сайтам нет"], lambda: xserver.client_geometry(dialog))
    assert json.loads(permission_file(home).read_text())["answers"] == {}
    xserver.close(dialog)
    wait_for(lambda: dialog.id not in [w.id for w in xserver.windows_of(shell.pid)], what="the list to close")

    # Without a restart: the page, reloaded in a process that no longer holds the refusal, asks again.
    wait_for(lambda: len(reports(service, "load")) > loads, what="the page to load again")
    ask_and_answer(xserver, service, win, "Разрешить")
    assert wait_for(lambda: reports(service, "answer")[1:], what="the second answer") == ["granted"]


CLIPBOARD_PAGE = """<!doctype html><meta charset="utf-8"><title>clipboard</title>
<body style="margin:0"><button id="read" style="position:fixed;left:0;top:0;width:100%;height:100%">read</button>
<script>
const report = (what, value) => fetch("/report?" + new URLSearchParams({what, value}));
report("load", "1");
read.onclick = () => navigator.clipboard.readText().then(t => report("read", "ok"), e => report("read", e.name));
</script></body>"""

UNRESPONSIVE = {"ru": "Страница не отвечает.", "en": "The page is not responding."}
CLIPBOARD_QUESTION = {"ru": "127.0.0.1 запрашивает: чтение буфера обмена", "en": "127.0.0.1 asks for: reading the clipboard"}


@pytest.mark.parametrize("lang", ["ru", "en"])
def test_a_clipboard_question_left_unanswered_is_no_hang(xserver, service, launch, desktop, tmp_path, lang):
    from test_downloads import Probe, press  # the widget probe's reader
    probe_module = BUILD_DIR / "tests" / "e2e" / "libwidget_probe.so"
    probe = Probe(tmp_path / "widgets.json")
    service.route("/", CLIPBOARD_PAGE)
    service.route("/report", "ok", "text/plain")
    shell = launch(home=tmp_path / "home", env={"LANG": {"ru": "ru_RU.UTF-8", "en": "en_US.UTF-8"}[lang], **desktop.env,
                                                "GTK_MODULES": str(probe_module), "VELTARIN_WIDGET_PROBE": str(probe.path)})
    _started.append(shell)
    win = shell.window()
    wait_report(service, "load")
    click_view(xserver, win)
    asked = probe.wait_question(CLIPBOARD_QUESTION[lang])

    # The page's process waits on the answer; the engine stops hearing from it after a few seconds.
    # A person may well take this long: the shell must not call the page hung meanwhile.
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        texts = [q["text"] for q in probe.questions()]
        assert UNRESPONSIVE[lang] not in texts, texts
        time.sleep(0.2)
    assert CLIPBOARD_QUESTION[lang] in [q["text"] for q in probe.questions()]

    press(xserver, asked["buttons"][{"ru": "Разрешить", "en": "Allow"}[lang]])
    assert wait_report(service, "read") == "ok"
    assert UNRESPONSIVE[lang] not in [q["text"] for q in probe.questions()]
