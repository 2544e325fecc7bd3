"""The profile under pressure: a nearly full disk is told in the window, the profile folder is kept
private, and a profile folder that cannot be used is named for what is wrong with it."""

import os
import stat
import subprocess
import urllib.parse
from pathlib import Path

import pytest
from Xlib import X

from harness import wait_for

PROFILE = "ru.veltarin.desktop"
GREEN = (0, 128, 0)

FIRST_RUN = """<!doctype html><html><body><script>
localStorage.setItem('kept', 'yes');
setTimeout(async () => {   // web storage is committed about every half second
  await fetch('/login');   // answers with a persistent cookie
  await fetch('/stored');
}, 1500);
</script></body></html>"""

# Reports the view's height whenever it changes: a bar above the view takes its room.
SIZE_PAGE = """<!doctype html><html><body style="margin:0;background:rgb(0,128,0)"><script>
const report = () => fetch('/size?h=' + innerHeight + '&kept=' + localStorage.getItem('kept'));
onload = report;
addEventListener('resize', report);
</script></body></html>"""

# Inside a mount namespace of the shell's own: a small tmpfs as its data folder, holding a copy of
# the earlier profile, filled up to 256 KiB short of full.
NEARLY_FULL = """mount -t tmpfs -o size=32m tmpfs "$2" && cp -a "$1/." "$2/" &&
free=$(( $(stat -f -c %a "$2") * $(stat -f -c %S "$2") )) &&
head -c $(( free - 262144 )) /dev/zero > "$2/filler" && exec "$3"
"""


def query(hit):
    return urllib.parse.parse_qs(urllib.parse.urlsplit(hit["path"]).query)


def xdotool(xserver, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=xserver.name), check=True, timeout=20)


def pixel(xserver, x, y):
    raw = xserver.d.screen().root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
    return raw[2], raw[1], raw[0]


def active_window(xserver):
    v = xserver.prop(xserver.d.screen().root, "_NET_ACTIVE_WINDOW")
    return v[0] if v is not None and len(v) else None


def private_mounts():
    """A mount namespace of the shell's own; without root, inside a user namespace where it is root."""
    return ("unshare", "--mount") if os.geteuid() == 0 else ("unshare", "--map-root-user", "--mount")


def view_heights(service):
    return [int(query(h)["h"][0]) for h in service.hits("/size")]


def test_a_nearly_full_disk_shows_a_notice_until_space_is_freed(xserver, service, launch, tmp_path):
    home = tmp_path / "home"
    service.route("/", FIRST_RUN)
    service.route("/login", "ok", "text/plain", headers={"Set-Cookie": "session=s3cr3t; Max-Age=86400; Path=/"})
    service.route("/stored", "ok", "text/plain")
    first = launch(home=home)
    first.window()
    service.wait_hit("/stored")
    xserver.close(first.window())
    assert first.wait(20) == 0

    service.reset()
    service.route("/", SIZE_PAGE)
    service.route("/size", "ok", "text/plain")
    small = tmp_path / "small"
    small.mkdir()
    shell = launch(home=home, env={"XDG_DATA_HOME": str(small), "LANG": "ru_RU.UTF-8"},
                   wrapper=(*private_mounts(), "sh", "-c", NEARLY_FULL, "sh", str(home / "data"), str(small)))
    win = shell.window()
    inside = f"/proc/{shell.pid}/root{small}"  # the shell's tmpfs, seen from here

    def client():
        return xserver.client_geometry(win)

    # The notice takes room above the view, in the window's top left corner.
    wait_for(lambda: view_heights(service) and view_heights(service)[-1] < client()[3] - 10, 30,
             what="the view to make room for a notice")
    x, y, _, _ = client()
    assert pixel(xserver, x + 5, y + 5) != GREEN
    # The earlier profile is all there: storage and the sign-in cookie.
    first_report = service.hits("/size")[0]
    assert query(first_report)["kept"] == ["yes"]
    assert "session=s3cr3t" in service.hits("/")[0]["headers"].get("Cookie", "")

    os.remove(f"{inside}/filler")
    # A person who freed space comes back to the window: the window looks again at once.
    thief = xserver.d.screen().root.create_window(0, 0, 120, 80, 0, X.CopyFromParent, X.InputOutput,
                                                  X.CopyFromParent)
    thief.set_wm_name("elsewhere")
    thief.map()
    xserver.d.flush()
    try:
        wait_for(lambda: active_window(xserver) == thief.id, 20, what="another window to take the focus")
        xdotool(xserver, "windowactivate", "--sync", str(win.id))
        wait_for(lambda: view_heights(service)[-1] == client()[3], 30, what="the view to fill the window again")
    finally:
        thief.destroy()
        xserver.d.flush()
    x, y, _, _ = client()
    wait_for(lambda: pixel(xserver, x + 5, y + 5) == GREEN, 10, what="the page at the top of the window")

    assert shell.proc.poll() is None  # still running
    assert b"s3cr3t" in open(f"{inside}/{PROFILE}/cookies.sqlite", "rb").read()
    xserver.close(win)
    assert shell.wait(20) == 0


