"""A private X display (Xvfb + openbox) and a Wine prefix for one test session."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import time


def wait_for(predicate, timeout, step=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


class WineSession:
    def __init__(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="veltarin-wine-"))
        self.procs = []
        self.env = dict(os.environ)

    def start(self):
        display = self._start_display()
        self.env.update({
            "DISPLAY": display,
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
        self._spawn(["openbox", "--sm-disable"])
        subprocess.run(["wineboot", "--init"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "--wait"], env=self.env, timeout=300)
        return self

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(proc)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        return ":" + number

    def _spawn(self, argv):
        proc = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        time.sleep(0.5)
        return proc

    def run_exe(self, exe, stderr_path, env=None):
        with open(stderr_path, "wb") as stderr:
            return subprocess.Popen(["wine", str(exe)], env=dict(self.env, **(env or {})),
                                    stdout=subprocess.DEVNULL, stderr=stderr)

    def x(self, *argv, timeout=10):
        result = subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                                timeout=timeout)
        return result.stdout.strip() if result.returncode == 0 else ""

    def find_window(self, name, timeout=60):
        """Id of a visible top-level window whose title is exactly `name`."""
        def search():
            ids = self.x("xdotool", "search", "--onlyvisible", "--name", "^" + name + "$")
            return ids.split()[0] if ids else None
        return wait_for(search, timeout)

    def stop(self):
        subprocess.run(["wineserver", "--kill"], env=self.env, timeout=60)
        for proc in reversed(self.procs):
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(self.root, ignore_errors=True)
