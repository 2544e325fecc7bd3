"""Closing the window, the system's end signals and a second launch, as a user meets them: the
page's beforeunload question in the shell's language, window.close(), SIGTERM at logout, one
instance per profile with and without a session bus."""

import fcntl
import os
import select
import signal
import socket
import stat
import subprocess
import sys
import threading
import time
import urllib.parse
import uuid

import pytest
from Xlib import X

from harness import alive, descendants, repeat_until, wait_for

RU = {"LANG": "ru_RU.UTF-8", "LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None}
# What the window shows when the page asks to stay on a close (the shell's table, in Russian).
CLOSE_QUESTION = "Закрыть окно?"

# A page with unsaved work: typing reports itself; leaving reports pagehide and unload.
EDITOR = """<!doctype html><html><body style="margin:0">
<textarea id="t" style="width:100vw;height:100vh"></textarea><script>
t.addEventListener('input', () => fetch('/typed?len=' + t.value.length));
%s
addEventListener('pagehide', () => navigator.sendBeacon('/pagehide'));
addEventListener('unload', () => navigator.sendBeacon('/unload'));
onload = () => fetch('/ready');
</script></body></html>"""
ASKS_TO_STAY = "addEventListener('beforeunload', e => { if (t.value) { e.preventDefault(); e.returnValue = ''; } });"
LOOPS = "addEventListener('beforeunload', () => { for (;;) {} });"


def xdotool(xserver, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=xserver.name), check=True, timeout=20)


def serve_editor(service, handler=""):
    service.route("/", EDITOR % handler)
    for path in ("/ready", "/typed", "/pagehide", "/unload"):
        service.route(path, "ok", "text/plain")


def type_into_page(xserver, service, win):
    """Gives the page real typed text, which it needs before it may ask to stay."""
    service.wait_hit("/ready")
    wid = str(win.id)
    xdotool(xserver, "windowactivate", "--sync", wid)
    xdotool(xserver, "mousemove", "--window", wid, "200", "200", "click", "1")
    xdotool(xserver, "type", "--delay", "50", "draft")
    service.wait_hit("/typed")


def question(shell):
    """The shell's question window, once shown."""
    def find():
        return next((w for w in shell.x.windows_of(shell.pid) if shell.x.title(w) == CLOSE_QUESTION), None)
    return wait_for(find, 20, what="the close question")


def answer(xserver, dialog, key):
    xdotool(xserver, "windowactivate", "--sync", str(dialog.id))
    xdotool(xserver, "key", key)


def unloaded(service):
    """The page's pagehide and unload beacons reached the server; the engine's network process
    may send them after the shell itself has ended."""
    service.wait_hit("/pagehide", 20)
    service.wait_hit("/unload", 20)


def engine_ends(children):
    wait_for(lambda: not any(alive(c) for c in children), 20, what="the engine's processes to end")


def test_unsaved_work_asks_in_russian_and_leave_exits_zero(xserver, service, launch):
    serve_editor(service, ASKS_TO_STAY)
    shell = launch(env=RU)
    win = shell.window()
    type_into_page(xserver, service, win)

    # Escape stays: the question goes, the window and its text remain.
    xserver.close(win)
    answer(xserver, question(shell), "Escape")
    wait_for(lambda: [w.id for w in xserver.windows_of(shell.pid)] == [win.id], 10, what="the question to go")
    assert shell.proc.poll() is None
    assert not service.hits("/unload")

    # A new close asks again; Enter leaves.
    xserver.close(win)
    answer(xserver, question(shell), "Return")
    assert shell.wait(20) == 0


def test_end_signal_during_the_question_closes_at_once(xserver, service, launch):
    serve_editor(service, ASKS_TO_STAY)
    shell = launch(env=RU)
    win = shell.window()
    type_into_page(xserver, service, win)
    xserver.close(win)
    question(shell)
    # Nobody answers; the question would wait for ever, so only the signal can end it.
    os.killpg(shell.pid, signal.SIGTERM)
    assert shell.wait(20) == 0


def test_page_without_beforeunload_closes_at_once(xserver, service, launch):
    serve_editor(service)
    shell = launch(env=RU)
    win = shell.window()
    type_into_page(xserver, service, win)
    children = descendants(shell.pid)
    xserver.close(win)
    assert shell.wait(20) == 0
    unloaded(service)
    engine_ends(children)


def test_a_looping_beforeunload_does_not_hold_the_window(xserver, service, launch):
    serve_editor(service, LOOPS)
    shell = launch()
    win = shell.window()
    type_into_page(xserver, service, win)
    children = descendants(shell.pid)
    xserver.close(win)
    assert shell.wait(30) == 0  # the page's deadline is a few seconds
    engine_ends(children)  # the busy page does not outlive the shell


