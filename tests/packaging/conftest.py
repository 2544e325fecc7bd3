import os
import pathlib
import sys

import pytest

# The X display and the waits every suite shares.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))


def pytest_addoption(parser):
    parser.addoption("--linux-build", default=os.environ.get("VELTARIN_LINUX_BUILD"),
                     help="build tree of the linux preset, with packages/ made by cpack")
    parser.addoption("--windows-build", default=os.environ.get("VELTARIN_WINDOWS_BUILD"),
                     help="build tree of the windows preset, with the installers and the ZIP")


def _tree(request, option):
    path = request.config.getoption(option)
    if not path:
        pytest.fail(f"no build tree given: pass {option}")
    return pathlib.Path(path)


@pytest.fixture(scope="session")
def linux_build(request):
    return _tree(request, "--linux-build")


@pytest.fixture(scope="session")
def windows_build(request):
    return _tree(request, "--windows-build")


def built(path):
    assert path.is_file(), f"{path} is not built"
    return path
