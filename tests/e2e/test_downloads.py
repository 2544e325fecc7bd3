"""Downloads as a user meets them: a real click on a link, the file in the download folder, the
rows at the bottom of the window, and closing while a download runs.

GTK draws its widgets itself, so X cannot read them: the widget probe (widget_probe.c, loaded
with GTK_MODULES) writes the shell's widget tree to a file, from which the tests read the rows'
texts and the buttons' places. Every press is real X input at those places. Files are served by
a second local server whose transfers the test holds and releases, so "while it runs" is a
state the test waits for, not a time."""

import hashlib
import io
import json
import os
import random
import socket
import subprocess
import threading
import time
import urllib.parse
import zipfile
from pathlib import Path

import pytest

from harness import BUILD_DIR, DEADLINE, wait_for
from test_links import FakeBrowser

RU = {"LANG": "ru_RU.UTF-8", "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": ""}
CYRILLIC = "Счёт-001.pdf"


def payload(size, seed):
    """Bytes that differ from run to run of a test only by `seed`; PDF-like, so a desktop would open them."""
    rng = random.Random(seed)
    head = b"%PDF-1.4\n"
    return head + rng.randbytes(size - len(head))


def attachment(name):
    return f"attachment; filename*=UTF-8''{urllib.parse.quote(name, safe='')}"


class Files:
    """A file server on 127.0.0.1 whose answers the test shapes: a body, a Content-Length that
    may lie, and a gate that stops the transfer after a given number of bytes until released."""

    def __init__(self):
        self.routes = {}
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.requests = []
        self.done = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def route(self, path, body, disposition=None, length=None, hold_at=None, ctype="application/octet-stream"):
        gate = threading.Event()
        self.routes[path] = dict(body=body, disposition=disposition, length=length, hold_at=hold_at, gate=gate,
                                 ctype=ctype)
        return gate

    def _accept(self):
        while not self.done.is_set():
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        with conn:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                head += chunk
            path = head.split(b" ", 2)[1].decode()
            self.requests.append({"path": path, "time": time.monotonic()})
            r = self.routes.get(path.split("?")[0])
            if r is None:
                conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
            body = memoryview(r["body"])  # slices without copies: the benchmark serves 200 MB
            lines = ["HTTP/1.1 200 OK", f"Content-Type: {r['ctype']}",
                     f"Content-Length: {r['length'] if r['length'] is not None else len(body)}",
                     "Cache-Control: no-store", "Connection: close"]
            if r["disposition"]:
                lines.append(f"Content-Disposition: {r['disposition']}")
            try:
                conn.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
                first = len(body) if r["hold_at"] is None else r["hold_at"]
                conn.sendall(body[:first])
                if first < len(body):
                    r["gate"].wait(120)
                    conn.sendall(body[first:])
            except OSError:
                pass  # the client went away: a cancel

    def stop(self):
        self.done.set()
        for r in self.routes.values():
            r["gate"].set()
        self.sock.close()


