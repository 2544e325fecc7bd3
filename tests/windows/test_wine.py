"""The executable under Wine, seen from the X side."""
import pathlib
import subprocess
import sys

import pytest

from desktop import argb_cardinals, net_wm_icons, repeat_until, wait_for
from fake_runtime import fake_runtime, windows_path  # noqa: F401 (fixture)
from test_failures import window_controls  # noqa: F401 (fixture)
from wine_env import WINE_DEADLINE

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
from png_rgba import first_icon_rgba  # noqa: E402

SETUP_FAILURE = (b"Failed to setup app: error encountered during setup hook: "
                 b"Could not find the webview runtime, make sure it is installed")


def wm_name(wine, window):
    return wine.x("xdotool", "getwindowname", window)


@pytest.mark.parametrize("locale,first_line", [
    ("en_US.UTF-8", "Could not find the WebView2 Runtime."),
    ("ru_RU.UTF-8", "Не удалось найти среду выполнения WebView2."),
])
def test_missing_runtime_shows_the_error_dialog_and_exits_101(wine, exe, window_controls, tmp_path, locale,
                                                              first_line):
    # A fresh prefix has no WebView2 runtime registered.
    stderr = tmp_path / "stderr"
    with wine.run_exe(exe, stderr, {"LC_ALL": locale}) as proc:
        # Found by its program: Wine may write a Cyrillic title into WM_NAME as question marks.
        dialog = wait_for(lambda: (wine.x("xdotool", "search", "--onlyvisible", "--classname", "veltarin.exe")
                                   .split() or [None])[0], WINE_DEADLINE, interval=0.2, what="the dialog")
        if locale.startswith("en"):
            assert wm_name(wine, dialog) == "Error"
        # The dialog's text, as the task dialog's controls hold it.
        shown = subprocess.run(["wine", str(window_controls), "#32770"], env=wine.env, capture_output=True,
                               timeout=120).stdout.decode("utf-8")
        assert first_line in shown
        # No main window comes up behind it.
        assert not wine.x("xdotool", "search", "--onlyvisible", "--name", "Вельтарин")
        code = wine.answer_until_exit(dialog, proc)
    assert code == 101
    lines = stderr.read_bytes().replace(b"\r\n", b"\n").splitlines()
    assert SETUP_FAILURE in lines


def icons_of(wine, window):
    """The window's _NET_WM_ICON images as {(width, height): cardinals}."""
    text = wine.x("xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON")
    values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
    return {(w, h): pixels for w, h, pixels in net_wm_icons(values)}


def client_geometry(wine, window):
    info = wine.x("xwininfo", "-id", window)
    field = {k.strip(): v.strip() for k, v in
             (line.split(":", 1) for line in info.splitlines() if ":" in line)}
    return (int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
            int(field["Width"]), int(field["Height"]))


def test_main_window_from_the_record(wine, exe, fake_runtime, tmp_path):
    stderr = tmp_path / "stderr"
    env = {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(fake_runtime)}
    with wine.run_exe(exe, stderr, env) as proc:
        window = wine.find_window("Вельтарин")
        assert wine.x("xprop", "-id", window, "-notype", "_NET_WM_NAME") == \
            '_NET_WM_NAME = "Вельтарин"'

        # 1400 x 900 logical pixels at 96 dpi, centred on the 1920 x 1080 screen.
        # The frame is openbox's, so only the client area is compared: it sits
        # centred across, and below the middle by half the caption. The window
        # manager may still be placing it, so the place is waited for.
        def placed():
            x, y, width, height = client_geometry(wine, window)
            return ((width, height) == (1400, 900) and abs(x + width // 2 - 960) <= 2
                    and 0 <= y + height // 2 - 540 <= 40)
        try:
            wait_for(placed, WINE_DEADLINE, interval=0.2, what="the window's place")
        except TimeoutError:
            raise AssertionError(f"client area at {client_geometry(wine, window)}")

        # The default icon reaches X through WM_SETICON as the 32 x 32 picture.
        icons = icons_of(wine, window)
        assert (32, 32) in icons
        _, _, rgba = first_icon_rgba((ROOT / "icons" / "icon.ico").read_bytes())
        assert icons[(32, 32)] == argb_cardinals(rgba)

        # Closed as a user closes it: the window manager's WM_DELETE_WINDOW.
        repeat_until(lambda: wine.x("wmctrl", "-c", "Вельтарин"), lambda: proc.poll() is not None,
                     WINE_DEADLINE, what="the window to close")
        code = proc.wait()
    assert code == 0, stderr.read_bytes()
    assert stderr.read_bytes() == b""