def test_window_close_from_the_page_exits_zero(service, launch):
    service.route("/", "<!doctype html><script>onload = () => setTimeout(() => window.close(), 300);</script>")
    shell = launch()
    shell.window()
    assert shell.wait(20) == 0


# An application's own "exit" button, on its third page.
EXIT_PAGE = """<!doctype html><html><body style="margin:0">
<button style="width:100vw;height:100vh" onclick="fetch('/exit').then(() => window.close())">exit</button>
<script>onload = () => fetch('/ready?' + location.pathname + '&' + history.length);</script></body></html>"""
# After the load event: a navigation before it would replace the history entry.
GOES_ON = """<!doctype html><script>onload = () => setTimeout(() => location.href = '%s', 50);</script>"""


def test_an_exit_button_closes_after_in_app_navigations(xserver, service, launch):
    service.route("/", GOES_ON % "/second")
    service.route("/second", GOES_ON % "/third")
    service.route("/third", EXIT_PAGE)
    for path in ("/ready", "/exit"):
        service.route(path, "ok", "text/plain")
    shell = launch()
    win = shell.window()
    assert service.wait_hit("/ready")[0]["path"] == "/ready?/third&3"  # three entries: the engine would refuse
    repeat_until(lambda: xserver.click(win, 300, 300), lambda: service.hits("/exit"), what="the press of exit")
    assert shell.wait(30) == 0


WRITE = """<!doctype html><script>
onload = () => { localStorage.setItem('draft', '%s'); fetch('/written'); };
</script>"""
READ = """<!doctype html><script>
fetch('/stored?v=' + encodeURIComponent(localStorage.getItem('draft')));
</script>"""


@pytest.mark.parametrize("signum,rounds", [(signal.SIGTERM, 5), (signal.SIGINT, 1), (signal.SIGHUP, 1)],
                         ids=["TERM", "INT", "HUP"])
def test_end_signal_to_the_group_keeps_a_fresh_storage_write(service, launch, tmp_path, signum, rounds):
    home = tmp_path / "home"
    for i in range(rounds):
        service.reset()
        service.route("/", WRITE % f"value-{i}")
        service.route("/written", "ok", "text/plain")
        shell = launch(home=home)
        shell.window()
        service.wait_hit("/written")
        children = descendants(shell.pid)
        time.sleep(0.1)  # the write is 0.1 s old, well inside the engine's batching of storage
        os.killpg(shell.pid, signum)  # as at logout: the shell and the engine's processes alike
        assert shell.wait(20) == 0, f"round {i}"
        engine_ends(children)

        service.reset()
        service.route("/", READ)
        service.route("/stored", "ok", "text/plain")
        reader = launch(home=home)
        hit = service.wait_hit("/stored")[0]
        assert urllib.parse.parse_qs(urllib.parse.urlsplit(hit["path"]).query)["v"] == [f"value-{i}"], f"round {i}"
        reader.kill()


# ---- one instance per profile ----

def profile_files(profile):
    out = {}
    for root, _, files in os.walk(profile):
        for name in files:
            path = os.path.join(root, name)
            try:
                st = os.lstat(path)
            except FileNotFoundError:
                continue
            out[os.path.relpath(path, profile)] = (st.st_size, st.st_mtime_ns)
    return out


def settled(profile):
    """The profile's files once they stay the same for a second: the running shell is idle."""
    last = {}

    def same():
        nonlocal last
        now = profile_files(profile)
        stable, last = now == last, now
        return stable and now

    return wait_for(same, 30, interval=1.0, what="the profile to settle")


def blocker_window(xserver):
    """A plain window of another program, put over the shell's and given the focus."""
    root = xserver.d.screen().root
    w = root.create_window(0, 0, 1600, 1000, 0, xserver.d.screen().root_depth, X.InputOutput, X.CopyFromParent,
                           background_pixel=xserver.d.screen().white_pixel)
    w.set_wm_name("blocker")
    w.map()
    xserver.d.sync()
    wait_for(lambda: w.id in [c.id for c in xserver.clients()], 10, what="the blocker to be managed")
    xdotool(xserver, "windowactivate", "--sync", str(w.id))
    return w


def active_window(xserver):
    v = xserver.prop(xserver.d.screen().root, "_NET_ACTIVE_WINDOW")
    return v[0] if v is not None and len(v) else None


def top_of_stack(xserver):
    v = xserver.prop(xserver.d.screen().root, "_NET_CLIENT_LIST_STACKING")
    return v[-1] if v is not None and len(v) else None


def bus_processes(marker):
    """Bus and accessibility processes whose environment carries `marker`: started for our shells."""
    out = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if marker.encode() not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if "dbus" in cmd or "at-spi" in cmd:
            out.append((int(pid), cmd))
    return out


