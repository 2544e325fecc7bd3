"""What WebView2 leaves to its host window, under Wine against the fake runtime:
the view hears of window moves, the window keeps answering while the default
browser is slow to start, and a lost browser process is replaced."""
import subprocess
import time

import pytest

from fake_runtime import fake_runtime, local_app_data, path_from_env, start, windows_path  # noqa: F401 (fixture)
from desktop import wait_for
from wine_env import WINE_DEADLINE


def main_window(wine):
    """X id of the main window. Found by its class: with no such locale installed, Wine
    writes the Cyrillic title into WM_NAME as question marks."""
    def search():
        ids = wine.x("xdotool", "search", "--onlyvisible", "--classname", "veltarin.exe")
        return ids.split()[0] if ids else None
    return wait_for(search, WINE_DEADLINE, interval=0.2, what="the main window")


def close(wine, program):
    """Closes the window as a user does and returns the exit code."""
    wine.x("wmctrl", "-i", "-c", main_window(wine))
    return program.wait()


def client_position(wine, window):
    info = dict(line.strip().split(":", 1) for line in wine.x("xwininfo", "-id", window).splitlines()
                if line.strip().startswith("Absolute upper-left"))
    return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])


def settled(read):
    """What `read` returns once two reads a moment apart agree."""
    last = None
    for _ in range(40):
        now = read()
        if now == last:
            return now
        last = now
        time.sleep(0.25)
    return last


def test_the_view_hears_where_the_window_moved(wine, start):
    program = start()
    window = main_window(wine)

    def told():
        moves = program.logged("parent_moved")
        return tuple(int(v) for v in moves[-1].split()) if moves else None

    def move(x, y):
        """Moves the window as the window manager does; returns its client area's place on X."""
        count = len(program.logged("parent_moved"))
        wine.x("xdotool", "windowmove", "--sync", window, str(x), str(y))
        wait_for(lambda: len(program.logged("parent_moved")) > count, WINE_DEADLINE, what="the view to hear of the move")
        return settled(lambda: client_position(wine, window))

    x1, y1 = move(100, 120)
    told1 = settled(told)
    x2, y2 = move(400, 250)
    # The view is told the window's new place: it moved as far as the window did on screen.
    expected = (told1[0] + x2 - x1, told1[1] + y2 - y1)
    wait_for(lambda: told() == expected, WINE_DEADLINE, what=f"the view to be told {expected}, not {told()}")
    assert close(wine, program) == 0, program.stderr()


WINDOW_CLASS = "VeltarinWindow"  # the record names no class of its own


@pytest.fixture(scope="session")
def message_probe():
    return path_from_env("VELTARIN_MESSAGE_PROBE")


def probe(wine, message_probe, timeout_ms):
    """How the main window's thread answers a sent and a posted message within `timeout_ms`."""
    result = subprocess.run(["wine", str(message_probe), WINDOW_CLASS, str(timeout_ms)],
                            env=wine.env, capture_output=True, text=True,
                            timeout=timeout_ms / 1000 + 60)
    return result.stdout.splitlines()


class DdeBrowser:
    """fake_browser.exe registered for https in the prefix the classic way, with `ddeexec`:
    the shell starts it and waits until it is ready for input before it hands it the
    address. After hold(), it does not get ready until release(). Wine's class root is
    the machine's, so the registration goes there and the prefix's own comes back after."""

    KEY = "HKEY_LOCAL_MACHINE\\Software\\Classes\\https"

    def __init__(self, wine, program, folder):
        self.wine, self.folder = wine, folder
        folder.mkdir()
        self.started = folder / "started"
        self.opened = folder / "opened.txt"
        self._saved = folder / "saved.reg"
        self._regedit("/E", windows_path(self._saved), self.KEY)
        command = f'"{windows_path(program)}" "{windows_path(folder)}"'.replace("\\", "\\\\").replace('"', '\\"')
        (folder / "browser.reg").write_text(
            "REGEDIT4\n\n"
            f"[{self.KEY}\\shell\\open\\command]\n@=\"{command}\"\n\n"
            f"[{self.KEY}\\shell\\open\\ddeexec]\n@=\"%1\"\n\n"
            f"[{self.KEY}\\shell\\open\\ddeexec\\Application]\n@=\"FakeBrowser\"\n\n"
            f"[{self.KEY}\\shell\\open\\ddeexec\\Topic]\n@=\"WWW_OpenURL\"\n")
        self._regedit("/S", windows_path(folder / "browser.reg"))

    def _regedit(self, *args):
        subprocess.run(["wine", "regedit", *args], env=self.wine.env, check=True, capture_output=True, timeout=120)

    def hold(self):
        (self.folder / "hold").touch()

    def release(self):
        (self.folder / "release").touch()

    def remove(self):
        self.release()
        subprocess.run(["wine", "reg", "delete", self.KEY, "/f"], env=self.wine.env, capture_output=True,
                       timeout=120)
        self._regedit("/S", windows_path(self._saved))


