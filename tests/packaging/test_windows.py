"""The Windows packages: the portable ZIP, the installer's version information, and the
installer and uninstaller run silently in a private Wine prefix, including its check for
the WebView2 runtime, the download of the runtime's bootstrapper from a local server and
the check of the download's signature."""
import getpass
import http.server
import pathlib
import re
import socket
import subprocess
import sys
import threading
import zipfile

import pefile
import pytest

from conftest import built
from desktop import wait_for

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "windows"))
from wine_env import WINE_DEADLINE, WineSession  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
PRODUCT = "Вельтарин"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ru.veltarin.desktop"
CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
USER_RUNTIME = "HKCU\\Software\\" + CLIENT
MACHINE_RUNTIME = "HKLM\\SOFTWARE\\WOW6432Node\\" + CLIENT
TEST_KEY = r"HKCU\Software\VeltarinPackagingTest"
EXIT_RUNTIME_MISSING = 3


@pytest.fixture(scope="module")
def exe(windows_build):
    return built(windows_build / "src" / "Veltarin.exe")


@pytest.fixture(scope="module")
def setup_exe(windows_build):
    return built(windows_build / "packages" / "veltarin_0.1.4_x64-setup.exe")


@pytest.fixture(scope="module")
def loopback_setup_exe(windows_build):
    return built(windows_build / "packaging-tests" / "setup-loopback.exe")


@pytest.fixture(scope="module")
def checked_setup_exe(windows_build):
    return built(windows_build / "packaging-tests" / "setup-loopback-checked.exe")


@pytest.fixture(scope="module")
def port(windows_build):
    cache = (windows_build / "CMakeCache.txt").read_text()
    return int(re.search(r"^VELTARIN_PACKAGING_TEST_PORT:\w+=(\d+)$", cache, re.M).group(1))


def version_info(path):
    pe = pefile.PE(str(path))
    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    fixed = pe.VS_FIXEDFILEINFO[0]
    version = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)  # noqa: E731
    return (strings, version(fixed.FileVersionMS, fixed.FileVersionLS),
            version(fixed.ProductVersionMS, fixed.ProductVersionLS), pe.FILE_HEADER.Machine)


def test_portable_zip_holds_the_executable(windows_build, exe):
    archive = built(windows_build / "packages" / "veltarin_0.1.4_x64-portable.zip")
    with zipfile.ZipFile(archive) as z:
        assert z.namelist() == ["Veltarin.exe"]
        assert z.read("Veltarin.exe") == exe.read_bytes()


def test_installer_version_information_matches_the_executable(setup_exe, exe):
    strings, file_version, product_version, machine = version_info(setup_exe)
    exe_strings, exe_file_version, _, _ = version_info(exe)
    assert machine == 0x8664  # a 64-bit installer for a 64-bit program
    assert file_version == product_version == exe_file_version == (0, 1, 4, 0)
    for key in ("ProductName", "ProductVersion", "FileVersion", "CompanyName"):
        assert strings[key] == exe_strings[key], key
    assert strings["ProductName"] == PRODUCT and strings["ProductVersion"] == "0.1.4"


class Bootstrappers:
    """The local server the loopback installer downloads the bootstrapper from."""

    def __init__(self, port):
        self.response = (404, b"")
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                outer.requests.append(self.path)
                status, body = outer.response
                self.send_response(status)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture(scope="module")
def bootstrappers(port):
    b = Bootstrappers(port)
    yield b
    b.stop()


@pytest.fixture(scope="module")
def fake_bootstrapper(tmp_path_factory):
    """Builds the stand-in bootstrapper: one that installs, and one that fails with 5; and
    the one that installs signed with a self-made certificate of each organization in
    SIGNERS."""
    out = tmp_path_factory.mktemp("bootstrapper")
    built_files = {}
    for name, defines in (("ok", []), ("fails", ["-DEXIT_CODE=5"])):
        target = out / f"{name}.exe"
        subprocess.run(["x86_64-w64-mingw32-gcc", "-municode", "-mwindows", "-O2", *defines,
                        "-o", str(target), str(HERE / "fake_bootstrapper.c")], check=True)
        built_files[name] = target.read_bytes()
    for name, subject in SIGNERS.items():
        key, cert, signed = out / f"{name}.key", out / f"{name}.crt", out / f"{name}.exe"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", subject, "-keyout", str(key), "-out", str(cert)],
                       check=True, capture_output=True)
        subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key),
                        "-in", str(out / "ok.exe"), "-out", str(signed)], check=True, capture_output=True)
        built_files[name] = signed.read_bytes()
    return built_files


