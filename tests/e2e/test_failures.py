"""When the service or the page fails: the shell's own pages, recovery by itself, the offer for a
frozen page, the slow-service line and start-up failures a person can see.

What the window shows is read the way a person reads it: a screenshot of the window taken from the
X server, read by OCR (tesseract), which also finds the buttons to click with real X input."""

import http.server
import os
import re
import signal
import ssl
import subprocess
import tempfile
import threading
import time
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

def take_down(service):
    """Closes the service's listening socket: connections are refused until bring_up."""
    service.server.shutdown()
    service.server.server_close()


def bring_up(service):
    """Listens again on the same port with the same routes and records."""
    handler = service.server.RequestHandlerClass
    service.server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), handler)
    service.thread = threading.Thread(target=service.server.serve_forever, daemon=True)
    service.thread.start()


@pytest.fixture
def outage(service):
    """The service, with a way to take it down; it is always up again afterwards."""
    state = {"down": False}

    def down():
        take_down(service)
        state["down"] = True

    def up():
        bring_up(service)
        state["down"] = False

    yield down, up
    if state["down"]:
        up()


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


def ocr(width, height, gray, psm):
    """Tesseract's words in a greyscale picture: [(word, left, top, width, height)]."""
    with tempfile.TemporaryDirectory() as tmp:
        picture = Path(tmp) / "window.pgm"
        picture.write_bytes(b"P5 %d %d 255\n" % (width, height) + gray)
        out = subprocess.run(["tesseract", str(picture), "stdout", "-l", "rus+eng", "--psm", str(psm), "tsv"],
                             capture_output=True, text=True, timeout=60).stdout
    words = []
    for line in out.splitlines()[1:]:
        cols = line.split("\t")
        if len(cols) == 12 and cols[11].strip():
            words.append((cols[11].strip(), int(cols[6]), int(cols[7]), int(cols[8]), int(cols[9])))
    return words


def coloured_boxes(width, height, rgb, step=2):
    """Solid coloured rectangles (buttons of a colour) as (left, top, right, bottom)."""
    boxes = []
    for y in range(0, height, step):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        x, runs = 0, []
        while x < width:
            i = x * 3
            if max(row[i:i + 3]) - min(row[i:i + 3]) > 60:
                start = x
                while x < width and max(row[x * 3:x * 3 + 3]) - min(row[x * 3:x * 3 + 3]) > 60:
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


def read_window(win):
    """The words in the window, each with its box. Light text on a coloured button is read from
    the button alone, where it is the only text."""
    width, height, rgb = grab(win)
    # The darkest channel: dark text on light ground stays dark; white on a colour turns light.
    darkest = bytes(min(rgb[i], rgb[i + 1], rgb[i + 2]) for i in range(0, len(rgb), 3))
    words = ocr(width, height, darkest, 11)
    for left, top, right, bottom in coloured_boxes(width, height, rgb):
        crop = b"".join(bytes(255 - v for v in darkest[y * width + left:y * width + right])
                        for y in range(top, bottom + 1))
        words += [(w, left + x, top + y, ww, hh) for w, x, y, ww, hh in ocr(right - left, bottom - top + 1, crop, 7)]
    return words


def normal(word):
    return re.sub(r"[^\w]", "", word.lower())


def shows(win, *phrases):
    """Whether every phrase's words are on screen; returns the words read when they are."""
    words = read_window(win)
    seen = {normal(w[0]) for w in words}
    return words if all(normal(p) in seen for phrase in phrases for p in phrase.split()) else None


def wait_shows(win, *phrases, timeout=60):
    try:
        return wait_for(lambda: shows(win, *phrases), timeout, interval=0.2, what=" / ".join(phrases))
    except TimeoutError:
        raise AssertionError(f"not on screen: {phrases}; read: {[w[0] for w in read_window(win)]}")