@pytest.fixture
def private_bus(tmp_path):
    address = f"unix:path={tmp_path}/bus"
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={address}",
                               "--print-address"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    daemon.stdout.readline()  # listening once it says where
    yield address
    daemon.terminate()
    daemon.wait(10)


@pytest.mark.parametrize("with_bus", [True, False], ids=["session-bus", "no-bus-lock"])
def test_second_launch_hands_over_to_the_running_one(request, xserver, service, launch, tmp_path, with_bus):
    service.route("/", "<!doctype html><title>hosted</title><p>hosted</p>")
    marker = uuid.uuid4().hex
    env = {"VELTARIN_TEST_RUN": marker}
    if with_bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = request.getfixturevalue("private_bus")
    else:
        # No bus at all (the harness gives none), and the accessibility bridge on, as on a
        # desktop: nothing may start a bus.
        env["NO_AT_BRIDGE"] = None
        if "ASAN_OPTIONS" in os.environ:  # the bridge's own leaks show to the suppressions only so
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":fast_unwind_on_malloc=0"
    home = tmp_path / "home"
    profile = home / "data" / "ru.veltarin.desktop"

    first = launch(home=home, env=env)
    win = first.window()
    service.wait_hit("/")
    blocker = blocker_window(xserver)
    assert active_window(xserver) == blocker.id
    before = settled(profile)
    clients = {c.id for c in xserver.clients()}

    second = launch(home=home, env=env)
    assert second.wait(20) == 0
    assert {c.id for c in xserver.clients()} == clients  # still the one shell window (and the blocker)
    wait_for(lambda: active_window(xserver) == win.id and top_of_stack(xserver) == win.id, 10,
             what="the first window raised and focused")
    assert profile_files(profile) == before  # the second launch left the profile alone

    xserver.close(win)
    assert first.wait(20) == 0
    blocker.destroy()
    xserver.d.sync()
    if not with_bus:
        leftovers = bus_processes(f"VELTARIN_TEST_RUN={marker}")
        for pid, _ in leftovers:
            os.kill(pid, signal.SIGKILL)  # started by our shells: ours to end
        assert not leftovers, leftovers


APP_ID = "ru.veltarin.desktop"
HOSTED = "<!doctype html><title>hosted</title><p>hosted</p>"


def activate(bus, platform="{}"):
    """What the desktop does to show the application: Activate on the session bus."""
    return subprocess.run(["gdbus", "call", "--session", "--timeout", "10", "--dest", APP_ID,
                           "--object-path", "/" + APP_ID.replace(".", "/"),
                           "--method", "org.freedesktop.Application.Activate", platform],
                          env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus), capture_output=True, text=True,
                          timeout=30)


class SilentClients:
    """Connections to the shell's socket that never say a word, kept at `count`: one the shell
    drops is opened again. Through the profile folder's descriptor, as a path may be too long."""

    def __init__(self, profile, count):
        self.dir = os.open(profile, os.O_PATH | os.O_DIRECTORY)
        self.address = f"/proc/self/fd/{self.dir}/veltarin.sock"
        self.count, self.dropped, self.answered = count, 0, 0
        self.socks = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _connect(self):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(1)
        try:
            s.connect(self.address)
        except OSError:
            s.close()
            return
        self.socks.append(s)

    def _run(self):
        while not self.stopping.is_set():
            while len(self.socks) < self.count and not self.stopping.is_set():
                self._connect()
            readable, _, _ = select.select(self.socks, [], [], 0.2)
            for s in readable:
                try:
                    data = s.recv(64)
                except OSError:
                    data = b""
                if data:
                    self.answered += 1
                else:
                    self.dropped += 1
                self.socks.remove(s)
                s.close()

    def stop(self):
        self.stopping.set()
        self.thread.join(10)
        for s in self.socks:
            s.close()
        os.close(self.dir)


def test_silent_clients_of_the_socket_do_not_keep_a_launch_out(xserver, service, launch, tmp_path):
    service.route("/", HOSTED)
    home = tmp_path / "home"
    profile = home / "data" / APP_ID
    first = launch(home=home)  # no session bus: the socket is the only way in
    win = first.window()
    service.wait_hit("/")
    assert stat.S_IMODE(os.stat(profile / "veltarin.sock").st_mode) == 0o600

    silent = SilentClients(profile, 8)
    try:
        wait_for(lambda: len(silent.socks) == 8, 20, what="eight silent clients connected")
        blocker = blocker_window(xserver)
        second = launch(home=home)
        assert second.wait(40) == 0
        wait_for(lambda: active_window(xserver) == win.id, 20, what="the first window raised and focused")
        # Each is let go with nothing said to it, and opened again; the shell keeps none for long.
        wait_for(lambda: silent.dropped >= 8, 30, what="the silent clients dropped")
        assert silent.answered == 0
    finally:
        silent.stop()
    xserver.close(win)
    assert first.wait(20) == 0
    blocker.destroy()
    xserver.d.sync()


