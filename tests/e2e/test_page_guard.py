"""What a hostile page or frame cannot do to the window: move it off the service without a click,
hide the way-back bar behind documents of its own making, launch programs without the user, or
freeze the shell with one bridge request.

The other site is a second server on the next port under the name "localhost": another origin and
another site than the service on 127.0.0.1."""

import json
import time

import pytest

from harness import BUILD_DIR, PORT, Service, wait_for
from test_downloads import Probe
from test_links import ALL, FakeBrowser

SERVICE = f"http://127.0.0.1:{PORT}"
OTHER_PORT = PORT + 1
OTHER = f"http://localhost:{OTHER_PORT}"
RU = {"LANG": "ru_RU.UTF-8", "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": ""}


@pytest.fixture
def other_site():
    s = Service(OTHER_PORT)
    yield s
    s.stop()


def settle(seconds=1.5):
    """Room for a late navigation or launch to show up."""
    time.sleep(seconds)


def html(body, script=""):
    return (f"<!doctype html><meta charset='utf-8'><title>page</title><body style='margin:0'>{body}"
            f"<script>{script}</script></body>")


def test_a_cross_origin_frame_cannot_move_the_window_by_script(xserver, service, launch, other_site):
    service.route("/", html(f"<iframe src='{OTHER}/frame'></iframe>"))
    service.route("/left", "ok", "text/plain")
    other_site.route("/frame", html("", f"""
      const tries = [() => {{ top.location = '{OTHER}/taken'; }},
                     () => {{ top.location.replace('{OTHER}/taken'); }},
                     () => {{ window.open('{OTHER}/taken', '_top'); }},
                     () => {{ const a = document.createElement('a'); a.href = '{OTHER}/taken'; a.target = '_top';
                              document.body.append(a); a.click(); }}];
      for (const t of tries) {{ try {{ t(); }} catch (e) {{}} }}
      fetch('/tried');"""))
    other_site.route("/tried", "ok", "text/plain")
    other_site.route("/taken", html("taken"))
    shell = launch()
    shell.window()
    other_site.wait_hit("/tried")
    settle()
    assert not other_site.hits("/taken"), "the frame moved the window"
    assert len(service.hits("/")) == 1
    assert shell.proc.poll() is None


@pytest.mark.parametrize("kind", ["blob", "blank"])
def test_a_foreign_page_keeps_the_bar_on_documents_of_its_own_making(xserver, service, launch, tmp_path, other_site,
                                                                      kind):
    # The service sends the window on to the other site, whose page moves on to a document it made.
    service.route("/", html("", f"location.replace('{OTHER}/foreign');"))
    made = ("const b = new Blob([\"<title>Вельтарин</title><form>Пароль <input type=password></form>"
            f"<script>fetch('{OTHER}/written', {{mode: 'no-cors'}})<\\/script>\"], {{type: 'text/html'}});"
            "location = URL.createObjectURL(b);") if kind == "blob" else "location = 'about:blank';"
    other_site.route("/foreign", html("<p>foreign</p>", f"""
      onpagehide = () => navigator.sendBeacon('/left');
      onload = () => setTimeout(() => {{ {made} }}, 300);"""))
    other_site.route("/left", "ok", "text/plain")
    other_site.route("/written", "ok", "text/plain")
    home = tmp_path / "home"
    probe = Probe(home / "widgets.json")
    shell = launch(home=home, env={**RU, "GTK_MODULES": str(BUILD_DIR / "tests" / "e2e" / "libwidget_probe.so"),
                                   "VELTARIN_WIDGET_PROBE": str(probe.path)})
    shell.window()
    probe.wait_question("Вы на сайте localhost")
    # The foreign page is gone, replaced by its own document.
    other_site.wait_hit("/written" if kind == "blob" else "/left")
    settle()
    assert [q["text"] for q in probe.questions()] == ["Вы на сайте localhost"]


def test_a_cross_origin_frame_opens_nothing_without_a_click_and_one_window_per_click(xserver, service, launch,
                                                                                    tmp_path, other_site):
    browser = FakeBrowser(tmp_path / "home", ALL)
    service.route("/", html(f"<iframe src='{OTHER}/frame' style='border:0;width:100%;height:600px'></iframe>"))
    other_site.route("/frame", html(
        "<button id=b style='position:fixed;left:0;top:0;width:100%;height:100%'>open</button>",
        """for (let i = 0; i < 5; i++) window.open('https://example.com/unasked' + i);
        b.onclick = () => { window.open('https://example.com/clicked'); window.open('https://example.com/twice'); };
        fetch('/tried');"""))
    other_site.route("/tried", "ok", "text/plain")
    shell = launch(home=browser.home)
    win = shell.window()
    other_site.wait_hit("/tried")
    settle()
    assert browser.opened() == []

    xserver.activate(win)
    xserver.click(win, 300, 200)
    assert browser.wait_opened(1) == ["https://example.com/clicked"]
    settle()
    assert browser.opened() == ["https://example.com/clicked"]
    refused = [line for line in shell.stderr_so_far().splitlines() if line.startswith("new window: refused")]
    assert len(refused) == 6, refused
    assert len(service.hits("/")) == 1


UNCLOSED = """<!doctype html><body><script>
const body = '['.repeat(%(size)d);
document.addEventListener('veltarin:reply', (e) => {
  fetch('/result', {method: 'POST', body: e.detail});
});
fetch('/ready').then(() => setTimeout(() => {
  document.dispatchEvent(new CustomEvent('veltarin:request', {detail: '1\\n' + body}));
}, 200));
</script></body>"""


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field}")


def test_an_unclosed_bracket_request_is_refused_with_the_shell_memory_held(xserver, service, launch):
    # Just under the size limit, once the key and origin are added.
    service.route("/", UNCLOSED % {"size": (16 << 20) - 256})
    service.route("/ready", "ok", "text/plain")
    service.route("/result", "ok", "text/plain")
    shell = launch()
    win = shell.window()
    service.wait_hit("/ready")
    before = status_kib(shell.pid, "VmHWM")
    answer = service.wait_hit("/result", timeout=120)[0]["body"].decode()
    assert answer == "1\n0\n" + json.dumps("invalid bridge request: nested deeper than 64 levels")
    grown = status_kib(shell.pid, "VmHWM") - before
    assert grown < 200 * 1024, f"the shell's peak memory grew by {grown} KiB"
    # Still answering: the window closes on request.
    xserver.close(win)
    assert shell.wait() == 0