@pytest.fixture
def dde_browser(wine, tmp_path):
    browser = DdeBrowser(wine, path_from_env("VELTARIN_FAKE_BROWSER"), tmp_path / "browser")
    yield browser
    browser.remove()


def test_the_window_answers_while_the_default_browser_is_slow_to_start(wine, start, dde_browser, message_probe):
    dde_browser.hold()
    link = "https://example.com/slow"
    program = start([f"new-window {link}"])
    wait_for(dde_browser.started.exists, WINE_DEADLINE, what="the default browser to start")
    # The shell's call waits for the browser until it is released: the window's thread
    # must answer meanwhile, and the engine already has the handler's verdict.
    assert probe(wine, message_probe, 10000) == ["sent answered", "posted answered"]
    assert program.logged("new_window") == [f"{link} handled=1 new_window=0"]
    dde_browser.release()
    wait_for(dde_browser.opened.exists, WINE_DEADLINE, what="the address at the browser")
    assert dde_browser.opened.read_text().splitlines() == [link]
    assert close(wine, program) == 0, program.stderr()


def test_a_lost_browser_process_is_replaced_on_the_same_profile(wine, start, service_url):
    page = "https://app.example/deep/page?x=1#part"
    body = '{"cmd":"plugin:window|title","args":{}}'
    program = start([
        f"content-loading {page}",
        "process-failed browser-process-exited",
        # Heard by the new view, which stands for the address that was open: the bridge answers there.
        f"web-message {page} {{const KEY}}\\n1\\nhttps://app.example\\n{body}",
        "await-navigation",
        # Lost again within a minute: a third view shows the page and stays with it.
        "process-failed browser-process-exited",
    ])
    # The new view shows that the page stopped working, then loads the address by itself.
    wait_for(lambda: len(program.logged("navigate")) == 2, WINE_DEADLINE, what="the reload after the first loss")
    wait_for(lambda: len(program.logged("html_page")) == 2, WINE_DEADLINE,
             what="the page after the second loss")
    # No reload follows this time, well past the moment the first one came.
    time.sleep(2 * RELOAD_AFTER_CRASH + 1)
    assert program.logged("navigate") == [service_url, page]
    stopped = program.logged("html_page")
    assert all("The page stopped working" in html and page in html for html in stopped)

    # Each new environment is on the same folder with the same options; nothing more is asked
    # of a closed view.
    profile = local_app_data(wine) + "\\ru.veltarin.desktop"
    assert program.logged("user_data_folder") == [profile] * 3
    for name in ("AdditionalBrowserArguments", "Language", "TargetCompatibleBrowserVersion"):
        assert len(set(program.logged(f"option {name}"))) == 1, name
    assert program.logged("create_controller") == ["parent_is_window=1"] * 3
    assert program.logged("call_on_closed_view") == []
    scripts = program.logged("script")
    assert scripts[:len(scripts) // 3] * 3 == scripts
    assert program.logged("filter") == ["http://veltarin.localhost/* 0 kinds=0xFFFFFFFF"] * 3
    assert any("not allowed by ACL" in text for text in program.logged("post_web_message"))
    assert close(wine, program) == 0, program.stderr()
    # Each old controller is closed once its successor is ready, the last one with the window.
    assert program.logged("close") == ["content_window=1"] * 3


RELOAD_AFTER_CRASH = 2  # seconds the stopped page stands before the reload by itself