class Probe:
    """The shell's widgets as the probe last wrote them."""

    def __init__(self, path):
        self.path = Path(path)

    def widgets(self):
        try:
            data = json.loads(self.path.read_text())
        except (OSError, ValueError):
            return []
        return [w for window in data["windows"] for w in window["widgets"]]

    def _each(self, matches):
        """Each mapped widget that `matches`, with the widgets inside it and its buttons by label."""
        widgets = self.widgets()
        for root in (w for w in widgets if matches(w) and w["mapped"]):
            ids, inner = {root["id"]}, []
            for w in widgets:  # in tree order: parents come first
                if w["parent"] in ids:
                    ids.add(w["id"])
                    inner.append(w)
            buttons = {w["text"]: w for w in inner if w["type"] == "GtkButton" and w["mapped"] and "text" in w}
            yield inner, buttons

    @staticmethod
    def laid_out(buttons):
        """Whether GTK has given every button its place: a button just shown is 1x1 for a frame, and a
        click at its place then lands beside it."""
        return all(b["w"] > 1 and b["h"] > 1 for b in buttons.values())

    def rows(self):
        """Each download row: name, status, progress (None when hidden) and buttons by label."""
        out = []
        for inner, buttons in self._each(lambda w: w["name"] == "download-row"):
            text = {w["name"]: w.get("text") for w in inner if w["type"] == "GtkLabel"}
            bar = next(w for w in inner if w["name"] == "download-progress")
            out.append({"name": text.get("download-name"), "status": text.get("download-status"),
                        "fraction": bar["fraction"] if bar["mapped"] else None, "buttons": buttons,
                        "laid_out": self.laid_out(buttons)})
        return out

    def wait_question(self, text, timeout=DEADLINE):
        """The bar that asks `text`, once its buttons can be pressed."""
        return wait_for(lambda: next((q for q in self.questions() if q["laid_out"] and q["text"] == text), None),
                        timeout, what=f"the question {text!r}")

    def questions(self):
        """Each bar above the view that asks something: its text and its buttons by label."""
        return [{"text": " ".join(w["text"] for w in inner if w["type"] == "GtkLabel" and w["text"] not in buttons),
                 "buttons": buttons, "laid_out": self.laid_out(buttons)}
                for inner, buttons in self._each(lambda w: w["type"] == "GtkInfoBar")]


def press(xserver, widget):
    """A real click in the middle of `widget`."""
    env = dict(os.environ, DISPLAY=xserver.name)
    x, y = widget["x"] + widget["w"] // 2, widget["y"] + widget["h"] // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=env, check=True, timeout=10)


def click_at(xserver, win, x, y):
    env = dict(os.environ, DISPLAY=xserver.name)
    subprocess.run(["xdotool", "windowactivate", "--sync", str(win.id)], env=env, check=False, timeout=10)
    subprocess.run(["xdotool", "mousemove", "--window", str(win.id), str(x), str(y), "click", "1"],
                   env=env, check=True, timeout=10)


def page(links, script=""):
    """Links stacked from the window's top, each a band 100 pixels high."""
    items = "".join(f'<a href="{href}" {extra} style="position:fixed;left:0;top:{i * 100}px;width:100%;'
                    f'height:100px;display:block">link {i}</a>' for i, (href, extra) in enumerate(links))
    return (f"<!doctype html><html><head><title>files</title></head><body style='margin:0'>{items}"
            f"<script>{script}\nonload = () => fetch('/ready');</script></body></html>")


def link_y(index):
    return index * 100 + 50


class Session:
    """The shell with the probe loaded, a home of its own and Russian texts."""

    def __init__(self, xserver, service, launch, home, links, env=None, user_dirs=None, script=""):
        self.x = xserver
        self.home = Path(home)
        (self.home / "config").mkdir(parents=True, exist_ok=True)
        if user_dirs is not None:
            (self.home / "config" / "user-dirs.dirs").write_text(
                "".join(f'XDG_{k}_DIR="{v}"\n' for k, v in user_dirs.items()))
        self.probe = Probe(self.home / "widgets.json")
        probe_module = BUILD_DIR / "tests" / "e2e" / "libwidget_probe.so"
        assert probe_module.exists(), f"{probe_module} is not built"
        service.route("/", page(links, script))
        service.route("/ready", "ok", "text/plain")
        self.shell = launch(home=self.home, env={**RU, "GTK_MODULES": str(probe_module),
                                                  "VELTARIN_WIDGET_PROBE": str(self.probe.path), **(env or {})})
        self.win = self.shell.window()
        service.wait_hit("/ready")

    def click_link(self, index):
        """Clicks a link, then rests the pointer where the rows appear: the rows stay while it is
        over them, so a slow test never finds them gone."""
        click_at(self.x, self.win, 700, link_y(index))
        _, _, _, height = self.x.client_geometry(self.win)
        env = dict(os.environ, DISPLAY=self.x.name)
        subprocess.run(["xdotool", "mousemove", "--window", str(self.win.id), "700", str(height - 12)],
                       env=env, check=True, timeout=10)

    def pointer_away(self):
        click_at(self.x, self.win, 700, 450)

    def wait_row(self, predicate, what, timeout=60):
        return wait_for(lambda: next((r for r in self.probe.rows() if r["laid_out"] and predicate(r)), None), timeout,
                        what=what)


