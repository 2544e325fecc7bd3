import os
import pathlib
import re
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
def service_url(exe):
    """The address the executable was built to open."""
    cache = (exe.parents[1] / "CMakeCache.txt").read_text(encoding="utf-8")
    return re.search(r"^SERVICE_URL:STRING=(.*)$", cache, re.M).group(1)


@pytest.fixture(scope="session")
def wine():
    from wine_env import WineSession
    session = WineSession()
    try:
        yield session.start()
    finally:
        session.stop()


class DefaultBrowser:
    """A Linux default browser, set the way a user sets one for xdg-open: a desktop entry
    chosen in a private mimeapps.list. It records each address it gets in `opened`. It
    takes ftp too, which Wine hands to the browser like https, so a leak would show."""

    def __init__(self, folder):
        self.opened = folder / "opened.txt"
        browser = folder / "browser"
        browser.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{self.opened}'\n")
        browser.chmod(0o755)
        applications = folder / "data" / "applications"
        applications.mkdir(parents=True)
        (applications / "recording-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recording browser\n"
            f"Exec={browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/ftp;\n")
        (folder / "config").mkdir()
        (folder / "config" / "mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
            "x-scheme-handler/https=recording-browser.desktop\nx-scheme-handler/ftp=recording-browser.desktop\n")
        # No desktop session and no BROWSER: xdg-open's own lookup decides.
        self.env = {"XDG_CONFIG_HOME": str(folder / "config"), "XDG_DATA_HOME": str(folder / "data"),
                    "BROWSER": None, "XDG_CURRENT_DESKTOP": None, "DESKTOP_SESSION": None,
                    "KDE_FULL_SESSION": None, "GNOME_DESKTOP_SESSION_ID": None}


@pytest.fixture
def default_browser(tmp_path):
    return DefaultBrowser(tmp_path)
