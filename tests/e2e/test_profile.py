"""The browser profile and the engine's environment: persisted login, zoom, autoplay, user agent,
language and an unusable profile folder."""

import contextlib
import io
import math
import os
import signal
import sqlite3
import stat
import struct
import urllib.parse
import wave

import pytest

from harness import repeat_until, wait_for


PROFILE = "ru.veltarin.desktop"

# The engine commits web storage in batches about every half second, later on a busy machine (a
# kill before that loses it), while each cookie is written as it arrives. So storage is set first,
# the cookie only once the storage is on disk, and the first run may be killed right after the cookie.
FIRST_RUN = """<!doctype html><html><body><script>
localStorage.setItem('login', 'first-run');
(async () => {
  while ((await fetch('/go')).status !== 200) await new Promise((r) => setTimeout(r, 100));
  await fetch('/login');   // answers with a persistent cookie
  await fetch('/stored');
})();
</script></body></html>"""

SECOND_RUN = """<!doctype html><html><body><script>
fetch('/report?ls=' + encodeURIComponent(localStorage.getItem('login')));
</script></body></html>"""


def query(hit):
    return urllib.parse.parse_qs(urllib.parse.urlsplit(hit["path"]).query)


def committed_login(profile):
    """The page's stored login as the engine's database holds it once committed, or None."""
    for db in (profile / "localstorage").glob("*.localstorage"):
        try:
            with contextlib.closing(sqlite3.connect(f"file:{db}?mode=ro", uri=True)) as c:
                row = c.execute("SELECT value FROM ItemTable WHERE key = 'login'").fetchone()
        except sqlite3.Error:  # not created yet
            continue
        if row:
            return row[0].decode("utf-16-le")
    return None


def run_first(service, launch, home, end):
    service.route("/", FIRST_RUN)
    service.route("/login", "ok", "text/plain", headers={"Set-Cookie": "session=s3cr3t; Max-Age=86400; Path=/"})
    service.route("/stored", "ok", "text/plain")
    shell = launch(home=home)
    shell.window()
    wait_for(lambda: committed_login(home / "data" / PROFILE), what="web storage on disk")
    service.route("/go", "ok", "text/plain")
    service.wait_hit("/stored")
    end(shell)


def check_second(service, launch, home):
    service.reset()
    service.route("/", SECOND_RUN)
    service.route("/report", "ok", "text/plain")
    shell = launch(home=home)
    hit = service.wait_hit("/report")[0]
    assert query(hit)["ls"] == ["first-run"]
    root = [r for r in service.hits("/") if r["path"] == "/"][0]
    assert "session=s3cr3t" in root["headers"].get("Cookie", ""), root["headers"]
    shell.kill()


def close_window(shell):
    shell.x.close(shell.window())
    assert shell.wait() == 0


def sigkill_group(shell):
    os.killpg(shell.pid, signal.SIGKILL)  # the shell and all the engine's processes, no chance to flush
    shell.proc.wait(10)


@pytest.mark.parametrize("end", [close_window, sigkill_group], ids=["closed", "killed"])
def test_login_survives_a_restart(service, launch, tmp_path, end):
    home = tmp_path / "home"
    run_first(service, launch, home, end)

    profile = home / "data" / PROFILE
    assert profile.is_dir()
    assert stat.S_IMODE(profile.stat().st_mode) == 0o700
    assert (profile / "cookies.sqlite").is_file()
    assert any(profile.iterdir())
    assert (home / "cache" / PROFILE).is_dir()

    check_second(service, launch, home)


def tone_wav(seconds=0.5, rate=22050):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate)))
                               for i in range(int(seconds * rate))))
    return buf.getvalue()


def test_audible_media_plays_without_a_gesture(service, launch):
    service.route("/tone.wav", tone_wav(), "audio/wav")
    service.route("/played", "ok", "text/plain")
    service.route("/", """<!doctype html><html><body><script>
const a = new Audio('/tone.wav');
a.play().then(() => fetch('/played?result=ok&muted=' + a.muted),
              e => fetch('/played?result=' + encodeURIComponent(e.name + ': ' + e.message)));
</script></body></html>""")
    shell = launch()
    shell.window()
    q = query(service.wait_hit("/played")[0])
    assert q["result"] == ["ok"] and q["muted"] == ["false"], q