def listing(folder):
    folder = Path(folder)
    return sorted(p.name for p in folder.iterdir()) if folder.exists() else []


def user_files(home):
    """Every file in `home` but the engine's profile and cache, the spell-checker's word lists (written
    when the dictionaries load, after the first page) and the probe's output."""
    def ours(parts):
        return not {"data", "cache"} & set(parts) and parts[:2] != ("config", "enchant")
    return {p for p in home.rglob("*") if p.is_file() and ours(p.relative_to(home).parts)
            and not p.name.startswith("widgets.json")}


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


@pytest.fixture
def files():
    f = Files()
    yield f
    f.stop()


@pytest.fixture
def downloads_dir(tmp_path):
    return tmp_path / "home" / "Загрузки"


def start(xserver, service, launch, tmp_path, links, **kw):
    kw.setdefault("user_dirs", {"DOWNLOAD": "$HOME/Загрузки"})
    return Session(xserver, service, launch, tmp_path / "home", links, **kw)


def finished(name):
    return lambda r: r["name"] == name and r["status"].startswith("Завершено")


def test_cyrillic_attachment_lands_byte_for_byte_and_its_row_says_done(xserver, service, launch, files, tmp_path,
                                                                       downloads_dir):
    body = payload(300_000, 1)
    files.route("/invoice", body, attachment(CYRILLIC))
    s = start(xserver, service, launch, tmp_path, [(files.url("/invoice"), "")])
    s.click_link(0)

    row = s.wait_row(finished(CYRILLIC), "a finished row")
    assert row["status"] == "Завершено, 300,0 КБ"
    assert list(row["buttons"]) == ["Открыть", "Показать в папке"]
    assert row["fraction"] is None
    assert listing(downloads_dir) == [CYRILLIC]
    assert (downloads_dir / CYRILLIC).read_bytes() == body

    # Once the pointer leaves, the rows go by themselves.
    s.pointer_away()
    wait_for(lambda: s.probe.rows() == [], 30, what="the rows to hide")


@pytest.mark.parametrize("kind", ["attachment", "blob"])
def test_the_same_name_twice_keeps_both_files_and_the_first_unchanged(xserver, service, launch, files, tmp_path,
                                                                      downloads_dir, kind):
    first, second = payload(200_000, 2), payload(200_000, 3)
    if kind == "attachment":
        files.route("/invoice", first, attachment(CYRILLIC))
        links = [(files.url("/invoice"), "")]
    else:
        links = [("#", f'id="b" download="{CYRILLIC}"')]
    # Made by the page on each click, named by the link's download attribute.
    script = ("let n = 0; document.getElementById('b').onclick = (e) => {"
              " e.currentTarget.href = URL.createObjectURL(new Blob([n++ ? 'second' : 'first'])); };"
              if kind == "blob" else "")
    s = start(xserver, service, launch, tmp_path, links, script=script)
    s.click_link(0)
    s.wait_row(finished(CYRILLIC), "the first download")
    before = os.stat(downloads_dir / CYRILLIC)
    first_bytes = (downloads_dir / CYRILLIC).read_bytes()

    if kind == "attachment":
        files.route("/invoice", second, attachment(CYRILLIC))
    s.click_link(0)
    s.wait_row(finished("Счёт-001 (1).pdf"), "the second download")

    assert set(listing(downloads_dir)) == {CYRILLIC, "Счёт-001 (1).pdf"}
    after = os.stat(downloads_dir / CYRILLIC)
    assert (after.st_ino, after.st_mtime_ns, after.st_size) == (before.st_ino, before.st_mtime_ns, before.st_size)
    assert (downloads_dir / CYRILLIC).read_bytes() == first_bytes
    expected_second = second if kind == "attachment" else b"second"
    assert (downloads_dir / "Счёт-001 (1).pdf").read_bytes() == expected_second
    if kind == "attachment":
        assert first_bytes == first


