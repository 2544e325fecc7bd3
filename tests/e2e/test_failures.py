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
import tempfile
import threading
import time
from collections import Counter
from pathlib import Path

import pytest
from Xlib import X

from harness import PORT, descendants, wait_for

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

        class Tracked(http.server.ThreadingHTTPServer):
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

def grab(win):
    """The window's pixels as (width, height, RGB bytes)."""
    g = win.get_geometry()
    image = win.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
    bgrx = image.data
    rgb = bytearray(g.width * g.height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
    return g.width, g.height, bytes(rgb)


def ocr(width, height, gray, psm, languages="rus+eng"):
    """Tesseract's words in a greyscale picture: [(word, left, top, width, height)]."""
    with tempfile.TemporaryDirectory() as tmp:
        picture = Path(tmp) / "window.pgm"
        picture.write_bytes(b"P5 %d %d 255\n" % (width, height) + gray)
        out = subprocess.run(["tesseract", str(picture), "stdout", "-l", languages, "--psm", str(psm), "tsv"],
                             env=dict(os.environ, OMP_THREAD_LIMIT="1"),
                             capture_output=True, text=True, timeout=120).stdout
    words = []
    for line in out.splitlines()[1:]:
        cols = line.split("\t")
        if len(cols) == 12 and cols[11].strip():
            words.append((cols[11].strip(), int(cols[6]), int(cols[7]), int(cols[8]), int(cols[9])))
    return words


def coloured_boxes(width, height, rgb, step=2):
    """Solid coloured rectangles (buttons of a colour) as (left, top, right, bottom)."""
    def coloured(x, row):
        return max(row[x * 3:x * 3 + 3]) - min(row[x * 3:x * 3 + 3]) > 60

    boxes = []
    for y in range(0, height, step):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        x, runs = 0, []
        while x < width:
            if coloured(x, row):
                start = x
                while x < width and coloured(x, row):
                    x += step
                runs.append((start, x))
            x += step
        for a, b in runs:
            for box in boxes:
                if box[3] >= y - 2 * step and box[0] < b and a < box[2]:
                    box[0], box[2], box[3] = min(box[0], a), max(box[2], b), y
                    break
            else:
                boxes.append([a, y, b, y])
    return [b for b in boxes if b[2] - b[0] >= 24 and b[3] - b[1] >= 12]


def bands(width, height, rgb):
    """Runs of rows that share a background colour, as (top, bottom): a bar, the view, a strip, a
    button."""
    def ground(y):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        return Counter(row[x * 3:x * 3 + 3] for x in range(0, width, 8)).most_common(1)[0][0]

    def near(a, b):
        return max(abs(x - y) for x, y in zip(a, b)) <= 6

    # A ground that changes by little from row to row (a button's gradient) is one band; a bar's
    # edge changes it at once.
    grounds = [ground(y) for y in range(height)]
    out, top = [], 0
    for y in range(1, height + 1):
        if y == height or not near(grounds[y], grounds[y - 1]):
            if y - top >= 8:
                out.append((top, y))
            top = y
    return out


def read_frame(frame):
    """The words in a window's picture, each with its box. Tesseract loses a bar's text in a
    large picture and light text on a coloured button, so each band of one background is read on
    its own, and each coloured button alone, once per alphabet: one word gives no context."""
    width, height, rgb = frame
    # The darkest channel: dark text on light ground stays dark; white on a colour turns light.
    darkest = bytes(map(min, rgb[0::3], rgb[1::3], rgb[2::3]))
    words = []
    for top, bottom in bands(width, height, rgb):
        words += [(w, x, top + y, ww, hh)
                  for w, x, y, ww, hh in ocr(width, bottom - top, darkest[top * width:bottom * width], 11)]
    for left, top, right, bottom in coloured_boxes(width, height, rgb):
        crop = b"".join(bytes(255 - v for v in darkest[y * width + left:y * width + right])
                        for y in range(top, bottom + 1))
        for languages in ("rus", "eng"):
            words += [(w, left + x, top + y, ww, hh)
                      for w, x, y, ww, hh in ocr(right - left, bottom - top + 1, crop, 7, languages)]
    return words


def normal(word):
    return re.sub(r"[^\w]", "", word.lower())


def found(words, *phrases):
    seen = {normal(w[0]) for w in words}
    return all(normal(p) in seen for phrase in phrases for p in phrase.split())


def shows(win, *phrases):
    """Whether every phrase's words are on screen now."""
    return found(read_frame(grab(win)), *phrases)


def wait_frame(win, predicate, timeout=60, what="a picture"):
    """The first picture of the window for which `predicate` holds; pictures are taken often,
    so what shows only for a moment is caught."""
    return wait_for(lambda: (lambda f: predicate(f) and f)(grab(win)), timeout, interval=0.05, what=what)


def wait_shows(win, *phrases, timeout=60):
    """The words on screen once every phrase is; only a changed picture is read again."""
    last = [None, []]

    def check():
        frame = grab(win)
        if frame != last[0]:
            last[0], last[1] = frame, read_frame(frame)
        return found(last[1], *phrases) and last[1]
    try:
        return wait_for(check, timeout, interval=0.2, what=" / ".join(phrases))
    except TimeoutError:
        raise AssertionError(f"not on screen: {phrases}; read: {[w[0] for w in last[1]]}")


def click_word(xserver, win, word):
    """A real click in the middle of `word` where it is read."""
    words = wait_shows(win, word)
    _, left, top, width, height = next(w for w in words if normal(w[0]) == normal(word))
    xdo(xserver, "mousemove", "--window", str(win.id), str(left + width // 2), str(top + height // 2))
    xdo(xserver, "click", "1")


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
def test_service_down_at_start_shows_the_page_and_loads_by_itself(service, outage, launch, env, title, reason,
                                                                  button):
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    outage.down()
    shell = launch(env=env)
    win = shell.window()
    wait_shows(win, title, reason, button)

    time.sleep(10)  # the service comes back ten seconds later, as in a real outage
    outage.up()
    wait_for(lambda: loaded(service, "/"), 60, what="the service's page, with no input")
    assert shell.proc.poll() is None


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
    wait_shows(win, "Сервис недоступен", "Повторить")
    outage.up()
    wait_for(lambda: loaded(service, "/next"), 60, what="/next loaded by itself")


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
    wait_shows(win, "Страница перестала работать", "Повторить", timeout=30)
    service.wait_hit("/", count=2, timeout=30)  # the reload, with no input
    reload_held.set()
    wait_for(lambda: len(loaded(service, "/")) == 2, 30, what="the page back by itself")

    # Lost again within the minute: the page stays until the person asks.
    kill_web_processes(shell)
    wait_shows(win, "Страница перестала работать", "Повторить", timeout=30)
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
        return wait_shows(win, "Страница не отвечает", "Подождать", "Перезагрузить", timeout=30)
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
        words = wait_shows(win, "Service unavailable", "The connection is not secure", "Retry", timeout=60)
        assert https.requests == []
        # One button, and it only tries the same address again: still refused, no request passes.
        buttons = {normal(w[0]) for w in words} & {"proceed", "continue", "accept", "anyway", "unsafe"}
        assert not buttons, buttons
        tried = https.handshakes
        click_word(xserver, win, "Retry")
        wait_for(lambda: https.handshakes > tried, 30, what="the click's try")
        wait_shows(win, "The connection is not secure")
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
    width, _, rgb = frame
    rows = rgb[top * width * 3:(top + 6) * width * 3]
    return sum(1 for i in range(0, len(rows), 6) if rows[i + 2] > rows[i] + 60) > 30


def test_slow_first_byte_shows_progress_then_the_slow_line(service, outage, launch):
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

    slow = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Slow)
    threading.Thread(target=slow.serve_forever, daemon=True).start()
    try:
        shell = launch(env=RU)
        win = shell.window()
        assert asked.wait(60)
        wait_frame(win, lambda f: progress_line(f, 0), 30, "the progress line")
        words = wait_shows(win, "Сервис отвечает медленно…", timeout=60)
        assert not arrived.is_set()
        release.set()
        assert arrived.wait(60), "the service's page should arrive"
        wait_for(lambda: not shows(win, "Сервис отвечает медленно"), 30, what="the line gone")
        assert words
    finally:
        release.set()
        slow.shutdown()
        slow.server_close()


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
    wait_shows(dialog, "Не удалось запустить Вельтарин", "setup hook: not a folder", "Закрыть")
    assert shell.proc.poll() is None, "the process waits for the person"
    click_word(xserver, dialog, "Закрыть")

    assert shell.wait(30) == 101
    _, err = shell.output()
    assert own_lines(err) == [f"Failed to setup app: error encountered during setup hook: not a folder: {blocker}"], err
