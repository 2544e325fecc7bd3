"""The embedded frontend as the user's window meets it: the window icon and the local asset origin."""

import sys
import urllib.parse
from pathlib import Path

from harness import wait_for
from desktop import argb_cardinals, net_wm_icons

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
from png_rgba import first_icon_rgba  # noqa: E402


def test_window_icon_is_the_embedded_pixels(xserver, service, launch):
    service.route("/", "<!doctype html><title>hosted</title>")
    shell = launch()
    win = shell.window()
    icons = net_wm_icons(wait_for(lambda: xserver.prop(win, "_NET_WM_ICON"), what="_NET_WM_ICON"))
    assert [(w, h) for w, h, _ in icons] == [(32, 32)]

    w, h, rgba = first_icon_rgba((ROOT / "icons" / "icon.ico").read_bytes())
    assert (w, h) == (32, 32)
    got = icons[0][2]
    assert got == argb_cardinals(rgba)
    assert got[0] == 0  # the clear top-left corner


# First visit: report and go to the asset origin; after the placeholder sends the view
# back, report the history length. The placeholder must not stay in the history. WebKit
# also replaces the entry for any navigation made while a page is still loading, so
# this checks the behaviour; the page's own text is checked by the unit tests.
HOSTED = """<!doctype html><title>hosted</title><script>
const visit = Number(sessionStorage.getItem("visit") || 0) + 1;
sessionStorage.setItem("visit", visit);
fetch("/visit?n=" + visit + "&history=" + history.length).then(() => {
  if (visit === 1) location.href = "veltarin://localhost" + ASSET_PATH;
});
</script>"""


def test_asset_origin_shows_the_placeholder_which_replaces_itself(xserver, service, launch):
    for path in ("/", "/%2e%2e/%2e%2e/etc/passwd"):
        service.reset()
        service.route("/", HOSTED.replace("ASSET_PATH", repr(path)))
        service.route("/visit", "ok", "text/plain")
        shell = launch()
        shell.window()
        hits = service.wait_hit("/visit", count=2)
        assert hits[0]["path"] == "/visit?n=1&history=1"
        # Back on the service with two entries: the first visit and the one the placeholder replaced.
        assert hits[1]["path"] == "/visit?n=2&history=2", path
        assert len(service.hits("/")) == 2
        shell.kill()


READER = """<!doctype html><title>hosted</title><script>
const report = (how, what) => fetch("/read?" + new URLSearchParams({how, what}));
try {
  const x = new XMLHttpRequest();
  x.open("GET", "veltarin://localhost/index.html", false);
  x.send();
  report("sync", x.status + " " + x.responseText.length);
} catch (e) {
  report("sync", e.name);
}
fetch("veltarin://localhost/index.html").then(r => r.text()).then(t => report("fetch", "200 " + t.length),
                                                                 e => report("fetch", e.name));
</script>"""


def test_the_hosted_page_cannot_read_the_asset_origin(service, launch):
    service.route("/", READER)
    service.route("/read", "ok", "text/plain")
    shell = launch()
    shell.window()
    hits = service.wait_hit("/read", count=2)
    got = {q["how"][0]: q["what"][0] for q in (urllib.parse.parse_qs(urllib.parse.urlsplit(h["path"]).query)
                                                 for h in hits)}
    assert got == {"sync": "NetworkError", "fetch": "TypeError"}
