#!/usr/bin/env python3
"""Start-up benchmark: time from exec until a local page's onload reaches the server, and the
memory at that moment, for Veltarin and its peers on the same page:

the bare engine program, MiniBrowser and chromium (bench/peers.py says what each is; a peer that is
not installed is left out).

Runs are interleaved, each round in a rotated order, so all see the same machine state; each
program keeps its profile between runs after one warm-up run. Memory is PSS: of the UI process
(the one started) and of its whole process tree. For Veltarin the start-up is broken down from
the steps it writes with VELTARIN_TRACE_STARTUP=1. Prints medians and the ratios."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / "tests" / d) for d in ("e2e", "support")]
from harness import wait_for  # noqa: E402
from peers import SHELL, add_peer_options, environment, setting, stop, tree  # noqa: E402
from proc_memory import memory_kib  # noqa: E402

PAGE = "<!doctype html><html><body><p>start-up</p><script>onload=()=>fetch('/loaded?'+Date.now())</script></body></html>"
STEPS = ("main", "context", "profile-claimed", "toolkit", "loop", "web-context", "view", "load", "mapped", "committed",
         "first-paint")


def pss_kib(pid):
    return (memory_kib(pid) or (0, 0))[1]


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
    add_peer_options(ap)
    args = ap.parse_args()
    profiles, cmds, extra, x, service = setting(args, PAGE)
    results = {name: [] for name in cmds}
    load_before = os.getloadavg()
    with profiles as tmp:
        envs = {name: environment(x.name, Path(tmp) / name, dict(extra.get(name, {}), VELTARIN_TRACE_STARTUP="1"))
                for name in cmds}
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
        print(f"{name:11s} exec->onload median {med[name]['time'] * 1000:7.1f} ms   UI PSS {med[name]['ui'] / 1024:6.1f} MiB"
              f"   whole-tree PSS {med[name]['tree'] / 1024:6.1f} MiB   ({len(runs)} runs: "
              f"{', '.join('%.0f' % (r['time'] * 1000) for r in runs)} ms)")
    shells = [n for n in results if n == SHELL or n in extra]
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
