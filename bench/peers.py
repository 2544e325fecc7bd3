"""The programs the shell is measured against, and how each one is started and ended.

- engine: bench/engine_startup, a window with one WebKitGTK view and nothing of ours;
- MiniBrowser: WebKitGTK's own sample browser, which Debian's engine package ships;
- chromium: Debian's chromium in --app mode, on a fresh profile folder of the run (installed with
  `apt-get install --no-install-recommends $(sed 's/#.*//' bench/packages.txt)`).
A peer that is not installed is left out with a line saying so."""

import glob
import os
import shutil
import signal
import subprocess
from pathlib import Path

import tempfile

from harness import BUILD_DIR, PORT, Service, XServer, alive, descendants, wait_for

SHELL = "Veltarin"


def shell_command():
    return [str(BUILD_DIR / "src" / "Veltarin-e2e")]


def commands(url, profiles, wanted=None):
    """Name -> argv of the shell and each peer that is installed (all when `wanted` is None).
    `profiles` is a folder of the run, where chromium keeps its profile."""
    cmds = {SHELL: shell_command(), "engine": [str(BUILD_DIR / "bench" / "engine_startup"), url]}
    mini = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser"))
    if mini:
        cmds["MiniBrowser"] = [mini[0], url]
    else:
        print("MiniBrowser is not installed (it comes with the engine's package); running without it")
    chromium = shutil.which("chromium")
    if chromium:
        cmds["chromium"] = [chromium, f"--app={url}", "--no-first-run", "--disable-background-networking",
                            "--disable-component-update", "--disable-sync", "--window-size=1400,900",
                            f"--user-data-dir={Path(profiles) / 'chromium' / 'profile'}"]
        if os.geteuid() == 0:
            cmds["chromium"].append("--no-sandbox")
    else:
        print("chromium is not installed: see bench/packages.txt; running without it")
    if wanted:
        cmds = {k: v for k, v in cmds.items() if k in wanted}
    return cmds


def environment(display, home, extra=None):
    """A program's environment: the run's display, a home folder of its own, no session bus (none
    runs under Xvfb) and no accessibility bus."""
    home = Path(home)
    for sub in ("data", "cache", "config"):
        (home / sub).mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, DISPLAY=display, HOME=str(home), XDG_DATA_HOME=str(home / "data"),
               XDG_CACHE_HOME=str(home / "cache"), XDG_CONFIG_HOME=str(home / "config"), NO_AT_BRIDGE="1",
               **(extra or {}))
    for var in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"):
        env.pop(var, None)
    return env


def variants(specs, cmds):
    """--variant LABEL:VAR=VALUE[,VAR=VALUE] options as label -> added environment; each label also
    becomes a program, the shell run with that environment."""
    extra = {}
    for spec in specs:
        label, _, assignments = spec.partition(":")
        cmds[label] = shell_command()
        extra[label] = dict(a.split("=", 1) for a in assignments.split(",") if a)
    return extra


def add_peer_options(ap):
    """The options every side-by-side benchmark takes: which programs, and shell variants."""
    ap.add_argument("--only", nargs="*", help="programs to run (Veltarin, engine, MiniBrowser, chromium)")
    ap.add_argument("--variant", action="append", default=[], metavar="LABEL:VAR=VALUE[,VAR=VALUE]",
                    help="also run the shell with this environment added, as the program LABEL")


def setting(args, page):
    """What a side-by-side run needs: a folder of profiles, the programs and
    their variants' environments, an X server and the service answering `page` (and /loaded)."""
    url = f"http://127.0.0.1:{PORT}/"
    profiles = tempfile.TemporaryDirectory()
    cmds = commands(url, profiles.name, args.only)
    extra = variants(args.variant, cmds)
    x = XServer()
    service = Service()
    service.route("/", page)
    service.route("/loaded", "ok", "text/plain")
    return profiles, cmds, extra, x, service


def tree(pid):
    return {pid} | descendants(pid)


def stop(proc):
    """Ends the program and every process it started, and waits until they are all gone."""
    members = tree(proc.pid)
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    try:
        wait_for(lambda: not any(alive(p) for p in members), 10, 0.02, "the engine's processes gone")
    except TimeoutError:
        for p in members:
            try:
                os.kill(p, signal.SIGKILL)
            except ProcessLookupError:
                pass
