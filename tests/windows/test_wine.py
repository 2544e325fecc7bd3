"""The executable under Wine, seen from the X side."""
import pathlib
import time

import pytest

from fake_runtime import fake_runtime, windows_path  # noqa: F401 (fixture)
from png_rgba import decode_rgba, first_ico_image

SETUP_FAILURE = (b"Failed to setup app: error encountered during setup hook: "
                 b"Could not find the webview runtime, make sure it is installed")


def wm_name(wine, window):
    return wine.x("xdotool", "getwindowname", window)


def test_missing_runtime_shows_the_error_dialog_and_exits_101(wine, exe, tmp_path):
    # A fresh prefix has no WebView2 runtime registered.
    stderr = tmp_path / "stderr"
    proc = wine.run_exe(exe, stderr)
    try:
        dialog = wine.find_window("Error")
        assert dialog, "no window titled Error appeared"
        assert wm_name(wine, dialog) == "Error"
        # No main window comes up behind it.
        assert not wine.x("xdotool", "search", "--onlyvisible", "--name", "Вельтарин")
        assert proc.poll() is None, "the program must wait for the dialog"

        wine.x("xdotool", "windowactivate", "--sync", dialog)
        # Esc would do on Windows; Wine 8's task dialog ignores it without a
        # Cancel button, so only Return is pressed here.
        wine.x("xdotool", "key", "Return")
        code = proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert code == 101
    lines = stderr.read_bytes().replace(b"\r\n", b"\n").splitlines()
    assert SETUP_FAILURE in lines


def net_wm_icons(text):
    """Images of an `xprop -notype 32c _NET_WM_ICON` answer as {(w, h): [argb, ...]}."""
    values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
    images, pos = {}, 0
    while pos + 2 <= len(values):
        w, h = values[pos], values[pos + 1]
        images[(w, h)] = values[pos + 2:pos + 2 + w * h]
        pos += 2 + w * h
    return images


def client_geometry(wine, window):
    info = wine.x("xwininfo", "-id", window)
    field = {k.strip(): v.strip() for k, v in
             (line.split(":", 1) for line in info.splitlines() if ":" in line)}
    return (int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
            int(field["Width"]), int(field["Height"]))


def test_main_window_from_the_record(wine, exe, fake_runtime, tmp_path):
    stderr = tmp_path / "stderr"
    env = {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(fake_runtime)}
    proc = wine.run_exe(exe, stderr, env)
    try:
        window = wine.find_window("Вельтарин")
        assert window, "the main window did not appear"
        assert wine.x("xprop", "-id", window, "-notype", "_NET_WM_NAME") == \
            '_NET_WM_NAME = "Вельтарин"'

        # 1400 x 900 logical pixels at 96 dpi, centred on the 1920 x 1080 screen.
        # The frame is openbox's, so only the client area is compared: it sits
        # centred across, and below the middle by half the caption.
        x, y, width, height = wine_settled(wine, window)
        assert (width, height) == (1400, 900)
        assert abs(x + width // 2 - 960) <= 2
        assert 0 <= y + height // 2 - 540 <= 40

        # The default icon reaches X through WM_SETICON as the 32 x 32 picture.
        icons = net_wm_icons(wine.x("xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"))
        assert (32, 32) in icons
        ico = (pathlib.Path(__file__).parents[2] / "icons" / "icon.ico").read_bytes()
        _, _, rgba = decode_rgba(first_ico_image(ico))
        expected = [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]
                    for i in range(0, len(rgba), 4)]
        assert icons[(32, 32)] == expected

        # Closed as a user closes it: the window manager's WM_DELETE_WINDOW.
        wine.x("wmctrl", "-c", "Вельтарин")
        code = proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert code == 0, stderr.read_bytes()
    assert stderr.read_bytes() == b""


def wine_settled(wine, window):
    """Client geometry once the window manager has stopped moving the window."""
    last = None
    for _ in range(20):
        now = client_geometry(wine, window)
        if now == last:
            return now
        last = now
        time.sleep(0.25)
    return last
