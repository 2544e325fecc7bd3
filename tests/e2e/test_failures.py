"""When the service or the page fails: the shell's own pages, recovery by itself, the offer for a
frozen page, the slow-service line and start-up failures a person can see.

What the window shows is read the way a person reads it: a screenshot of the window taken from the
X server, read by OCR (tesseract), which also finds the buttons to click with real X input."""

import http.server
import os
import re
import signal
import socket
import ssl
import subprocess
import threading
import time
from pathlib import Path

import pytest

import screen
from harness import PORT, Server, descendants, repeat_until, wait_for

ORIGIN = f"http://127.0.0.1:{PORT}"
RU = {"LANG": "ru_RU.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""}
EN = {"LANG": "en_US.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""}

# The service's pages report their arrival, so the test waits on the server.
PAGE = """<!doctype html><html><head><title>service</title></head>
<body style="margin:0"><a id="next" href="/next" style="display:block;height:100vh">next</a>
<script>fetch('/loaded?' + location.pathname);</script></body></html>"""


# ---- the service going down and coming back -------------------------------------------------

class Outage:
    """Takes the service down and brings it back on the same port with the same routes. Down
    means down: connections the engine keeps alive are closed too, so every try is refused."""

    def __init__(self, service):
        self.service = service
        self.handler = service.server.RequestHandlerClass
        self.connections = set()
        self.lock = threading.Lock()
        self.is_down = False
        self._stop_listening()
        self.up()

    def _stop_listening(self):
        self.service.server.shutdown()
        self.service.server.server_close()

    def down(self):
        self._stop_listening()
        with self.lock:
            for connection in self.connections:
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        self.is_down = True

    def up(self):
        outer = self

        class Tracked(Server):
            def process_request(self, request, address):
                with outer.lock:
                    outer.connections.add(request)
                super().process_request(request, address)

            def shutdown_request(self, request):
                with outer.lock:
                    outer.connections.discard(request)
                super().shutdown_request(request)

        self.service.server = Tracked(("127.0.0.1", PORT), self.handler)
        self.service.thread = threading.Thread(target=self.service.server.serve_forever, daemon=True)
        self.service.thread.start()
        self.is_down = False


@pytest.fixture
def outage(service):
    """The service, with a way to take it down; it is always up again afterwards."""
    o = Outage(service)
    yield o
    if o.is_down:
        o.up()


def loaded(service, path="/"):
    return [h for h in service.hits("/loaded") if h["path"] == "/loaded?" + path]


# ---- what the window shows ------------------------------------------------------------------

def window(xserver, win):
    """The window's place on the screen, asked anew at each read."""
    return lambda: xserver.client_geometry(win)


def wait_shows(xserver, win, *phrases, timeout=60):
    """Waits until the window shows every phrase, word for word."""
    return screen.wait_phrases(xserver, phrases, window(xserver, win), timeout, exact=True)


def click_word(xserver, win, word):
    """A real click in the middle of `word` where it is read."""
    screen.click(xserver, wait_shows(xserver, win, word)[word])


def retry(action, what, times=3):
    """`action`'s result, trying again where real input may have been dropped on a loaded machine."""
    for _ in range(times - 1):
        try:
            return action()
        except (TimeoutError, AssertionError):
            pass
    return action()


def xdo(xserver, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=xserver.name), check=True, timeout=20)


# ---- the service unreachable ----------------------------------------------------------------

@pytest.mark.parametrize("env,title,reason,button", [
    (RU, "Сервис недоступен", "Сервис не принимает соединения.", "Повторить"),
    (EN, "Service unavailable", "The service is not accepting connections.", "Retry"),
], ids=["ru", "en"])
def test_service_down_at_start_shows_the_page_and_loads_by_itself(xserver, service, outage, launch, env, title,
                                                                  reason, button):
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    outage.down()
    shell = launch(env=env)
    win = shell.window()
    wait_shows(xserver, win, title, reason, button)

    time.sleep(10)  # the service comes back ten seconds later, as in a real outage
    outage.up()
    wait_for(lambda: loaded(service, "/"), 60, what="the service's page, with no input")
    assert shell.proc.poll() is None


@pytest.mark.parametrize("env,countdown", [(RU, "Повторная попытка"), (EN, "Trying again")],
                         ids=["ru", "en"])
def test_the_page_counts_down_to_the_next_try(xserver, service, outage, launch, env, countdown):
    outage.down()
    shell = launch(env=env)
    win = shell.window()

    def seconds_left():  # the number the line shows now, if it shows one
        words = screen.read_words(xserver, window(xserver, win))
        run = screen.find_phrase(words, countdown, exact=True)
        # The number follows the short word before it ("через", "in"), which the reader may garble;
        # "4 s" may read as "4s".
        after = words[words.index(run[-1]) + 1:][:2] if run else []
        numbers = [int(m.group()) for m in (re.match(r"\d+", w.text) for w in after) if m]
        return numbers[0] if numbers else None
    # The waits grow (1, 2, 4 … 30 s); a number is read once one is long enough to be seen.
    assert 1 <= wait_for(seconds_left, 90, interval=0.5, what="the seconds to the next try") <= 30


def test_failure_mid_session_recovers_the_same_way(xserver, service, outage, launch):
    service.route("/", PAGE)
    service.route("/next", PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(env=RU)
    win = shell.window()
    wait_for(lambda: loaded(service, "/"), 30, what="the service's first page")

    outage.down()
    xdo(xserver, "mousemove", "--window", str(win.id), "300", "300")
    xdo(xserver, "click", "1")  # the link to /next, while the service is down
    wait_shows(xserver, win, "Сервис недоступен", "Повторить")
    outage.up()
    wait_for(lambda: loaded(service, "/next"), 60, what="/next loaded by itself")


# ---- a gateway answering for a service that is down -----------------------------------------

@pytest.mark.parametrize("env,status,body,title,reason", [
    (RU, 502, "", "Сервис недоступен", "Сервис сейчас не отвечает."),
    (EN, 503, "<html><body><h1>503 Service Temporarily Unavailable</h1><hr>nginx</body></html>",
     "Service unavailable", "The service is temporarily unavailable."),
], ids=["ru-502-empty", "en-503-page"])
def test_a_gateways_error_shows_the_page_and_the_service_comes_back_by_itself(xserver, service, launch, env, status,
                                                                             body, title, reason):
    service.route("/", body, status=status)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(env=env)
    win = shell.window()
    wait_shows(xserver, win, title, reason)
    assert len(service.hits("/")) >= 1
    service.route("/", PAGE)  # the application behind the proxy is back
    wait_for(lambda: loaded(service, "/"), 90, what="the service's page, with no input")
    assert shell.proc.poll() is None


# ---- the page's process lost or frozen ------------------------------------------------------

def kill_web_processes(shell):
    """kill -9 of the engine's web content processes of the shell (the view's among them)."""
    def find():
        found = []
        for pid in descendants(shell.pid):
            try:
                if b"WebKitWebProcess" in Path(f"/proc/{pid}/cmdline").read_bytes():
                    found.append(pid)
            except OSError:
                pass
        return found
    for pid in wait_for(find, 30, what="the web process"):
        os.kill(pid, signal.SIGKILL)


def test_killed_page_process_reloads_once_then_waits_for_retry(xserver, service, launch):
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(env=RU)
    win = shell.window()
    wait_for(lambda: loaded(service, "/"), 30, what="the service's page")

    # The reload by itself gets no answer until the page has been seen: until then the shell's
    # page is what the window shows, however slowly the machine draws it.
    reload_held = service.hold("/")
    kill_web_processes(shell)
    wait_shows(xserver, win, "Страница перестала работать", "Повторить", timeout=30)
    service.wait_hit("/", count=2, timeout=30)  # the reload, with no input
    reload_held.set()
    wait_for(lambda: len(loaded(service, "/")) == 2, 30, what="the page back by itself")

    # Lost again within the minute: the page stays until the person asks.
    kill_web_processes(shell)
    wait_shows(xserver, win, "Страница перестала работать", "Повторить", timeout=30)
    time.sleep(8)  # well past the automatic reload's delay: nothing may ask for the page again
    assert len(service.hits("/")) == 2
    click_word(xserver, win, "Повторить")
    wait_for(lambda: len(loaded(service, "/")) == 3, 30, what="the page loaded by the click")


LOOP_PAGE = """<!doctype html><html><body style="margin:0">
<button style="width:100vw;height:100vh"
        onclick="fetch('/loaded?frozen').then(() => { for (;;) {} })">freeze</button>
<script>fetch('/loaded?/');</script></body></html>"""


def test_frozen_page_offers_wait_or_reload_and_reload_recovers(xserver, service, launch):
    service.route("/", LOOP_PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(env=RU)
    win = shell.window()
    wait_for(lambda: loaded(service, "/"), 30, what="the service's page")
    service.route("/", PAGE)  # what the reload will get

    def click():  # the page runs an endless loop once the click has reached it
        xdo(xserver, "mousemove", "--window", str(win.id), "400", "400")
        xdo(xserver, "click", "1")
        return wait_for(lambda: loaded(service, "frozen"), 10, what="the click").pop()
    retry(click, "the click on the page")

    def ask():  # the engine notices a frozen page when input gets no answer
        xdo(xserver, "key", "a")
        return wait_shows(xserver, win, "Страница не отвечает", "Подождать", "Перезагрузить", timeout=30)
    retry(ask, "the offer")
    click_word(xserver, win, "Перезагрузить")
    wait_for(lambda: len(loaded(service, "/")) == 2, 30, what="the reloaded page")
    assert shell.proc.poll() is None


# ---- certificates ---------------------------------------------------------------------------

class HttpsService:
    """A https service with a certificate the test makes for itself, signed by nobody; it counts
    the requests it gets (none pass the certificate check) and the connections tried."""

    def __init__(self, folder):
        key, cert = folder / "key.pem", folder / "cert.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
        self.requests, self.handshakes = [], 0
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                outer.requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"ok")

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)

        class Server(http.server.ThreadingHTTPServer):
            def get_request(self):
                sock, address = super().get_request()
                outer.handshakes += 1
                return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

        self.server = Server(("127.0.0.1", 0), Handler)
        self.url = f"https://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def test_self_signed_service_shows_the_reason_and_no_way_past_it(xserver, service, launch, tmp_path):
    https = HttpsService(tmp_path)
    try:
        service.route("/", f"""<!doctype html><html><body><script>
fetch('/loaded?/').then(() => location.href = '{https.url}');</script></body></html>""")
        service.route("/loaded", "ok", "text/plain")
        shell = launch(env=EN)
        win = shell.window()
        wait_shows(xserver, win, "Service unavailable", "The connection is not secure", "Retry", timeout=60)
        assert https.requests == []
        # One button, and it only tries the same address again: still refused, no request passes.
        words = screen.read_words(xserver, window(xserver, win))
        buttons = [b for b in ("proceed", "continue", "accept", "anyway", "unsafe")
                   if screen.find_phrase(words, b, exact=True)]
        assert not buttons, buttons
        tried = https.handshakes
        click_word(xserver, win, "Retry")
        wait_for(lambda: https.handshakes > tried, 30, what="the click's try")
        wait_shows(xserver, win, "The connection is not secure")
        # Nothing tries again by itself.
        tried = https.handshakes
        time.sleep(8)
        assert https.handshakes == tried
        assert https.requests == []
    finally:
        https.stop()


# ---- a slow service -------------------------------------------------------------------------

def progress_line(frame, top):
    """Whether a line of a colour runs along the view's top edge (rows `top` to `top` + 6)."""
    rows = frame.rgb[top * frame.width * 3:(top + 6) * frame.width * 3]
    return sum(1 for i in range(0, len(rows), 6) if rows[i + 2] > rows[i] + 60) > 30


def test_slow_first_byte_shows_progress_then_the_slow_line(xserver, service, outage, launch):
    outage.down()
    asked, release, arrived = threading.Event(), threading.Event(), threading.Event()

    class Slow(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path == "/":
                asked.set()
                release.wait(120)  # no first byte until the test has seen the line
            body = PAGE.encode() if self.path == "/" else b"ok"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            if self.path.startswith("/loaded"):
                arrived.set()

    slow = Server(("127.0.0.1", PORT), Slow)
    threading.Thread(target=slow.serve_forever, daemon=True).start()
    try:
        shell = launch(env=RU)
        win = shell.window()
        assert asked.wait(60)
        screen.wait_picture(xserver, lambda f: progress_line(f, 0), window(xserver, win), 30, "the progress line")
        words = wait_shows(xserver, win, "Сервис отвечает медленно…", timeout=60)
        assert not arrived.is_set()
        release.set()
        assert arrived.wait(60), "the service's page should arrive"
        wait_for(lambda: not screen.shows(xserver, "Сервис отвечает медленно", window(xserver, win), exact=True), 30,
                 what="the line gone")
        assert words
    finally:
        release.set()
        slow.shutdown()
        slow.server_close()


# ---- a service that never answers ----------------------------------------------------------

@pytest.mark.parametrize("env,title,reason", [
    (RU, "Сервис недоступен", "Сервис слишком долго не отвечает."),
    (EN, "Service unavailable", "The service took too long to answer."),
], ids=["ru", "en"])
def test_a_first_load_with_no_answer_ends_with_the_page_and_f5_starts_it_again(xserver, service, launch, env, title,
                                                                              reason):
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    held = service.hold("/")  # the connection is accepted; no answer comes
    try:
        shell = launch(env=env)
        win = shell.window()
        service.wait_hit("/")
        # F5 while the first load hangs: a new request, not nothing.
        xserver.activate(win)
        repeat_until(lambda: xdo(xserver, "key", "F5"), lambda: len(service.hits("/")) >= 2,
                     what="a new request after F5")
        asked = time.monotonic()
        wait_shows(xserver, win, title, reason, timeout=120)
        print(f"the page showed {time.monotonic() - asked:.1f} s after the last request")
        assert not loaded(service, "/")
    finally:
        held.set()
    # Answers come again: the page's own tries bring the service's page back.
    wait_for(lambda: loaded(service, "/"), 90, what="the service's page, with no input")


# ---- start-up failures ----------------------------------------------------------------------

def own_lines(err):
    """The shell's own lines on stderr, without the toolkit's warnings (an unknown C locale)."""
    return [l for l in err.splitlines() if l.strip() and not l.startswith(("(", "\t", " "))]


def test_unusable_profile_folder_shows_a_dialog_and_ends_with_101(xserver, launch, tmp_path):
    home = tmp_path / "home"
    (home / "data").mkdir(parents=True)
    blocker = home / "data" / "ru.veltarin.desktop"
    blocker.write_text("not a folder")
    shell = launch(home=home, env=RU)

    # Found from the X side: the process's only window, titled with the failure.
    dialog = shell.window()
    assert xserver.title(dialog) == "Не удалось запустить Вельтарин"
    # What went wrong and what to do, in plain words; the technical ones only on request.
    words = wait_shows(xserver, dialog, "Не удалось запустить Вельтарин",
                       "На месте папки с вашими данными Вельтарина находится файл.",
                       "Переименуйте или переместите файл", "Подробности", "Закрыть")
    assert not screen.shows(xserver, "setup hook", window(xserver, dialog))
    screen.click(xserver, words["Подробности"])
    wait_shows(xserver, dialog, "setup hook: not a folder")
    assert shell.proc.poll() is None, "the process waits for the person"
    click_word(xserver, dialog, "Закрыть")

    assert shell.wait(30) == 101
    _, err = shell.output()
    assert own_lines(err) == [f"Failed to setup app: error encountered during setup hook: not a folder: {blocker}"], err


@pytest.mark.parametrize("env,sentence,advice", [
    (RU, "Папка, в которой Вельтарин хранит ваши данные, находится на диске, доступном только для чтения.",
     "Сделайте диск доступным для записи или обратитесь к администратору"),
    (EN, "The folder where Вельтарин keeps your data is on a disk that cannot be written to.",
     "Make the disk writable or ask your administrator"),
], ids=["ru", "en"])
def test_a_read_only_profile_says_so_plainly(xserver, launch, tmp_path, env, sentence, advice):
    # The data folder on a read-only file system, in this file's own mount namespace.
    data = tmp_path / "home" / "data"
    data.mkdir(parents=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=1m", "read-only", str(data)], check=True)
    try:
        shell = launch(home=tmp_path / "home", env=env)
        dialog = shell.window()
        wait_shows(xserver, dialog, sentence, advice)
        assert shell.dismiss_failure_dialog() in ("Не удалось запустить Вельтарин", "Вельтарин could not start")
        assert shell.wait(30) == 101
        err = shell.output()[1]
        # The system's own words for the cause stay in the details, in the system's language.
        assert f"cannot use the browser profile folder `{data}/ru.veltarin.desktop`: " in err, err
    finally:
        subprocess.run(["umount", str(data)], check=True)
