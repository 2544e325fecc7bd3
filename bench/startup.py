#!/usr/bin/env python3
"""Start-up benchmark: time from exec until a local page's onload reaches the server, and the
UI process's PSS at that moment, for Veltarin and for WebKitGTK's MiniBrowser on the same page.
Runs are interleaved so both see the same machine state. Prints medians and the ratios."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import BUILD_DIR, PORT, Service, XServer, wait_for  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
PAGE = "<!doctype html><html><body><p>start-up</p><script>onload=()=>fetch('/loaded?'+Date.now())</script></body></html>"


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def one_run(cmd, env, service):
    before = len(service.hits("/loaded"))
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        wait_for(lambda: len(service.hits("/loaded")) > before, 60, 0.002, "onload")
        hit = service.hits("/loaded")[-1]
        elapsed = hit["time"] - start
        pss = pss_kib(proc.pid)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    time.sleep(0.3)  # let the engine's helper processes go away
    return elapsed, pss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=10)
    args = ap.parse_args()
    veltarin = str(BUILD_DIR / "src" / "Veltarin-e2e")
    url = f"http://127.0.0.1:{PORT}/"
    x = XServer()
    service = Service()
    service.route("/", PAGE)
    service.route("/loaded", "ok", "text/plain")
    results = {"Veltarin": [], "MiniBrowser": []}
    with tempfile.TemporaryDirectory() as tmp:
        envs = {}
        for name in results:
            home = Path(tmp) / name
            for sub in ("data", "cache", "config"):
                (home / sub).mkdir(parents=True)
            envs[name] = dict(os.environ, DISPLAY=x.name, HOME=str(home), XDG_DATA_HOME=str(home / "data"),
                              XDG_CACHE_HOME=str(home / "cache"), XDG_CONFIG_HOME=str(home / "config"),
                              NO_AT_BRIDGE="1")
        cmds = {"Veltarin": [veltarin], "MiniBrowser": [MINIBROWSER, url]}
        for name in results:  # warm-up: first runs create the profiles and fill the page cache
            one_run(cmds[name], envs[name], service)
        for _ in range(args.runs):
            for name in results:
                results[name].append(one_run(cmds[name], envs[name], service))
    service.stop()
    x.stop()
    med = {}
    for name, runs in results.items():
        t = statistics.median(r[0] for r in runs) * 1000
        m = statistics.median(r[1] for r in runs) / 1024
        med[name] = (t, m)
        print(f"{name:12s} exec->onload median {t:7.1f} ms   UI PSS median {m:6.1f} MiB   ({len(runs)} runs)")
    print(f"ratio Veltarin/MiniBrowser: time {med['Veltarin'][0] / med['MiniBrowser'][0]:.3f}, "
          f"PSS {med['Veltarin'][1] / med['MiniBrowser'][1]:.3f}")


if __name__ == "__main__":
    main()
