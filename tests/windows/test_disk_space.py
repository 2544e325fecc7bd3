"""A nearly full disk under the profile, under Wine against the fake WebView2 runtime: the window
says so in a bar above the view, and the bar goes once space is freed and the person comes back."""
import os
import subprocess

import pytest
from Xlib import X

from desktop import wait_for
from fake_runtime import fake_runtime, start  # noqa: F401 (fixture)
from test_failures import controls, window_controls  # noqa: F401 (fixture)
from test_window_duties import close, main_window
from wine_env import WINE_DEADLINE

NOTICE = "Мало места на диске: изменения могут не сохраниться."


@pytest.fixture
def small_profile_disk(wine):
    """The profile folder as a 4 MiB file system. The Wine server opens the program's files itself,
    so it must see the mount too: run.sh runs the checks, and with them the server, in a mount
    namespace of their own, where the mount ends with the run."""
    if os.readlink("/proc/self/ns/mnt") == os.readlink(f"/proc/{os.getppid()}/ns/mnt"):
        pytest.fail("this check mounts a file system: run it through tests/windows/run.sh, which gives "
                    "the checks a mount namespace of their own")
    users = wine.root / "prefix" / "drive_c" / "users"
    user = next(p.name for p in users.iterdir() if p.name != "Public")
    folder = users / user / "AppData" / "Local" / "ru.veltarin.desktop"
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "veltarin-small-disk", str(folder)], check=True)
    try:
        yield folder
    finally:
        subprocess.run(["umount", "--lazy", str(folder)], check=True)


def fill(folder, leave):
    """Fills the file system of `folder` up to `leave` bytes short of full."""
    space = os.statvfs(folder)
    with open(folder / "filler", "wb") as filler:
        filler.write(b"\0" * (space.f_bavail * space.f_frsize - leave))


def last_bounds(program):
    """The view's last rectangle in the window's client area: left, top, right, bottom."""
    return tuple(int(v) for v in program.logged("bounds")[-1].split())


def test_a_nearly_full_disk_shows_a_bar_until_space_is_freed(wine, start, window_controls, small_profile_disk):
    fill(small_profile_disk, 256 * 1024)  # under the 1 MiB the engine's databases need to commit
    program = start(locale="ru_RU.UTF-8")
    window = main_window(wine)

    def bar():
        shown = controls(wine, window_controls)
        strip = [c for c in shown if c.kind == "veltarinstrip" and c.text == "notice"]
        return strip[0] if strip and ("static", NOTICE) in [(c.kind, c.text) for c in shown] else None
    strip = wait_for(bar, WINE_DEADLINE, interval=0.5, what="the low disk space bar")
    # The bar takes its room from the view, which keeps the rest of the window.
    wait_for(lambda: last_bounds(program)[1] == strip.height, WINE_DEADLINE,
             what=f"the view to start under the bar, not at {last_bounds(program)}")
    full_height = last_bounds(program)[3]

    (small_profile_disk / "filler").unlink()
    # A person who freed space comes back to the window: it looks again at once. The watch would
    # look by itself a minute after its last look; the ceilings here stay under that.
    other = wine.display.d.screen().root.create_window(0, 0, 120, 80, 0, X.CopyFromParent, X.InputOutput,
                                                        X.CopyFromParent)
    other.set_wm_name("elsewhere")
    other.map()
    wine.display.d.flush()
    try:
        wait_for(lambda: wine.x("xdotool", "getactivewindow") == str(other.id), 20,
                 what="another window to take the focus")
        wine.x("xdotool", "windowactivate", "--sync", window)
        wait_for(lambda: not bar(), 30, interval=0.5, what="the bar to go")
    finally:
        other.destroy()
        wine.display.d.flush()
    wait_for(lambda: last_bounds(program)[1] == 0, 30, what="the view to fill the window again")
    assert last_bounds(program)[3] == full_height
    assert close(wine, program) == 0, program.stderr()
