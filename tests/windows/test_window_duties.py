"""What WebView2 leaves to its host window, under Wine against the fake runtime:
the view hears of window moves."""
import time

import pytest

from fake_runtime import Running, fake_runtime  # noqa: F401 (fixture)
from wine_env import wait_for


@pytest.fixture
def start(wine, exe, fake_runtime, tmp_path):
    started = []

    def run(cues=(), **options):
        program = Running(wine, exe, tmp_path, cues, runtime_folder=fake_runtime, **options)
        started.append(program)
        return program
    yield run
    for program in started:
        program.kill()


def main_window(wine):
    """X id of the main window. Found by its class: with no such locale installed, Wine
    writes the Cyrillic title into WM_NAME as question marks."""
    def search():
        ids = wine.x("xdotool", "search", "--onlyvisible", "--classname", "veltarin.exe")
        return ids.split()[0] if ids else None
    window = wait_for(search, 60)
    assert window, "the main window did not appear"
    return window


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
        assert wait_for(lambda: len(program.logged("parent_moved")) > count, 60), "the view was not told"
        return settled(lambda: client_position(wine, window))

    x1, y1 = move(100, 120)
    told1 = settled(told)
    x2, y2 = move(400, 250)
    # The view is told the window's new place: it moved as far as the window did on screen.
    expected = (told1[0] + x2 - x1, told1[1] + y2 - y1)
    assert wait_for(lambda: told() == expected, 30), (told(), expected)
    assert close(wine, program) == 0, program.stderr()