@pytest.mark.parametrize("user_dirs, folder", [
    ({"DOWNLOAD": "$HOME/Загрузки/Новая"}, "Загрузки/Новая"),
    # No folder configured: GLib reports the home folder itself, which must not fill up.
    ({}, "Downloads"),
], ids=["configured", "unconfigured"])
def test_a_missing_download_folder_is_created(xserver, service, launch, files, tmp_path, user_dirs, folder):
    body = payload(50_000, 4)
    files.route("/report", body, attachment("report.pdf"))
    home = tmp_path / "home"
    s = start(xserver, service, launch, tmp_path, [(files.url("/report"), "")], user_dirs=user_dirs)
    assert not (home / folder).exists()
    s.click_link(0)
    s.wait_row(finished("report.pdf"), "a finished row")
    assert (home / folder / "report.pdf").read_bytes() == body
    assert not (home / "report.pdf").exists()


def test_a_large_download_shows_its_progress_and_completes(xserver, service, launch, files, tmp_path, downloads_dir):
    body = payload(50_000_000, 5)
    gate = files.route("/big", body, attachment("big.bin"), hold_at=20_000_000)
    s = start(xserver, service, launch, tmp_path, [(files.url("/big"), "")])
    s.click_link(0)

    # Held at 20 MB of 50: the row shows the share and the sizes while the transfer waits.
    row = s.wait_row(lambda r: r["name"] == "big.bin" and r["status"] == "20,0 МБ из 50,0 МБ", "progress at 20 MB")
    assert row["fraction"] == pytest.approx(0.4, abs=0.001)
    assert list(row["buttons"]) == ["Отмена"]
    partial = set(listing(downloads_dir)) - {"big.bin"}
    assert partial, "a partial file beside the reserved name"
    assert (downloads_dir / "big.bin").stat().st_size == 0

    gate.set()
    s.wait_row(finished("big.bin"), "the finished download")
    assert listing(downloads_dir) == ["big.bin"]
    assert digest(downloads_dir / "big.bin") == hashlib.sha256(body).hexdigest()


def test_cancel_removes_the_partial_file(xserver, service, launch, files, tmp_path, downloads_dir):
    files.route("/big", payload(10_000_000, 6), attachment("big.bin"), hold_at=3_000_000)
    s = start(xserver, service, launch, tmp_path, [(files.url("/big"), "")])
    s.click_link(0)
    row = s.wait_row(lambda r: r["name"] == "big.bin" and r["status"].startswith("3,0 МБ"), "a running row")
    assert len(listing(downloads_dir)) >= 2

    press(xserver, row["buttons"]["Отмена"])
    row = s.wait_row(lambda r: r["name"] == "big.bin" and r["status"] == "Отменено", "the cancelled row")
    assert row["buttons"] == {}
    wait_for(lambda: listing(downloads_dir) == [], 10, what="an empty download folder")


def test_a_body_shorter_than_announced_fails_visibly_and_leaves_nothing(xserver, service, launch, files, tmp_path,
                                                                      downloads_dir):
    files.route("/short", payload(1_000_000, 7), attachment("short.bin"), length=1_500_000)
    s = start(xserver, service, launch, tmp_path, [(files.url("/short"), "")])
    s.click_link(0)
    s.wait_row(lambda r: r["name"] == "short.bin" and r["status"] == "Соединение прервалось, файл не загружен",
               "the failed row")
    wait_for(lambda: listing(downloads_dir) == [], 10, what="an empty download folder")


