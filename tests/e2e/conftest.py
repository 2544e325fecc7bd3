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


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failed test shows what each shell it started wrote to stderr: often the reason."""
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed:
        for i, shell in enumerate(getattr(item, "veltarin_shells", [])):
            code = shell.proc.poll()
            state = "running" if code is None else f"exited with {code}"
            report.sections.append((f"shell {i} ({state}) stderr", shell.stderr_so_far()[-8000:] or "(nothing)"))


@pytest.fixture
def launch(xserver, tmp_path, request):
    """Starts a shell executable by name; every shell still running at the end is killed."""
    started = []
    request.node.veltarin_shells = started

    def _launch(name="Veltarin-e2e", home=None, env=None, wrapper=(), cwd=None):
        shell = Shell(xserver, name, home or tmp_path / "home", env, wrapper, cwd)
        started.append(shell)
        return shell

    yield _launch
    for s in started:
        s.kill()
