"""Pages' permission requests: a bar at the top of the window asks, the answer is remembered per
origin in the profile, frames are refused without a bar, and granted notifications reach the
desktop's notification service.

The desktop is a private session bus with a fake notification server that records what it is
asked to show. The bar's words are read from a screenshot (GTK draws its own labels, so X holds
no text for them) and clicked where they are drawn."""

import json
import os
import subprocess
import urllib.parse
from pathlib import Path

import pytest
from Xlib import X

import screen
from harness import PORT, wait_for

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