def test_another_profiles_launch_is_not_swallowed(xserver, service, launch, tmp_path, private_bus):
    service.route("/", HOSTED)
    env = {"DBUS_SESSION_BUS_ADDRESS": private_bus}
    first = launch(home=tmp_path / "one", env=env)
    first_win = first.window()
    second = launch(home=tmp_path / "two", env=env)
    second_win = second.window()
    service.wait_hit("/", count=2)
    assert first.proc.poll() is None

    # The first holds the name, and takes only a hand-over of its own profile.
    refused = activate(private_bus, "{'veltarin-profile': <'%s'>}" % (tmp_path / "two" / "data" / APP_ID))
    assert refused.returncode != 0 and "another profile" in refused.stderr, refused
    assert activate(private_bus, "{'veltarin-profile': <'%s'>}" % (tmp_path / "one" / "data" / APP_ID)).returncode == 0

    for shell, win in ((first, first_win), (second, second_win)):
        xserver.close(win)
        assert shell.wait(20) == 0


SQUATTER = r"""
import sys, time
import dbus, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
answers, address = sys.argv[1] == "answers", sys.argv[2]
if answers:
    DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
bus.request_name("ru.veltarin.desktop")
if answers:
    class Taker(dbus.service.Object):
        @dbus.service.method("org.freedesktop.Application", in_signature="a{sv}")
        def Activate(self, platform):
            pass  # says it showed a window it does not have
    Taker(bus, "/ru/veltarin/desktop")
print("ready", flush=True)
GLib.MainLoop().run() if answers else time.sleep(3600)  # silent: never reads a message
"""


@pytest.mark.parametrize("answers", [False, True], ids=["never-answers", "answers-yes"])
def test_a_process_holding_the_bus_name_does_not_stop_a_launch(xserver, service, launch, tmp_path, private_bus,
                                                              answers):
    service.route("/", HOSTED)
    squatter = subprocess.Popen([sys.executable, "-c", SQUATTER, "answers" if answers else "silent", private_bus],
                                stdout=subprocess.PIPE, text=True)
    try:
        assert squatter.stdout.readline().strip() == "ready"
        shell = launch(env={"DBUS_SESSION_BUS_ADDRESS": private_bus})
        win = shell.window()
        service.wait_hit("/")
        xserver.close(win)
        assert shell.wait(20) == 0
    finally:
        squatter.kill()
        squatter.wait(10)


# The page's script never returns, so the page cannot agree to close: the window waits its deadline.
STUCK = """<!doctype html><title>stuck</title>
<script>onload = () => fetch('/ready').then(() => setTimeout(() => { for (;;) {} }, 0));</script>"""


def test_a_launch_while_the_window_closes_gets_a_window(xserver, service, launch, tmp_path, private_bus):
    service.route("/", STUCK)
    service.route("/ready", "ok", "text/plain")
    home = tmp_path / "home"
    env = {"DBUS_SESSION_BUS_ADDRESS": private_bus}
    first = launch(home=home, env=env)
    win = first.window()
    service.wait_hit("/ready")
    assert activate(private_bus).returncode == 0  # while it runs, it shows itself

    xserver.close(win)
    # Once it has the close, it takes no hand-over: a launch from now on must get a window.
    refusing = wait_for(lambda: (lambda r: r.returncode != 0 and r)(activate(private_bus)), 30,
                        what="the closing instance to refuse hand-overs")
    assert "ending" in refusing.stderr, refusing
    second = launch(home=home, env=env)
    assert first.wait(60) == 0
    second_win = second.window()
    service.wait_hit("/ready", count=2)
    assert second.proc.poll() is None
    xserver.close(second_win)
    assert second.wait(60) == 0


def test_a_profile_held_by_an_instance_that_never_answers_is_not_run_twice(xserver, service, launch, tmp_path):
    """Running alone is for a profile nobody holds: one whose lock a live process keeps stays its
    own, and the launch says why it could not start."""
    service.route("/", HOSTED)
    home = tmp_path / "home"
    profile = home / "data" / APP_ID
    profile.mkdir(parents=True, mode=0o700)
    with open(profile / "veltarin.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # held, and nobody listens on the socket
        shell = launch(home=home)
        shell.dismiss_failure_dialog(60)
        assert shell.wait(30) == 101
    err = shell.output()[1]
    assert "is in use by another instance that does not answer" in err, err
    assert not service.hits("/")  # no page of the profile was ever opened
