"""A private X display (Xvfb + openbox) and a Wine prefix for one test session."""
import contextlib
import os
import pathlib
import shutil
import subprocess
import tempfile

from desktop import Display, repeat_until, wait_for

# Wine boots a prefix and starts its programs slowly on a loaded machine.
WINE_DEADLINE = 180


class WineSession:
    def __init__(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="veltarin-wine-"))
        self.display = None
        self.env = dict(os.environ)

    def start(self):
        self.display = Display()
        self.env.update({
            "DISPLAY": self.display.name,
            "WINEPREFIX": str(self.root / "prefix"),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            # No Mono or Gecko installer prompts in a fresh prefix.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "HOME": str(self.root / "home"),
        })
        for var in ("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "WEBVIEW2_RELEASE_CHANNELS",
                    "WEBVIEW2_CHANNEL_SEARCH_KIND", "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
                    "WEBVIEW2_USER_DATA_FOLDER"):
            self.env.pop(var, None)
        (self.root / "home").mkdir()
        subprocess.run(["wineboot", "--init"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "--wait"], env=self.env, timeout=300)
        return self

    @contextlib.contextmanager
    def run_exe(self, exe, stderr_path, env=None):
        """The program running under Wine, its stderr in `stderr_path`; killed if still running at the end."""
        with open(stderr_path, "wb") as stderr:
            proc = subprocess.Popen(["wine", str(exe)], env=dict(self.env, **(env or {})),
                                    stdout=subprocess.DEVNULL, stderr=stderr)
        try:
            yield proc
        finally:
            if proc.poll() is None:
                proc.kill()

    def x(self, *argv, timeout=60):
        result = subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                                timeout=timeout)
        return result.stdout.strip() if result.returncode == 0 else ""

    def find_window(self, name, timeout=WINE_DEADLINE):
        """Id of a visible top-level window whose title is exactly `name`."""
        def search():
            ids = self.x("xdotool", "search", "--onlyvisible", "--name", "^" + name + "$")
            return ids.split()[0] if ids else None
        return wait_for(search, timeout, interval=0.2, what=f"a window titled {name}")

    def answer_until_exit(self, dialog, proc):
        """Presses Return on `dialog`, which the program must be waiting on, until `proc` ends; its
        exit code. Esc would do on Windows, but Wine 8's task dialog ignores it without a Cancel
        button. Return goes only once the dialog has the keyboard, and again while the program runs:
        a busy machine can lose it."""
        assert proc.poll() is None, "the program must wait for the dialog"
        def press_return():
            self.x("xdotool", "windowactivate", dialog)
            if self.x("xdotool", "getactivewindow") == dialog:
                self.x("xdotool", "key", "Return")
        repeat_until(press_return, lambda: proc.poll() is not None, WINE_DEADLINE, what="the dialog to close")
        return proc.wait()

    def stop(self):
        subprocess.run(["wineserver", "--kill"], env=self.env, timeout=60)
        if self.display:
            self.display.stop()
        shutil.rmtree(self.root, ignore_errors=True)