# Reads the stored value, then stores the next one and reports once the engine has had time to
# commit it (about every half second).
STORAGE_PAGE = """<!doctype html><html><body><script>
const before = localStorage.getItem('kept');
try { localStorage.setItem('kept', '%s'); } catch (e) {}
fetch('/read?kept=' + before);
setTimeout(() => fetch('/written'), 1500);
</script></body></html>"""


def test_stored_values_outlive_starts_on_a_full_disk(xserver, service, launch, tmp_path):
    home = tmp_path / "home"
    data = tmp_path / "data"
    data.mkdir()
    # A small file system of its own in this file's mount namespace, filled to the last byte.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "profile-disk", str(data)], check=True)
    env = {"XDG_DATA_HOME": str(data)}

    def run(next_value, full):
        """One run of the shell on the page, storing `next_value`; returns what it read first."""
        service.reset()
        service.route("/", STORAGE_PAGE % next_value)
        service.route("/read", "ok", "text/plain")
        service.route("/written", "ok", "text/plain")
        if full:
            subprocess.run(f'cat /dev/zero > "{data}/filler"', shell=True)  # ends at "no space left"
            assert os.statvfs(data).f_bavail == 0
        shell = launch(home=home, env=env)
        win = shell.window()
        read = query(service.wait_hit("/read")[0])["kept"][0]
        service.wait_hit("/written")
        xserver.close(win)
        assert shell.wait(30) == 0
        if full:
            os.remove(data / "filler")
        return read

    try:
        run("v0", full=False)
        outcomes = []
        for cycle in range(1, 11):
            run(f"lost{cycle}", full=True)  # nothing can be stored now
            outcomes.append(run(f"v{cycle}", full=False) == f"v{cycle - 1}")
        assert outcomes == [True] * 10, outcomes
    finally:
        subprocess.run(["umount", "-l", str(data)], check=True)


def test_a_link_to_a_folder_open_to_others_is_made_private(xserver, launch, tmp_path):
    home = tmp_path / "home"
    (home / "data").mkdir(parents=True)
    target = tmp_path / "elsewhere"
    target.mkdir()
    target.chmod(0o755)
    (home / "data" / PROFILE).symlink_to(target)

    shell = launch(home=home)
    xserver.close(shell.window())
    assert shell.wait(20) == 0
    assert stat.S_IMODE(target.stat().st_mode) == 0o700
    lines = [line for line in shell.output()[1].splitlines() if str(target) in line]
    assert lines == [f"the browser profile folder `{target}` was open to other users (mode 0755); "
                     "made it private (0700)"], shell.output()[1]


def another_users_folder(tmp_path):
    if os.geteuid() != 0:  # only root can hand a folder over; root's own folders are another user's then
        return Path("/usr/share"), "the browser profile folder `/usr/share` belongs to another user (uid 0)"
    folder = tmp_path / "theirs"
    folder.mkdir()
    folder.chmod(0o755)
    os.chown(folder, 65534, 65534)
    return folder, f"the browser profile folder `{folder}` belongs to another user (uid 65534)"


def missing_place(tmp_path):
    folder = tmp_path / "unmounted" / "profile"
    return folder, f"the profile folder's link points to a missing place: {folder}"


@pytest.mark.parametrize("case", [another_users_folder, missing_place], ids=["another user's", "dangling"])
def test_a_profile_link_that_cannot_be_used_fails_start_up_naming_why(launch, tmp_path, case):
    home = tmp_path / "home"
    (home / "data").mkdir(parents=True)
    target, message = case(tmp_path)
    (home / "data" / PROFILE).symlink_to(target)
    before = (target.stat().st_mode, target.stat().st_uid) if target.exists() else None

    shell = launch(home=home)
    shell.dismiss_failure_dialog()
    assert shell.wait(30) == 101
    err = shell.output()[1]
    assert f"Failed to setup app: error encountered during setup hook: {message}" in err, err
    assert ((target.stat().st_mode, target.stat().st_uid) if target.exists() else None) == before