def click_word(xserver, win, word):
    """A real click in the middle of `word` where it was read."""
    words = wait_shows(win, word)
    _, left, top, width, height = next(w for w in words if normal(w[0]) == normal(word))
    xdo(xserver, "mousemove", "--window", str(win.id), str(left + width // 2), str(top + height // 2))
    xdo(xserver, "click", "1")


def xdo(xserver, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=xserver.name), check=True, timeout=20)


def web_process(shell):
    """The engine's web content process of the shell."""
    def find():
        for pid in descendants(shell.pid):
            try:
                if b"WebKitWebProcess" in Path(f"/proc/{pid}/cmdline").read_bytes():
                    return pid
            except OSError:
                pass
        return None
    return wait_for(find, 30, what="the web process")


# ---- the service unreachable ----------------------------------------------------------------

@pytest.mark.parametrize("env,title,reason,button", [
    (RU, "Сервис недоступен", "Сервис не принимает соединения.", "Повторить"),
    (EN, "Service unavailable", "The service is not accepting connections.", "Retry"),
], ids=["ru", "en"])
def test_service_down_at_start_shows_the_page_and_loads_by_itself(service, outage, launch, env, title, reason,
                                                                  button):
    down, up = outage
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    down()
    shell = launch(env=env)
    win = shell.window()
    wait_shows(win, title, reason, button)

    time.sleep(10)  # the service comes back ten seconds later, as in a real outage
    up()
    service.wait_hit("/loaded", timeout=60)  # no input from the user
    assert shell.proc.poll() is None


def test_failure_mid_session_recovers_the_same_way(xserver, service, outage, launch):
    down, up = outage
    service.route("/", PAGE)
    service.route("/next", PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(env=RU)
    win = shell.window()
    wait_for(lambda: loaded(service, "/"), 30, what="the service's first page")

    down()
    xdo(xserver, "mousemove", "--window", str(win.id), "300", "300")
    xdo(xserver, "click", "1")  # the link to /next, while the service is down
    wait_shows(win, "Сервис недоступен", "Повторить")
    up()
    wait_for(lambda: loaded(service, "/next"), 60, what="/next loaded by itself")


# ---- the page's process lost or frozen ------------------------------------------------------

def test_killed_page_process_reloads_once_then_waits_for_retry(xserver, service, launch):
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(env=RU)
    win = shell.window()
    wait_for(lambda: loaded(service, "/"), 30, what="the service's page")

    os.kill(web_process(shell), signal.SIGKILL)
    wait_shows(win, "Страница перестала работать", "Повторить", timeout=30)
    wait_for(lambda: len(loaded(service, "/")) == 2, 30, what="the page back by itself")

    # Lost again within the minute: the page stays until the person asks.
    os.kill(web_process(shell), signal.SIGKILL)
    wait_shows(win, "Страница перестала работать", "Повторить", timeout=30)
    time.sleep(8)  # well past the automatic reload's delay
    assert len(loaded(service, "/")) == 2
    assert shows(win, "Страница перестала работать")
    click_word(xserver, win, "Повторить")
    wait_for(lambda: len(loaded(service, "/")) == 3, 30, what="the page loaded by the click")


LOOP_PAGE = """<!doctype html><html><body style="margin:0">
<button id="b" style="width:100vw;height:100vh" onclick="for (;;) {}">freeze</button>
<script>fetch('/loaded?/');</script></body></html>"""


def test_frozen_page_offers_wait_or_reload_and_reload_recovers(xserver, service, launch):
    service.route("/", LOOP_PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(env=RU)
    win = shell.window()
    wait_for(lambda: loaded(service, "/"), 30, what="the service's page")
    service.route("/", PAGE)  # what the reload will get

    xdo(xserver, "mousemove", "--window", str(win.id), "400", "400")
    xdo(xserver, "click", "1")  # the page runs an endless loop from here on
    # The engine notices a frozen page when it gets no answer to input.
    for _ in range(3):
        xdo(xserver, "key", "a")
        if shows(win, "Страница не отвечает"):
            break
    wait_shows(win, "Страница не отвечает", "Подождать", "Перезагрузить", timeout=60)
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

def test_slow_first_byte_shows_progress_then_the_slow_line(service, outage, launch):
    down, up = outage
    down()
    release = threading.Event()

    class Slow(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path == "/":
                release.wait(15)  # the first byte takes fifteen seconds
            body = PAGE.encode() if self.path == "/" else b"ok"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            if self.path.startswith("/loaded"):
                arrived.set()

    arrived = threading.Event()
    slow = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Slow)
    threading.Thread(target=slow.serve_forever, daemon=True).start()
    try:
        shell = launch(env=RU)
        win = shell.window()
        wait_shows(win, "Сервис отвечает медленно", timeout=30)
        assert not arrived.is_set()
        release.set()
        assert arrived.wait(30), "the service's page should arrive"
        wait_for(lambda: not shows(win, "Сервис отвечает медленно"), 30, what="the line gone")
    finally:
        release.set()
        slow.shutdown()
        slow.server_close()


# ---- start-up failures ----------------------------------------------------------------------

def test_unusable_profile_folder_shows_a_dialog_and_ends_with_101(xserver, launch, tmp_path):
    home = tmp_path / "home"
    (home / "data").mkdir(parents=True)
    blocker = home / "data" / "ru.veltarin.desktop"
    blocker.write_text("not a folder")
    shell = launch(home=home, env=RU)

    # Found from the X side: a window of the process with the failure's title.
    dialog = wait_for(lambda: next((w for w in xserver.windows_of(shell.pid)
                                    if xserver.title(w) == "Не удалось запустить Вельтарин"), None),
                      30, what="the failure dialog")
    assert len(xserver.windows_of(shell.pid)) == 1  # the main window is gone
    wait_shows(dialog, "Не удалось запустить Вельтарин", "Закрыть")
    assert shell.proc.poll() is None, "the process waits for the person"
    click_word(xserver, dialog, "Закрыть")

    assert shell.wait(30) == 101
    _, err = shell.output()
    lines = [l for l in err.splitlines() if l.strip()]
    assert lines == [f"Failed to setup app: error encountered during setup hook: cannot use the browser profile "
                     f"folder `{blocker}`: Not a directory"], err
