"""The Debian package: its metadata and files, the desktop integration it ships, and a real
install, run and removal with apt on this machine."""
import configparser
import hashlib
import os
import pathlib
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

from conftest import built

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
from harness import DEADLINE, XServer, wait_for  # noqa: E402

DEB_NAME = "veltarin_0.1.4_amd64.deb"
IDENTIFIER = "ru.veltarin.desktop"
ICON_SIZES = {"32x32": 32, "128x128": 128, "256x256": 256}
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
APT_LOCK = ["-o", "DPkg::Lock::Timeout=600"]


@pytest.fixture(scope="module")
def deb(linux_build):
    return built(linux_build / "packages" / DEB_NAME)


@pytest.fixture(scope="module")
def tree(deb, tmp_path_factory):
    root = tmp_path_factory.mktemp("deb")
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    return root


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", str(deb), name], check=True,
                          capture_output=True, text=True).stdout.strip()


def desktop_entry(path):
    parser = configparser.RawConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG file"
    return struct.unpack(">II", data[16:24])


def test_control_fields(deb):
    assert deb.name == DEB_NAME
    assert field(deb, "Package") == "veltarin"
    assert field(deb, "Version") == "0.1.4"
    assert field(deb, "Architecture") == "amd64"
    assert field(deb, "Description").startswith("Вельтарин")


def test_files(tree):
    files = sorted(str(p.relative_to(tree)) for p in tree.rglob("*") if not p.is_dir())
    icons = [f"usr/share/icons/hicolor/{size}/apps/{IDENTIFIER}.png" for size in ICON_SIZES]
    assert files == sorted(["usr/bin/Veltarin",
                            f"usr/share/applications/{IDENTIFIER}.desktop",
                            f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml", *icons])
    assert os.access(tree / "usr/bin/Veltarin", os.X_OK)
    for size, pixels in ICON_SIZES.items():
        assert png_size(tree / f"usr/share/icons/hicolor/{size}/apps/{IDENTIFIER}.png") == (pixels, pixels)


def test_depends_names_the_package_of_every_linked_library(deb, tree):
    depends = {re.split(r"[\s(]", d.strip())[0] for d in field(deb, "Depends").split(",")}
    dump = subprocess.run(["objdump", "-p", str(tree / "usr/bin/Veltarin")], check=True,
                          capture_output=True, text=True).stdout
    needed = re.findall(r"^\s*NEEDED\s+(\S+)$", dump, re.M)
    assert "libwebkit2gtk-4.1.so.0" in needed and "libgtk-3.so.0" in needed
    for soname in needed:
        owners = subprocess.run(["dpkg", "-S", f"*/{soname}"], capture_output=True, text=True).stdout
        packages = {line.split(":")[0] for line in owners.splitlines()}
        assert packages & depends, f"{soname} (from {sorted(packages)}) missing in Depends {sorted(depends)}"
    assert not any(d.endswith("-dev") for d in depends)
    # The engine's page-process sandbox runs these two programs; no library link names them.
    assert {"bubblewrap", "xdg-dbus-proxy"} <= depends


def test_recommends_what_real_pages_need(deb):
    recommends = {re.split(r"[\s(]", r.strip())[0] for r in field(deb, "Recommends").split(",")}
    assert recommends == {"hunspell-ru", "hunspell-en-us", "gstreamer1.0-libav", "fonts-noto-color-emoji"}
    for package in recommends:  # each one a package Debian 12 has
        shown = subprocess.run(["apt-cache", "show", package], capture_output=True, text=True)
        assert shown.returncode == 0 and f"Package: {package}" in shown.stdout, f"{package} is not known to apt"


def test_desktop_entry(tree):
    path = tree / f"usr/share/applications/{IDENTIFIER}.desktop"
    result = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True)
    assert result.returncode == 0 and "error" not in result.stdout.lower(), result.stdout
    entry = desktop_entry(path)
    assert entry["Type"] == "Application"
    assert entry["Name"] == "Вельтарин"
    assert entry["Exec"] == "Veltarin"
    assert (tree / "usr/bin" / entry["Exec"]).is_file()
    assert entry["Icon"] == IDENTIFIER
    assert "Network" in entry["Categories"].split(";")
    assert entry["StartupWMClass"] == "Veltarin"


def test_metainfo(deb, tree):
    path = tree / f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml"
    result = subprocess.run(["appstreamcli", "validate", "--no-net", str(path)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    root = ET.parse(path).getroot()
    assert root.get("type") == "desktop-application"
    assert root.findtext("id") == IDENTIFIER
    assert root.findtext("name") == "Вельтарин"
    launchable = root.find("launchable")
    assert launchable.get("type") == "desktop-id"
    assert (tree / "usr/share/applications" / launchable.text).is_file()
    assert root.find("provides/binary").text == "Veltarin"
    assert root.find("content_rating").get("type") == "oars-1.1"
    assert [r.get("version") for r in root.find("releases")][0] == field(deb, "Version")


def snapshot(folder):
    """Every file under `folder` with a digest of its content."""
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file() and not p.is_symlink()}


def apt(*args):
    subprocess.run(["apt-get", *APT_LOCK, "-y", "-q", *args], env=APT_ENV, check=True,
                   stdout=subprocess.DEVNULL)


def installed_version():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", "veltarin"],
                            capture_output=True, text=True)
    return result.stdout.split()[-1] if "install ok installed" in result.stdout else None


@pytest.fixture
def apt_install(deb):
    if os.geteuid() != 0:
        pytest.skip("installing with apt needs root (CI runs the tests as root)")
    apt("install", "--no-install-recommends", str(deb.resolve()))
    yield
    if installed_version():
        apt("remove", "--purge", "veltarin")


def test_installs_runs_and_is_removed_without_touching_the_profile(apt_install, tree, tmp_path):
    assert installed_version() == "0.1.4"
    entry = desktop_entry(pathlib.Path("/usr/share/applications") / f"{IDENTIFIER}.desktop")
    # The installed product points at the real service, which is out of reach here; its
    # window must come up all the same.
    home = tmp_path / "home"
    profile = home / ".local/share" / IDENTIFIER
    profile.mkdir(parents=True)
    (profile / "cookies-of-the-user").write_text("kept")
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    xserver = XServer()
    try:
        env.update(HOME=str(home), DISPLAY=xserver.name)
        proc = subprocess.Popen(["/usr/bin/Veltarin"], env=env, cwd=home,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for(lambda: xserver.windows_of(proc.pid), what="the window")[0]
            assert xserver.title(window) == "Вельтарин"
            # The desktop groups the window with its launcher by this class.
            assert window.get_wm_class()[1] == entry["StartupWMClass"]
            xserver.close(window)
            assert proc.wait(timeout=DEADLINE) == 0
        finally:
            if proc.poll() is None:
                proc.kill()
    finally:
        xserver.stop()

    before = snapshot(home)
    assert "cookies-of-the-user" in "".join(before)
    apt("remove", "veltarin")
    assert installed_version() is None
    assert not pathlib.Path("/usr/bin/Veltarin").exists()
    # Nothing is left to purge unless a maintainer script kept something; purge all the same.
    subprocess.run(["dpkg", "--purge", "veltarin"], check=True, stdout=subprocess.DEVNULL)
    assert snapshot(home) == before