# Stand-ins signed by a certificate with this subject; the installer looks at the organization.
SIGNERS = {
    "signed-microsoft": "/O=Microsoft Corporation/CN=Microsoft Corporation",
    "signed-other": "/O=Contoso Ltd/CN=Microsoft Corporation",
}


class Prefix:
    """A Wine prefix of the tests' own, seen from both sides."""

    def __init__(self, session):
        self.session = session
        # Shortcuts would otherwise be mirrored into the (temporary) home's menus.
        session.env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
        self.drive = pathlib.Path(session.env["WINEPREFIX"]) / "drive_c"
        self.user = self.drive / "users" / getpass.getuser()
        self.local = self.user / "AppData/Local"
        self.install_dir = self.local / "Programs/Veltarin"
        self.shortcut = self.user / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs" / f"{PRODUCT}.lnk"
        self.profile = self.local / "ru.veltarin.desktop"
        # One server for the whole session: every `wine reg` would otherwise boot the prefix anew.
        subprocess.run(["wineserver", "--persistent"], env=session.env, check=True)

    def wine(self, *argv, timeout=180):
        # No pipes: the prefix's services inherit them and outlive the call.
        return subprocess.run(["wine", *argv], env=self.session.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=timeout).returncode

    def reg_add(self, key, name, value):
        assert self.wine("reg", "add", key, "/v", name, "/d", value, "/f", "/reg:64") == 0

    def reg_delete(self, key):
        self.wine("reg", "delete", key, "/f", "/reg:64")

    def reg_values(self, key):
        """The values of `key` (strings and DWORDs), or None when it does not exist."""
        out = pathlib.Path(self.session.root) / "export.reg"
        out.unlink(missing_ok=True)
        if self.wine("reg", "export", key, "Z:" + str(out).replace("/", "\\"), "/y", "/reg:64") != 0:
            return None
        values = {}
        for line in out.read_text(encoding="utf-16").splitlines():
            m = re.match(r'^"((?:[^"\\]|\\.)*)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))$', line)
            if m:
                unescape = lambda s: re.sub(r"\\(.)", r"\1", s)  # noqa: E731
                values[unescape(m[1])] = unescape(m[2]) if m[3] is None else int(m[3], 16)
        return values

    def install(self, setup, tmp_path):
        log = tmp_path / "install.log"
        code = self.wine(str(setup), "/S", "/LOG=Z:" + str(log).replace("/", "\\"))
        lines = log.read_text().splitlines() if log.exists() else []
        return code, lines

    def uninstall(self):
        """Runs the uninstaller as the system does and waits until it has removed the program."""
        # It copies itself to a temporary folder, starts the copy and returns at once.
        code = self.wine(str(self.install_dir / "uninstall.exe"), "/S")
        wait_for(lambda: not self.install_dir.exists(), WINE_DEADLINE, interval=0.2, what="the uninstaller to finish")
        return code


@pytest.fixture(scope="module")
def prefix():
    session = WineSession()
    try:
        yield Prefix(session.start())
    finally:
        session.stop()


@pytest.fixture
def clean_runtime(prefix):
    for key in (USER_RUNTIME, MACHINE_RUNTIME, TEST_KEY):
        prefix.reg_delete(key)


def test_silent_install_and_uninstall_keep_the_profile(prefix, setup_exe, exe, clean_runtime, tmp_path):
    prefix.reg_add(USER_RUNTIME, "pv", "120.0.2210.91")
    prefix.profile.mkdir(parents=True, exist_ok=True)
    (prefix.profile / "Local State").write_text("the user's browser profile")

    code, log = prefix.install(setup_exe, tmp_path)
    assert code == 0
    assert log == ["runtime: found 120.0.2210.91 (user)"]  # and no download
    assert (prefix.install_dir / "Veltarin.exe").read_bytes() == exe.read_bytes()
    assert (prefix.install_dir / "uninstall.exe").is_file()
    link = prefix.shortcut.read_bytes()
    target = r"Programs\Veltarin\Veltarin.exe"
    assert target.encode("utf-16-le") in link or target.encode() in link
    entry = prefix.reg_values(UNINSTALL_KEY)
    assert entry["DisplayName"] == PRODUCT
    assert entry["DisplayVersion"] == "0.1.4"
    assert entry["UninstallString"].endswith(r'Programs\Veltarin\uninstall.exe"')
    assert entry["InstallLocation"].endswith(r"AppData\Local\Programs\Veltarin")

    assert prefix.uninstall() == 0
    assert not prefix.install_dir.exists()
    assert not prefix.shortcut.exists()
    assert prefix.reg_values(UNINSTALL_KEY) is None
    assert (prefix.profile / "Local State").read_text() == "the user's browser profile"
    assert prefix.reg_values(USER_RUNTIME) == {"pv": "120.0.2210.91"}


