"""What a page's process can reach and what the environment can open: the engine's sandbox walls the
page process off from the user's files where the system lets it start, the person is told where it
does not, and the engine's inspector variables open nothing."""

import os
import shutil
import socket
import sys
import tempfile
from pathlib import Path

import pytest

from harness import BUILD_DIR, descendants, wait_for
from test_downloads import Probe

PAGE = "<!doctype html><html><body><script>fetch('/loaded');</script></body></html>"
NOTICE_RU = "Страницы работают без изоляции: система не позволяет Вельтарину закрыть им доступ к вашим файлам."
NO_USERNS = str(Path(__file__).with_name("no_user_namespaces.py"))
USER = 1000


def page_processes(shell):
    """The engine's page processes under the shell (bubblewrap's own processes aside)."""
    out = []
    for pid in descendants(shell.pid):
        try:
            if Path(f"/proc/{pid}/comm").read_text().strip() == "WebKitWebProces":
                out.append(pid)
        except OSError:
            pass
    return out


def namespace(pid, kind):
    return os.readlink(f"/proc/{pid}/ns/{kind}")


def plant_key(home):
    ssh = home / ".ssh"
    ssh.mkdir(parents=True)
    key = ssh / "id_ed25519"
    key.write_text("-----BEGIN OPENSSH PRIVATE KEY-----\n")
    return key


def test_the_page_process_cannot_see_the_users_home(service, launch, tmp_path):
    home = tmp_path / "home"
    key = plant_key(home)
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(home=home)
    shell.window()
    service.wait_hit("/loaded")
    pages = wait_for(lambda: page_processes(shell), what="the page process")
    for pid in pages:
        for kind in ("mnt", "pid", "net"):
            assert namespace(pid, kind) != namespace(shell.pid, kind), kind
        # The file system as the page process sees it, through its own root: of the home only what
        # the engine binds for it (the cache folder, the profile's media keys), no key, no cookies.
        inside = Path(f"/proc/{pid}/root{home}")
        assert not (inside / ".ssh").exists()
        assert set(os.listdir(inside)) <= {"data", "cache"}
        assert not (inside / "data" / "ru.veltarin.desktop" / "cookies.sqlite").exists()
    assert key.exists()
    assert (home / "data" / "ru.veltarin.desktop" / "cookies.sqlite").exists()
    assert "without the engine's sandbox" not in shell.stderr_so_far()


@pytest.fixture
def user_home():
    """A home for an ordinary user, on a path that user can reach."""
    base = Path(tempfile.mkdtemp(prefix="veltarin-user-"))
    base.chmod(0o755)
    home = base / "home"
    home.mkdir()
    yield home
    shutil.rmtree(base, ignore_errors=True)


def test_without_user_namespaces_pages_run_and_the_person_is_told(service, launch, tmp_path, user_home):
    with open("/proc/self/uid_map") as f:
        if os.geteuid() != 0 or not any(int(line.split()[2]) > USER for line in f):
            pytest.skip("needs root with the ordinary users' ids mapped")
    probe = Probe(user_home / "widgets.json")
    for sub in ("data", "cache", "config"):
        (user_home / sub).mkdir()
    for path in (user_home, *user_home.iterdir()):
        os.chown(path, USER, USER)
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(home=user_home, wrapper=(sys.executable, NO_USERNS, str(USER)),
                   env={"LANG": "ru_RU.UTF-8", "GTK_MODULES": str(BUILD_DIR / "tests" / "e2e" / "libwidget_probe.so"),
                        "VELTARIN_WIDGET_PROBE": str(probe.path)})
    shell.window()
    # The page loads, once: no page process that dies as it starts and is started again.
    service.wait_hit("/loaded")
    bar = probe.wait_question(NOTICE_RU)
    assert list(bar["buttons"]) == ["Понятно"]
    pages = page_processes(shell)
    assert pages and all(namespace(pid, "mnt") == namespace(shell.pid, "mnt") for pid in pages)
    assert len(service.hits("/loaded")) == 1
    said = [line for line in shell.stderr_so_far().splitlines() if "without the engine's sandbox" in line]
    assert len(said) == 1 and "namespace" in said[0], shell.stderr_so_far()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_the_inspector_variables_open_no_port(service, launch):
    ports = {"WEBKIT_INSPECTOR_HTTP_SERVER": free_port(), "WEBKIT_INSPECTOR_SERVER": free_port()}
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    shell = launch(env={name: f"127.0.0.1:{port}" for name, port in ports.items()})
    shell.window()
    service.wait_hit("/loaded")  # the engine opens its inspector as it starts, before any page
    for name, port in ports.items():
        with pytest.raises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
