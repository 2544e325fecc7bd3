"""Running a program under Wine against the fake WebView2 runtime (fake_webview2/)."""
import os
import pathlib
import subprocess

import pytest

from wine_env import WINE_DEADLINE


def path_from_env(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set")
    path = pathlib.Path(value)
    assert path.exists(), f"{path} does not exist"
    return path


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def local_app_data(wine):
    """The prefix's Local AppData folder as Windows names it."""
    users = wine.root / "prefix" / "drive_c" / "users"
    user = next(p.name for p in users.iterdir() if p.name != "Public")
    assert (users / user / "AppData" / "Local").is_dir()
    return f"C:\\users\\{user}\\AppData\\Local"


def unescape(field):
    """Undoes the fake runtime's escaping of control characters and backslashes."""
    out, chars = [], iter(field)
    for c in chars:
        out.append({"n": "\n", "r": "\r", "t": "\t"}.get(next(chars, ""), "\\") if c == "\\" else c)
    return "".join(out)


class Run:
    def __init__(self, result, log_path):
        self.code = result.returncode
        self.stdout = result.stdout.splitlines()
        self.stderr = result.stderr
        lines = log_path.read_text(encoding="utf-8").splitlines() if log_path.exists() else []
        self.log = [unescape(line) for line in lines]

    def logged(self, prefix):
        """Fields of the log lines that start with `prefix`, in order."""
        return [line[len(prefix):].lstrip() for line in self.log if line.startswith(prefix)]


def program_env(wine, workdir, cues, runtime_folder=None, locale="en_US.UTF-8", fail=None, extra_env=None):
    """The environment for one run against the fake runtime, which raises `cues` in order.
    `extra_env` adds variables to the session's, or removes those given as None."""
    log = workdir / "runtime.log"
    log.unlink(missing_ok=True)
    cue_file = workdir / "cues.txt"
    cue_file.write_text("".join(line + "\n" for line in cues), encoding="utf-8")
    env = dict(wine.env, LC_ALL=locale, FAKE_WEBVIEW2_LOG=windows_path(log),
               FAKE_WEBVIEW2_CUES=windows_path(cue_file))
    if runtime_folder:
        env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = windows_path(runtime_folder)
    if fail:
        env["FAKE_WEBVIEW2_FAIL"] = fail
    for name, value in (extra_env or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def run_program(wine, program, workdir, cues=(), args=(), **options):
    """Runs `program` once; the fake runtime raises `cues`, then closes the window."""
    env = program_env(wine, workdir, [*cues, "close"], **options)
    result = subprocess.run(["wine", str(program), *args], env=env, capture_output=True, text=True,
                            timeout=WINE_DEADLINE)
    return Run(result, workdir / "runtime.log")


class Running:
    """A program started against the fake runtime that runs until the test ends it."""

    def __init__(self, wine, program, workdir, cues=(), **options):
        self.log_path = workdir / "runtime.log"
        self.stderr_path = workdir / "stderr"
        env = program_env(wine, workdir, cues, **options)
        with open(self.stderr_path, "wb") as stderr:
            self.proc = subprocess.Popen(["wine", str(program)], env=env, stdout=subprocess.DEVNULL,
                                         stderr=stderr)

    def logged(self, prefix):
        """As Run.logged, for the log so far."""
        text = self.log_path.read_text(encoding="utf-8") if self.log_path.exists() else ""
        return [unescape(line)[len(prefix):].lstrip() for line in text.splitlines() if line.startswith(prefix)]

    def wait(self, timeout=WINE_DEADLINE):
        return self.proc.wait(timeout=timeout)

    def stderr(self):
        return self.stderr_path.read_bytes()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=30)


@pytest.fixture
def start(wine, exe, fake_runtime, tmp_path):
    """Starts the executable against the fake runtime, which raises `cues`; ended with the test."""
    started = []

    def run(cues=(), **options):
        program = Running(wine, exe, tmp_path, cues, runtime_folder=fake_runtime, **options)
        started.append(program)
        return program
    yield run
    for program in started:
        program.kill()


@pytest.fixture(scope="session")
def fake_runtime():
    """Folder laid out as a runtime: <folder>/EBWebView/x64/EmbeddedBrowserWebView.dll."""
    folder = path_from_env("VELTARIN_FAKE_WEBVIEW2")
    assert (folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").is_file()
    return folder
