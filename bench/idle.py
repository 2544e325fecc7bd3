#!/usr/bin/env python3
"""Idle cost: what the shell and its peers (bench/peers.py: the bare engine program, MiniBrowser,
chromium when installed) spend while a loaded static page sits in front of nobody.

Each run starts one program on the page, waits for its onload, then takes the window through
states: visible, minimised, and visible again but covered by another window. In each state it
waits --settle seconds, then measures --measure seconds: CPU time (the scheduler's nanoseconds of
every thread, user and system together) and context switches of each process of the program's
tree, read from /proc, and for the shell the split by thread; at the end of each state, the PSS of
the UI process (the one started) and of the whole tree. Programs run one at a time,
interleaved: every round takes them in a rotated order, so all see the same machine; compare CPU
time, not wall time, on a busy machine, and look at the spread (the range over the rounds, shown
in brackets after each median).

Usage: bench/idle.py [--rounds 3] [--settle 10] [--measure 30] [--states visible minimised covered]
                     [--only Veltarin MiniBrowser engine] [--variant LABEL:VAR=VALUE[,VAR=VALUE]]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from collections import defaultdict
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / "tests" / d) for d in ("e2e", "support")]
from Xlib import X  # noqa: E402
from harness import wait_for  # noqa: E402
from peers import SHELL, add_peer_options, environment, setting, stop, tree  # noqa: E402
from proc_memory import memory_kib  # noqa: E402

# A static page, as a service's page is once loaded and nobody touches it: text, a form, no script
# after onload.
PAGE = """<!doctype html><html lang="en"><head><meta charset="utf-8"><title>idle</title>
<style>body{font:16px sans-serif;margin:2em;max-width:50em} h1{color:#235} .box{border:1px solid #ccc;padding:1em}</style>
</head><body><h1>A page left open</h1>
<p>Paragraph one of a page nobody is looking at. It has text, a list, a form field and nothing that moves.</p>
<ul><li>first item</li><li>second item</li><li>third item</li></ul>
<div class="box"><label>Name <input name="n" value="text"></label> <button>Send</button></div>
<script>onload=()=>fetch('/loaded?'+Date.now())</script></body></html>"""
STATES = ("visible", "minimised", "covered")
WM_STATE_NORMAL, WM_STATE_ICONIC = 1, 3
TICK_NS = 1e9 / os.sysconf("SC_CLK_TCK")


def read_thread(pid, tid):
    """(name, CPU ns, context switches) of one thread, or None once it is gone."""
    base = f"/proc/{pid}/task/{tid}"
    try:
        with open(f"{base}/comm") as f:
            name = f.read().strip()
        try:
            with open(f"{base}/schedstat") as f:
                ns = int(f.read().split()[0])
        except OSError:  # a kernel without scheduler statistics: clock ticks
            with open(f"{base}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ns = (int(fields[11]) + int(fields[12])) * TICK_NS
        switches = 0
        with open(f"{base}/status") as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    switches += int(line.split()[1])
    except (OSError, ValueError, IndexError):
        return None
    return name, ns, switches


def process_name(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        try:
            with open(f"/proc/{pid}/comm") as f:
                return f.read().strip()
        except OSError:
            return None


def sample(root):
    """pid -> (name, {tid: (thread name, ns, switches)}) for the tree under `root`, and when."""
    procs = {}
    for pid in sorted(tree(root)):
        name = process_name(pid)
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        threads = {int(t): v for t in tids if (v := read_thread(pid, t))}
        if name and threads:
            procs[pid] = (name, threads)
    return time.monotonic(), procs


def usage(start, end, root):
    """What each process used between two samples, per minute (CPU ms) and per second (switches):
    {process: (ms_per_min, switches_per_s, {thread name: (ms_per_min, switches_per_s)})}. Processes
    are named by their program, the started one as "UI"; a thread or process born in between counts
    from zero, one that ended in between is not counted."""
    (t0, before), (t1, after) = start, end
    seconds = t1 - t0
    out, seen = {}, defaultdict(int)
    for pid, (name, threads) in after.items():
        label = "UI" if pid == root else name
        seen[label] += 1
        if seen[label] > 1:
            label += f"#{seen[label]}"
        old = before.get(pid, (name, {}))[1]
        per_thread = defaultdict(lambda: [0.0, 0])
        for tid, (tname, ns, switches) in threads.items():
            _, ns0, sw0 = old.get(tid, (tname, 0, 0))
            per_thread[tname][0] += ns - ns0
            per_thread[tname][1] += switches - sw0
        ns = sum(v[0] for v in per_thread.values())
        switches = sum(v[1] for v in per_thread.values())
        out[label] = (ns / 1e6 * 60 / seconds, switches / seconds,
                      {t: (v[0] / 1e6 * 60 / seconds, v[1] / seconds) for t, v in per_thread.items()})
    return out


def wm_state(x, win):
    v = x.prop(win, "WM_STATE")
    return v[0] if v is not None and len(v) else None


class Cover:
    """A plain window over the whole screen, above the program's, as another application's would be."""

    def __init__(self, x):
        self.x = x
        screen = x.d.screen()
        self.win = screen.root.create_window(0, 0, screen.width_in_pixels, screen.height_in_pixels, 0, screen.root_depth,
                                             X.InputOutput, X.CopyFromParent, background_pixel=screen.white_pixel)
        self.win.set_wm_name("cover")
        self.win.map()
        x.d.flush()
        wait_for(lambda: wm_state(x, self.win) == WM_STATE_NORMAL and self.on_top(), what="the cover on top")

    def on_top(self):
        stacking = self.x.prop(self.x.d.screen().root, "_NET_CLIENT_LIST_STACKING")
        return stacking is not None and len(stacking) and stacking[-1] == self.win.id

    def close(self):
        self.win.destroy()
        self.x.d.flush()


def enter(state, x, win):
    """Puts the window into `state`; returns what to undo after it."""
    if state == "visible":
        return None
    if state == "minimised":
        x.xdotool("windowminimize", win.id)
        wait_for(lambda: wm_state(x, win) == WM_STATE_ICONIC, what="the window minimised")
        return None
    if state == "covered":
        x.activate(win)
        return Cover(x)
    raise ValueError(state)


def one_run(cmd, env, service, x, states, settle, measure):
    before = len(service.hits("/loaded"))
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    results = {}
    try:
        wait_for(lambda: len(service.hits("/loaded")) > before, 120, 0.01, "onload")
        win = wait_for(lambda: (x.windows_of(proc.pid) or [None])[0], what="the program's window")
        for state in states:
            undo = enter(state, x, win)
            time.sleep(settle)  # the measurement's design: what follows the load or the change is not idle
            start = sample(proc.pid)
            time.sleep(measure)
            pss = {pid: (memory_kib(pid) or (0, 0))[1] for pid in tree(proc.pid)}
            results[state] = (usage(start, sample(proc.pid), proc.pid), pss[proc.pid], sum(pss.values()))
            if proc.poll() is not None:
                raise RuntimeError(f"{cmd[0]} ended during the run with {proc.returncode}")
            if undo:
                undo.close()
    finally:
        stop(proc)
    return results


def spread(values):
    return statistics.median(values), min(values), max(values)


def fmt(values, digits=0):
    m, lo, hi = spread(values)
    return f"{m:.{digits}f} [{lo:.{digits}f}-{hi:.{digits}f}]"


def report(results, states, shells):
    for state in states:
        print(f"\n{state}: CPU ms per minute and context switches per second, median [range] over the rounds")
        print(f"  {'program':22s} {'CPU ms/min':>20s} {'switches/s':>20s}")
        for name, runs in results.items():
            runs = [r[state][0] for r in runs]
            cpu = [sum(p[0] for p in r.values()) for r in runs]
            sw = [sum(p[1] for p in r.values()) for r in runs]
            print(f"  {name + ' (tree)':22s} {fmt(cpu):>20s} {fmt(sw, 1):>20s}")
            for proc in sorted({p for r in runs for p in r}):
                cpu = [r[proc][0] if proc in r else 0.0 for r in runs]
                sw = [r[proc][1] if proc in r else 0.0 for r in runs]
                print(f"    {proc:20s} {fmt(cpu):>20s} {fmt(sw, 1):>20s}")
        print(f"  {'program':22s} {'UI PSS MiB':>20s} {'whole-tree PSS MiB':>20s}")
        for name, runs in results.items():
            ui = [r[state][1] / 1024 for r in runs]
            whole = [r[state][2] / 1024 for r in runs]
            print(f"  {name:22s} {fmt(ui, 1):>20s} {fmt(whole, 1):>20s}")
        for name in shells:
            runs = [r[state][0] for r in results[name]]
            print(f"  {name}'s threads that used anything (process/thread):")
            keys = sorted({(p, t) for r in runs for p in r for t in r[p][2]})
            rows = []
            for p, t in keys:
                cpu = [r[p][2][t][0] if p in r and t in r[p][2] else 0.0 for r in runs]
                sw = [r[p][2][t][1] if p in r and t in r[p][2] else 0.0 for r in runs]
                if max(cpu) >= 0.5 or max(sw) >= 0.05:
                    rows.append((statistics.median(cpu), f"    {p + '/' + t:36s} {fmt(cpu):>20s} {fmt(sw, 2):>20s}"))
            for _, line in sorted(rows, reverse=True):
                print(line)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--settle", type=float, default=10, help="seconds after the load or a change before measuring")
    ap.add_argument("--measure", type=float, default=30, help="seconds measured in each state")
    ap.add_argument("--states", nargs="*", default=list(STATES), choices=STATES)
    add_peer_options(ap)
    args = ap.parse_args()
    profiles, cmds, extra, x, service = setting(args, PAGE)
    results = {name: [] for name in cmds}
    load_before = os.getloadavg()
    try:
        with profiles as tmp:
            envs = {name: environment(x.name, Path(tmp) / name, extra.get(name)) for name in cmds}
            names = list(cmds)
            for i in range(args.rounds):
                for name in names[i % len(names):] + names[:i % len(names)]:
                    results[name].append(one_run(cmds[name], envs[name], service, x, args.states, args.settle,
                                                 args.measure))
    finally:
        service.stop()
        x.stop()
    load_after = os.getloadavg()
    print(f"load average (1, 5, 15 min): before {', '.join(f'{v:.2f}' for v in load_before)}; "
          f"after {', '.join(f'{v:.2f}' for v in load_after)}; {os.cpu_count()} cores")
    print(f"{args.rounds} rounds; in each state {args.settle:g} s to settle, then {args.measure:g} s measured")
    report(results, args.states, [n for n in results if n == SHELL or n in extra])


if __name__ == "__main__":
    main()