def test_page_sees_the_engines_user_agent_and_the_users_language(service, launch):
    service.route("/", """<!doctype html><html><body><script>
fetch('/ua?ua=' + encodeURIComponent(navigator.userAgent) + '&lang=' + navigator.language);
</script></body></html>""")
    service.route("/ua", "ok", "text/plain")
    shell = launch(env={"LANG": "ru_RU.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""})
    shell.window()
    hit = service.wait_hit("/ua")[0]
    q = query(hit)
    assert q["ua"][0] == hit["headers"]["User-Agent"]
    assert "AppleWebKit" in q["ua"][0]
    assert q["lang"] == ["ru-RU"]
    assert hit["headers"]["Accept-Language"].lower().startswith("ru-ru")


ZOOM_PAGE = """<!doctype html><html><body style="height:3000px"><script>
const report = (why) => fetch('/zoom?why=' + why + '&dpr=' + devicePixelRatio + '&w=' + innerWidth +
                              '&scale=' + (visualViewport ? visualViewport.scale : 1));
addEventListener('wheel', e => { if (e.ctrlKey) setTimeout(() => report('wheel'), 500); });
addEventListener('keydown', e => { if (e.ctrlKey && (e.key === '+' || e.key === '=')) setTimeout(() => report('key'), 500); });
addEventListener('keydown', e => { if (e.key === 'F12' || e.key === 'I') setTimeout(() => report('devtools'), 800); });
addEventListener('keydown', e => { if (e.key === 'Escape') setTimeout(() => report('last'), 800); });
onload = () => report('load');
</script></body></html>"""


def test_zoom_keys_and_devtools_keys_do_nothing(xserver, service, launch):
    service.route("/", ZOOM_PAGE)
    service.route("/zoom", "ok", "text/plain")
    shell = launch()
    win = shell.window()
    load = query(service.wait_hit("/zoom")[0])
    assert load["why"] == ["load"] and load["dpr"] == ["1"] and load["scale"] == ["1"], load
    width = load["w"]

    def reports():
        return [query(h) for h in service.hits("/zoom")]

    xserver.activate(win)
    # Each kind of input is made until the page reports it, so none was lost on the way: a busy
    # machine can drop input that reaches the view before it is ready for it. Escape comes last,
    # and its report is taken after any late zoom or docked inspector of the keys before it.
    inputs = {
        "wheel": ("mousemove", "--window", win.id, 300, 300,
                  "keydown", "ctrl", "click", 4, "click", 4, "click", 4, "keyup", "ctrl"),
        "key": ("key", "ctrl+plus", "ctrl+plus", "ctrl+equal"),
        "devtools": ("key", "F12", "ctrl+shift+i"),
        "last": ("key", "Escape"),
    }
    for why, args in inputs.items():
        try:
            repeat_until(lambda: xserver.xdotool(*args), lambda: why in {r["why"][0] for r in reports()},
                         what=f"the page's {why} report")
        except TimeoutError as e:
            raise AssertionError(f"{e}; it reported {reports()}")
    for r in reports():
        assert r["dpr"] == ["1"] and r["scale"] == ["1"] and r["w"] == width, r  # neither zoomed nor docked
    assert len(xserver.windows_of(shell.pid)) == 1  # no inspector window


def expect_profile_failure(shell, folder):
    shell.dismiss_failure_dialog()
    assert shell.wait() == 101
    _, err = shell.output()
    assert f"`{folder}`" in err, err
    assert "browser profile folder" in err, err


def test_a_file_in_the_profiles_place_fails_start_up(xserver, launch, tmp_path):
    home = tmp_path / "home"
    (home / "data").mkdir(parents=True)
    blocker = home / "data" / PROFILE
    blocker.write_text("not a folder")
    shell = launch(home=home)
    shell.dismiss_failure_dialog()
    assert shell.wait(30) == 101
    err = shell.output()[1]
    assert f"Failed to setup app: error encountered during setup hook: not a folder: {blocker}\n" in err, err
    assert blocker.read_text() == "not a folder"  # left as it was


def test_a_read_only_home_fails_start_up(launch, tmp_path):
    home = tmp_path / "home"
    data = home / "data"
    data.mkdir(parents=True)
    if os.geteuid() == 0:
        # Permissions do not stop root: the shell runs in a mount namespace of its own, with the
        # data folder mounted read-only there.
        script = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2"'
        shell = launch(home=home, wrapper=("unshare", "--mount", "sh", "-c", script, "sh", str(data)))
    else:
        data.chmod(0o555)
        shell = launch(home=home)
    try:
        expect_profile_failure(shell, data / PROFILE)
    finally:
        data.chmod(0o755)
    assert not (data / PROFILE).exists()


def test_profile_files_that_are_not_regular_files_are_set_aside(service, launch, tmp_path):
    home = tmp_path / "home"
    profile = home / "data" / PROFILE
    profile.mkdir(parents=True, mode=0o700)
    os.mkfifo(profile / "permissions.json", 0o600)  # opening it to read would wait for a writer
    target = tmp_path / "elsewhere" / "planted"
    target.parent.mkdir()
    (profile / "veltarin.lock").symlink_to(target)
    service.route("/", "<!doctype html><html><body><script>fetch('/loaded');</script></body></html>")
    service.route("/loaded", "ok", "text/plain")
    shell = launch(home=home)
    shell.window()
    service.wait_hit("/loaded")
    wait_for(lambda: "permissions.json" in shell.stderr_so_far(), what="the permissions file set aside")
    assert not target.exists()  # nothing made at the link's target
    for name in ("permissions.json", "veltarin.lock"):
        assert stat.S_ISREG((profile / name).lstat().st_mode), name
    lines = shell.stderr_so_far().splitlines()
    assert len([line for line in lines if "permissions.json" in line]) == 1, lines
    assert len([line for line in lines if "veltarin.lock" in line]) == 1, lines