def test_older_installer_replaces_a_newer_program(prefix, setup_exe, exe, clean_runtime, tmp_path):
    prefix.reg_add(USER_RUNTIME, "pv", "120.0.2210.91")
    prefix.reg_add(UNINSTALL_KEY, "DisplayVersion", "9.9.9")
    prefix.install_dir.mkdir(parents=True, exist_ok=True)
    (prefix.install_dir / "Veltarin.exe").write_bytes(b"MZ a newer build")

    code, _ = prefix.install(setup_exe, tmp_path)
    assert code == 0
    assert (prefix.install_dir / "Veltarin.exe").read_bytes() == exe.read_bytes()
    assert prefix.reg_values(UNINSTALL_KEY)["DisplayVersion"] == "0.1.4"
    assert prefix.uninstall() == 0


# Registered runtime (key, pv) -> whether the installer must fetch the bootstrapper.
RUNTIME_STATES = [
    pytest.param(None, None, True, id="none"),
    pytest.param(USER_RUNTIME, "120.0.2210.91", False, id="user"),
    pytest.param(MACHINE_RUNTIME, "120.0.2210.91", False, id="machine"),
    pytest.param(USER_RUNTIME, "0.0.0.0", True, id="zero-version"),
    pytest.param(USER_RUNTIME, "", True, id="empty-version"),
    pytest.param(USER_RUNTIME, "latest", True, id="not-a-version"),
]


@pytest.mark.parametrize("key, pv, downloads", RUNTIME_STATES)
def test_runtime_check(prefix, loopback_setup_exe, bootstrappers, clean_runtime, tmp_path, key, pv, downloads):
    if key:
        prefix.reg_add(key, "pv", pv)
    bootstrappers.requests.clear()
    bootstrappers.response = (404, b"")

    code, log = prefix.install(loopback_setup_exe, tmp_path)
    if downloads:
        assert bootstrappers.requests == ["/MicrosoftEdgeWebview2Setup.exe"]
        assert log[0] == "runtime: not found"
        assert log[-1].startswith("download: failed")
        assert code == EXIT_RUNTIME_MISSING
    else:
        assert bootstrappers.requests == []
        assert log == [f"runtime: found {pv} ({'user' if key == USER_RUNTIME else 'machine'})"]
        assert code == 0
    # Whatever became of the runtime, the program is installed.
    assert (prefix.install_dir / "Veltarin.exe").is_file()
    assert prefix.reg_values(UNINSTALL_KEY)["DisplayVersion"] == "0.1.4"


# What the server answers -> the installer's exit code and the last lines of its log.
DOWNLOADS = [
    pytest.param("ok", 0, ["download: done", "signature: not checked (test build)", "bootstrapper: exit 0",
                           "runtime: found 120.0.2210.91 (user)"], id="installs"),
    pytest.param("fails", EXIT_RUNTIME_MISSING, ["download: done", "signature: not checked (test build)",
                                                 "bootstrapper: exit 5"], id="setup-fails"),
    pytest.param("html", EXIT_RUNTIME_MISSING, ["download: failed (not an executable)"], id="error-page"),
]


@pytest.mark.parametrize("served, exit_code, log_tail", DOWNLOADS)
def test_bootstrapper_is_downloaded_and_run_silently(prefix, loopback_setup_exe, bootstrappers, fake_bootstrapper,
                                                     clean_runtime, tmp_path, served, exit_code, log_tail):
    body = b"<html>Service unavailable</html>" if served == "html" else fake_bootstrapper[served]
    bootstrappers.response = (200, body)
    bootstrappers.requests.clear()

    code, log = prefix.install(loopback_setup_exe, tmp_path)
    assert code == exit_code
    assert log[:2] == ["runtime: not found", "download: http://127.0.0.1:%d/MicrosoftEdgeWebview2Setup.exe"
                       % bootstrappers.server.server_address[1]]
    assert log[2:] == log_tail
    if served != "html":
        assert prefix.reg_values(TEST_KEY) == {"BootstrapperArgs": "/silent /install"}
    assert (prefix.install_dir / "Veltarin.exe").is_file()