@pytest.mark.parametrize("disposition", [
    'attachment; filename="../../.bashrc"',
    "attachment; filename*=UTF-8''..%2F..%2F.config%2Fautostart%2Fevil.desktop",
    "attachment; filename*=UTF-8''%2Fetc%2Fpasswd",
    "attachment; filename*=UTF-8''a%0Ab%1B%5B31m%E2%80%AEtxt.exe",
    'attachment; filename="..\\\\..\\\\win.ini"',
], ids=["dotdot", "autostart", "absolute", "controls", "backslashes"])
def test_a_hostile_name_lands_as_a_plain_file_inside_the_folder(xserver, service, launch, files, tmp_path,
                                                                downloads_dir, disposition):
    body = payload(10_000, 8)
    files.route("/evil", body, disposition)
    home = tmp_path / "home"
    s = start(xserver, service, launch, tmp_path, [(files.url("/evil"), "")])
    before = user_files(home)
    s.click_link(0)
    s.wait_row(lambda r: r["status"].startswith("Завершено"), "a finished row")

    [name] = listing(downloads_dir)
    assert not name.startswith(".") and "/" not in name and "\\" not in name, name
    assert all(ord(c) >= 0x20 and c not in "\u202e\x7f" for c in name), repr(name)
    assert (downloads_dir / name).is_file() and not (downloads_dir / name).is_symlink()
    assert (downloads_dir / name).read_bytes() == body
    assert user_files(home) - before == {downloads_dir / name}, "nothing lands outside the folder"


def test_closing_during_a_download_asks_first(xserver, service, launch, files, tmp_path, downloads_dir):
    kept, dropped = payload(4_000_000, 9), payload(4_000_000, 10)
    keep_gate = files.route("/kept", kept, attachment("kept.bin"), hold_at=1_000_000)
    files.route("/dropped", dropped, attachment("dropped.bin"), hold_at=1_000_000)
    s = start(xserver, service, launch, tmp_path, [(files.url("/kept"), ""), (files.url("/dropped"), "")])
    question = "Загрузка не завершена. Закрыть и прервать?"

    s.click_link(0)
    s.wait_row(lambda r: r["name"] == "kept.bin" and r["status"].startswith("1,0 МБ"), "a running row")
    xserver.close(s.win)
    asked = s.probe.wait_question(question, 30)
    assert set(asked["buttons"]) == {"Прервать и закрыть", "Продолжить загрузку"}
    assert s.shell.proc.poll() is None and xserver.windows_of(s.shell.pid)

    # Keeping the window keeps the download, which then completes.
    press(xserver, asked["buttons"]["Продолжить загрузку"])
    wait_for(lambda: s.probe.questions() == [], 30, what="the question to go")
    keep_gate.set()
    s.wait_row(finished("kept.bin"), "the kept download")
    assert (downloads_dir / "kept.bin").read_bytes() == kept

    # Closing anyway stops the other one and removes its partial file.
    s.click_link(1)
    s.wait_row(lambda r: r["name"] == "dropped.bin" and r["status"].startswith("1,0 МБ"), "a running row")
    xserver.close(s.win)
    asked = s.probe.wait_question(question, 30)
    press(xserver, asked["buttons"]["Прервать и закрыть"])
    assert s.shell.wait(30) == 0
    assert listing(downloads_dir) == ["kept.bin"]


def test_the_page_closing_itself_during_a_download_asks_as_the_user_would(xserver, service, launch, files, tmp_path,
                                                                        downloads_dir):
    held = payload(4_000_000, 11)
    gate = files.route("/held", held, attachment("held.bin"), hold_at=1_000_000)
    s = start(xserver, service, launch, tmp_path, [(files.url("/held"), ""), ("javascript:window.close()", "")])
    s.click_link(0)
    s.wait_row(lambda r: r["name"] == "held.bin" and r["status"].startswith("1,0 МБ"), "a running row")
    # The page's own window.close() takes the one way every close takes.
    s.click_link(1)
    asked = s.probe.wait_question("Загрузка не завершена. Закрыть и прервать?", 30)
    assert s.shell.proc.poll() is None and xserver.windows_of(s.shell.pid)
    assert any(name.startswith("held.bin.part") for name in listing(downloads_dir)), listing(downloads_dir)

    press(xserver, asked["buttons"]["Продолжить загрузку"])
    wait_for(lambda: s.probe.questions() == [], 30, what="the question to go")
    gate.set()
    s.wait_row(finished("held.bin"), "the kept download")
    assert (downloads_dir / "held.bin").read_bytes() == held


