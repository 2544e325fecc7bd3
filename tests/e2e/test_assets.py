"""The embedded frontend as the user's window meets it: the window icon and the local asset origin."""

import sys
from pathlib import Path

from harness import wait_for

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
from png_rgba import ico_images, read_png  # noqa: E402


def icon_rgba():
    """The first image of the icon file, decoded to straight RGBA."""
    _, _, png = next(ico_images((ROOT / "icons" / "icon.ico").read_bytes()))
    w, h, rows = read_png(png)
    return w, h, b"".join(bytes(r) for r in rows)


def net_wm_icons(value):
    """Splits a _NET_WM_ICON value into (width, height, cardinals) images."""
    out, i = [], 0
    while i + 2 <= len(value):
        w, h = value[i], value[i + 1]
        out.append((w, h, list(value[i + 2:i + 2 + w * h])))
        i += 2 + w * h
    return out


def test_window_icon_is_the_embedded_pixels(xserver, service, launch):
    service.route("/", "<!doctype html><title>hosted</title>")
    shell = launch()
    win = shell.window()
    value = wait_for(lambda: xserver.prop(win, "_NET_WM_ICON"), 10, what="_NET_WM_ICON")
    icons = net_wm_icons(value)
    assert [(w, h) for w, h, _ in icons] == [(32, 32)]

    w, h, rgba = icon_rgba()
    assert (w, h) == (32, 32)
    # _NET_WM_ICON holds one cardinal per pixel: alpha, red, green, blue from the top bits down.
    expected = [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
                for i in range(0, len(rgba), 4)]
    got = [c & 0xFFFFFFFF for c in icons[0][2]]
    assert got == expected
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