# The stand-in the server answers with -> what the product's signature check makes of it.
SIGNATURES = [
    # TRUST_E_NOSIGNATURE
    pytest.param("ok", "refused (HRESULT 0x800B0100)", id="unsigned"),
    pytest.param("signed-other", 'refused (signer "Contoso Ltd")', id="other-signer"),
    # Wine's WinVerifyTrust trusts a self-made root, which Windows refuses (CERT_E_UNTRUSTEDROOT):
    # here this shows only that a Microsoft signature gets through the signer check.
    pytest.param("signed-microsoft", "trusted", id="microsoft-signer"),
]


@pytest.mark.parametrize("served, verdict", SIGNATURES)
def test_product_check_runs_only_a_microsoft_signed_bootstrapper(prefix, checked_setup_exe, bootstrappers,
                                                                 fake_bootstrapper, clean_runtime, tmp_path,
                                                                 served, verdict):
    bootstrappers.response = (200, fake_bootstrapper[served])
    bootstrappers.requests.clear()

    code, log = prefix.install(checked_setup_exe, tmp_path)
    assert bootstrappers.requests == ["/MicrosoftEdgeWebview2Setup.exe"]
    assert log[2:4] == ["download: done", f"signature: {verdict}"]
    if verdict == "trusted":
        assert code == 0
        assert log[4:] == ["bootstrapper: exit 0", "runtime: found 120.0.2210.91 (user)"]
        assert prefix.reg_values(TEST_KEY) == {"BootstrapperArgs": "/silent /install"}
    else:
        # Refused like a failed download: never run, the program installed all the same.
        assert code == EXIT_RUNTIME_MISSING
        assert log[4:] == []
        assert prefix.reg_values(TEST_KEY) is None
        assert prefix.reg_values(USER_RUNTIME) is None
    assert (prefix.install_dir / "Veltarin.exe").is_file()


def makensis_rule(windows_build, target):
    """The makensis command line the build runs for `target` (the preset's Makefiles)."""
    rules = (windows_build / "CMakeFiles" / f"{target}.dir" / "build.make").read_text()
    lines = [line for line in rules.splitlines() if "makensis" in line and ".nsi" in line]
    assert len(lines) == 1, lines
    return lines[0]


def test_only_the_test_build_skips_the_signature_check(windows_build, tmp_path):
    assert "-DTEST_SKIP_SIGNATURE" in makensis_rule(windows_build, "installer-loopback")
    for target in ("installer", "installer-loopback-checked"):
        assert "TEST_SKIP_SIGNATURE" not in makensis_rule(windows_build, target), target
    # And the script refuses the define with the product's download address.
    product = makensis_rule(windows_build, "installer")
    defines = re.search(r"-DDEFINES=(\S+)", product).group(1)
    script = re.search(r"(\S+installer\.nsi)", product).group(1)
    result = subprocess.run(["makensis", "-V1", "-INPUTCHARSET", "UTF8", "-DTEST_SKIP_SIGNATURE",
                             f"-DDEFINES={defines}", "-DEXE_PATH=" + str(windows_build / "src" / "Veltarin.exe"),
                             "-DICON=unused.ico", f"-DOUTFILE={tmp_path / 'setup.exe'}", script],
                            capture_output=True, text=True)
    assert result.returncode != 0
    assert "TEST_SKIP_SIGNATURE is only for test builds" in result.stdout + result.stderr
    assert not (tmp_path / "setup.exe").exists()


def network_reachable():
    try:
        socket.getaddrinfo("go.microsoft.com", 443)
        return True
    except OSError:
        return False


def test_product_installer_without_network(prefix, setup_exe, clean_runtime, tmp_path):
    if network_reachable():
        pytest.skip("the network is reachable: the real bootstrapper would be downloaded and run")
    code, log = prefix.install(setup_exe, tmp_path)
    assert log[:2] == ["runtime: not found", "download: https://go.microsoft.com/fwlink/p/?LinkId=2124703"]
    assert log[2].startswith("download: failed (HRESULT 0x")
    assert code == EXIT_RUNTIME_MISSING
    assert (prefix.install_dir / "Veltarin.exe").is_file()
    assert prefix.shortcut.is_file()