FAKE_FILE_MANAGER = r'''
import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
log = open(sys.argv[1], "a")
class FileManager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        log.write(" ".join(["ShowItems", *uris]) + "\n")
        log.flush()
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.FileManager1", bus)
FileManager(bus, "/org/freedesktop/FileManager1")
print("ready", flush=True)
GLib.MainLoop().run()
'''


class PrivateBus:
    """A session bus of the test's own, optionally with a file manager that logs ShowItems."""

    def __init__(self, folder, file_manager):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.log = Path(folder) / "file-manager.log"
        self.fm = None
        if file_manager:
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
            self.fm = subprocess.Popen(["/usr/bin/python3", "-c", FAKE_FILE_MANAGER, str(self.log)], env=env,
                                       stdout=subprocess.PIPE, text=True)
            assert self.fm.stdout.readline().strip() == "ready"

    def shown(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def stop(self):
        for p in (self.fm, self.daemon):
            if p:
                p.terminate()
                p.wait(10)


@pytest.mark.parametrize("file_manager", [True, False], ids=["file-manager", "no-file-manager"])
def test_open_and_show_in_folder_hand_the_file_to_the_desktop(xserver, service, launch, files, tmp_path,
                                                              downloads_dir, file_manager):
    home = tmp_path / "home"
    # The user's default applications: one for the file's type, one for folders.
    desktop = FakeBrowser(home, ["application/pdf", "inode/directory"])
    bus = PrivateBus(tmp_path, file_manager)
    try:
        files.route("/invoice", payload(20_000, 11), attachment(CYRILLIC))
        s = start(xserver, service, launch, tmp_path, [(files.url("/invoice"), "")],
                  env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        s.click_link(0)
        row = s.wait_row(finished(CYRILLIC), "a finished row")
        target = downloads_dir / CYRILLIC

        press(xserver, row["buttons"]["Открыть"])
        [opened] = desktop.wait_opened(1)
        assert opened in (str(target), target.as_uri())

        press(xserver, row["buttons"]["Показать в папке"])
        if file_manager:
            assert wait_for(bus.shown, 20, what="ShowItems") == [f"ShowItems {target.as_uri()}"]
        else:
            # Without a file manager on the bus, the folder opens with its default application.
            assert desktop.wait_opened(2)[1] in (str(downloads_dir), downloads_dir.as_uri())
    finally:
        bus.stop()


def test_open_without_an_application_says_so_and_keeps_show_in_folder(xserver, service, launch, files, tmp_path,
                                                                      downloads_dir):
    # Nothing on this desktop opens a zip; folders open with the fake default application.
    desktop = FakeBrowser(tmp_path / "home", ["inode/directory"])
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr("report.txt", "quarter")
    files.route("/archive", archive.getvalue(), attachment("Отчёт.zip"), ctype="application/zip")
    s = start(xserver, service, launch, tmp_path, [(files.url("/archive"), "")])
    s.click_link(0)
    row = s.wait_row(finished("Отчёт.zip"), "a finished row")

    press(xserver, row["buttons"]["Открыть"])
    row = s.wait_row(lambda r: r["name"] == "Отчёт.zip" and r["status"] == "Нет приложения для этого файла",
                     "the row to say no application opens the file")
    assert list(row["buttons"]) == ["Показать в папке"]
    press(xserver, row["buttons"]["Показать в папке"])
    assert desktop.wait_opened(1)[0] in (str(downloads_dir), downloads_dir.as_uri())
