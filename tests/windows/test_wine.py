"""The executable under Wine, seen from the X side."""
import subprocess

import pytest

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
