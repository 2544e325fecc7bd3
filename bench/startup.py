#!/usr/bin/env python3
"""Start-up benchmark: time from exec until a local page's onload reaches the server, and the
memory at that moment, for Veltarin and its peers on the same page:

- engine: bench/engine_startup, a window with one WebKitGTK view and nothing of ours;
- chromium: Debian's chromium in --app mode, on a fresh profile folder of this run (installed with
  `apt-get install --no-install-recommends $(sed 's/#.*//' bench/packages.txt)`; left out when absent).

Runs are interleaved, each round in a rotated order, so all see the same machine state; each
program keeps its profile between runs after one warm-up run. Memory is PSS: of the UI process
(the one started) and of its whole process tree. For Veltarin the start-up is broken down from
the steps it writes with VELTARIN_TRACE_STARTUP=1. Prints medians and the ratios."""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / "tests" / d) for d in ("e2e", "support")]
from harness import BUILD_DIR, PORT, Service, XServer, alive, descendants, wait_for  # noqa: E402
from proc_memory import memory_kib  # noqa: E402

PAGE = "<!doctype html><html><body><p>start-up</p><script>onload=()=>fetch('/loaded?'+Date.now())</script></body></html>"
STEPS = ("main", "context", "profile-claimed", "toolkit", "loop", "web-context", "view", "load", "mapped", "committed",
         "first-paint")


def pss_kib(pid):
    return (memory_kib(pid) or (0, 0))[1]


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


def one_run(cmd, env, service):
    before = len(service.hits("/loaded"))
    err = tempfile.TemporaryFile()
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
    try:
        wait_for(lambda: len(service.hits("/loaded")) > before, 60, 0.002, "onload")
        elapsed = service.hits("/loaded")[before]["time"] - start
        ui = pss_kib(proc.pid)
        whole = sum(pss_kib(p) for p in tree(proc.pid))
    finally:
        stop(proc)
    err.seek(0)
    steps = {}
    for line in err.read().decode("utf-8", "replace").splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "veltarin-startup":
            steps.setdefault(parts[1], float(parts[2]) - start)
    return {"time": elapsed, "ui": ui, "tree": whole, "steps": steps}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--only", nargs="*", help="programs to run (Veltarin, engine, chromium)")
    ap.add_argument("--variant", action="append", default=[], metavar="LABEL:VAR=VALUE[,VAR=VALUE]",
                    help="also run the shell with this environment added, as the program LABEL")
    args = ap.parse_args()
    url = f"http://127.0.0.1:{PORT}/"
    cmds = {"Veltarin": [str(BUILD_DIR / "src" / "Veltarin-e2e")],
            "engine": [str(BUILD_DIR / "bench" / "engine_startup"), url]}
    chromium = shutil.which("chromium")
    if chromium:
        cmds["chromium"] = [chromium, f"--app={url}", "--no-first-run", "--disable-background-networking",
                            "--disable-component-update", "--disable-sync", "--window-size=1400,900"]
        if os.geteuid() == 0:
            cmds["chromium"].append("--no-sandbox")
    else:
        print("chromium is not installed: see bench/packages.txt; running without it")
    if args.only:
        cmds = {k: v for k, v in cmds.items() if k in args.only}
    extra = {}
    for variant in args.variant:
        label, _, assignments = variant.partition(":")
        cmds[label] = cmds.get("Veltarin") or [str(BUILD_DIR / "src" / "Veltarin-e2e")]
        extra[label] = dict(a.split("=", 1) for a in assignments.split(",") if a)
    x = XServer()
    service = Service()
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    results = {name: [] for name in cmds}
    load_before = os.getloadavg()
    with tempfile.TemporaryDirectory() as tmp:
        envs = {}
        for name in cmds:
            home = Path(tmp) / name
            for sub in ("data", "cache", "config"):
                (home / sub).mkdir(parents=True)
            envs[name] = dict(os.environ, DISPLAY=x.name, HOME=str(home), XDG_DATA_HOME=str(home / "data"),
                              XDG_CACHE_HOME=str(home / "cache"), XDG_CONFIG_HOME=str(home / "config"),
                              NO_AT_BRIDGE="1", VELTARIN_TRACE_STARTUP="1", **extra.get(name, {}))
            for var in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"):
                envs[name].pop(var, None)
        if "chromium" in cmds:
            cmds["chromium"].append(f"--user-data-dir={Path(tmp) / 'chromium' / 'profile'}")
        names = list(cmds)
        for name in names:  # warm-up: first runs create the profiles and fill the page cache
            one_run(cmds[name], envs[name], service)
        for i in range(args.runs):
            for name in names[i % len(names):] + names[:i % len(names)]:
                results[name].append(one_run(cmds[name], envs[name], service))
    service.stop()
    x.stop()
    load_after = os.getloadavg()

    print(f"load average (1, 5, 15 min): before {', '.join(f'{v:.2f}' for v in load_before)}; "
          f"after {', '.join(f'{v:.2f}' for v in load_after)}; {os.cpu_count()} cores")
    med = {}
    for name, runs in results.items():
        med[name] = {k: statistics.median(r[k] for r in runs) for k in ("time", "ui", "tree")}
        print(f"{name:9s} exec->onload median {med[name]['time'] * 1000:7.1f} ms   UI PSS {med[name]['ui'] / 1024:6.1f} MiB"
              f"   whole-tree PSS {med[name]['tree'] / 1024:6.1f} MiB   ({len(runs)} runs: "
              f"{', '.join('%.0f' % (r['time'] * 1000) for r in runs)} ms)")
    shells = [n for n in results if n == "Veltarin" or n in extra]
    for shell in shells:
        v = med[shell]
        for peer in (p for p in med if p != shell and p not in shells):
            m = med[peer]
            print(f"ratio {shell}/{peer}: time {v['time'] / m['time']:.3f}, UI PSS {v['ui'] / m['ui']:.3f}, "
                  f"whole-tree PSS {v['tree'] / m['tree']:.3f}")
        print(f"{shell}'s start-up, median ms from exec (step: at, since the previous step):")
        steps = {}
        for step in STEPS + ("onload",):
            at = [r["time"] if step == "onload" else r["steps"].get(step) for r in results[shell]]
            at = [t for t in at if t is not None]
            if at:
                steps[step] = statistics.median(at) * 1000
            else:
                print(f"  {step:16s} not reported")
        previous = 0.0
        for step, t in sorted(steps.items(), key=lambda kv: kv[1]):
            print(f"  {step:16s} {t:7.1f}   +{t - previous:6.1f}")
            previous = t


if __name__ == "__main__":
    main()
