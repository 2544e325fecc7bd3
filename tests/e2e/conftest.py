import sys
from pathlib import Path

import pytest

# The X display and the waits every suite shares.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

from harness import Service, Shell, XServer  # noqa: E402


@pytest.fixture(scope="session")
def xserver():
    x = XServer()
    yield x
    x.stop()


@pytest.fixture(scope="session")
def _service_instance():
    s = Service()
    yield s
    s.stop()


@pytest.fixture
def service(_service_instance):
    _service_instance.reset()
    yield _service_instance
    _service_instance.reset()


@pytest.fixture
def launch(xserver, tmp_path):
    """Starts a shell executable by name; every shell still running at the end is killed."""
    started = []

    def _launch(name="Veltarin-e2e", home=None, env=None, wrapper=()):
        shell = Shell(xserver, name, home or tmp_path / "home", env, wrapper)
        started.append(shell)
        return shell

    yield _launch
    for s in started:
        s.kill()
