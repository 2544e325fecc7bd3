import os
import pathlib
import sys

import pytest

# The X display and the waits every suite shares.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))


def pytest_addoption(parser):
    parser.addoption("--exe", default=os.environ.get("VELTARIN_EXE"),
                     help="the cross-built Veltarin.exe to check")


@pytest.fixture(scope="session")
def exe(request):
    path = request.config.getoption("--exe")
    if not path:
        pytest.fail("no executable given: pass --exe or set VELTARIN_EXE")
    path = pathlib.Path(path)
    assert path.is_file(), f"{path} does not exist"
    return path


@pytest.fixture(scope="session")
def wine():
    from wine_env import WineSession
    session = WineSession()
    try:
        yield session.start()
    finally:
        session.stop()
