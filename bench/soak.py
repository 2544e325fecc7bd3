#!/usr/bin/env python3
"""Soak run: the real shell under Xvfb, its hosted page sending bridge and new-window requests
as fast as it can for a bounded time, while this run samples the shell's memory and checks that
it keeps answering.

The page (bench/soak_page.html, served as the service address) keeps a window of bridge calls in
flight: the channel-fetch command (carried out: the one command a hosted page may call), host
commands that the policy refuses, and hand-made malformed requests (bad JSON, wrong field types,
bad ids). Every so often it calls window.open, mostly with addresses the shell refuses to hand
on (file:, ftp:, an unknown scheme), sometimes with an https address that goes to a fake default
browser. Twice a second it posts its counters to the server and measures one probe call that
must be answered within a second.

Usage: bench/soak.py [--seconds 300] [--target 1000000] [--build build/linux]
Prints requests handled, refusals, errors, peak and final memory of the UI process (PSS, RSS),
and whether memory stayed flat after warm-up: the final PSS no more than 5% above its level
after 10% of the run (a fall, when the engine gives memory back, is reported but is no leak).
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "tests" / d) for d in ("e2e", "support")]
from proc_memory import memory_kib  # noqa: E402


def fake_browser(home):
    """A desktop entry in the run's own XDG folders, default for http(s), that logs what it gets."""
    home = Path(home)
    apps = home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    (home / "config").mkdir(parents=True, exist_ok=True)
    log = home / "opened.txt"
    program = home / "fake-browser"
    program.write_text(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a" >> "{log}"; done\n')
    program.chmod(0o755)
    types = ("x-scheme-handler/http", "x-scheme-handler/https")
    (apps / "soak-browser.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Soak Browser\nNoDisplay=true\n"
        f"Exec={program} %u\nMimeType={';'.join(types)};\n")
    env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_CONFIG_HOME=str(home / "config"))
    env.pop("XDG_CURRENT_DESKTOP", None)
    for t in types:
        subprocess.run(["xdg-mime", "default", "soak-browser.desktop", t], env=env, check=True)
    return log


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=float, default=300, help="upper bound of the page's sending time")
    ap.add_argument("--target", type=int, default=1_000_000, help="bridge requests after which the page stops")
    ap.add_argument("--build", default=os.environ.get("VELTARIN_BUILD_DIR", str(ROOT / "build" / "linux")))
    ap.add_argument("--interval", type=float, default=1.0, help="memory sampling interval, seconds")
    args = ap.parse_args()
    os.environ["VELTARIN_BUILD_DIR"] = str(Path(args.build).resolve())

    import harness  # after VELTARIN_BUILD_DIR is set

    page = (ROOT / "bench" / "soak_page.html").read_text()
    page = page.replace("@SECONDS@", str(args.seconds)).replace("@TARGET@", str(args.target))

    xserver = harness.XServer()
    service = harness.Service()
    service.route("/", page)
    service.route("/progress", "ok", "text/plain")
    service.route("/done", "ok", "text/plain")

    home = tempfile.mkdtemp(prefix="veltarin-soak-")
    opened_log = fake_browser(home)
    shell = harness.Shell(xserver, "Veltarin-e2e", home)
    samples = []  # (seconds since first progress, pss, rss)
    status = 0
    try:
        shell.window(timeout=60)
        start = None
        longest_gap = 0.0  # between progress reports, or since the last one
        deadline = time.monotonic() + args.seconds + 120
        while time.monotonic() < deadline:
            time.sleep(args.interval)
            if shell.proc.poll() is not None:
                print(f"soak: the shell ended during the run with code {shell.proc.returncode}")
                status = 1
                break
            hits = service.hits("/progress")
            if not hits:
                continue
            now = time.monotonic()
            if start is None:
                start = hits[0]["time"]
            held = memory_kib(shell.pid)
            if held:
                samples.append((now - start, held[1], held[0]))
            longest_gap = max(longest_gap, now - hits[-1]["time"])
            if service.hits("/done"):
                break
        else:
            print("soak: the page did not finish in time")
            status = 1
        times = [h["time"] for h in service.hits("/progress")]
        longest_gap = max([longest_gap] + [b - a for a, b in zip(times, times[1:])])
        progress = [json.loads(h["body"]) for h in service.hits("/progress")]

        if service.hits("/done"):
            final = json.loads(service.hits("/done")[0]["body"])
        elif progress:
            final = progress[-1]
        else:
            raise SystemExit("soak: the page never reported progress (is the bridge built in?)")
        alive = shell.proc.poll() is None
        win = xserver.windows_of(shell.pid)
        if alive and win:
            xserver.close(win[0])
            code = shell.wait(30)
        else:
            code = shell.proc.returncode
    finally:
        shell.kill()
        service.stop()
        xserver.stop()
    stderr_lines = shell.output()[1].splitlines()  # the harness drains it all along

    duration = samples[-1][0] if samples else 0.0
    warm = next((s for s in samples if s[0] >= duration * 0.10), samples[0] if samples else (0, 0, 0))
    peak_pss = max(s[1] for s in samples) if samples else 0
    peak_rss = max(s[2] for s in samples) if samples else 0
    last = samples[-1] if samples else (0, 0, 0)
    drift = (last[1] - warm[1]) / warm[1] * 100 if warm[1] else 0.0
    opened = len(opened_log.read_text().splitlines()) if opened_log.exists() else 0
    bridge = final["handled"] + final["refused"] + final["errors"]

    print(f"soak: {duration:.0f} s of sending, {len(samples)} memory samples")
    print(f"  bridge requests answered: {bridge} ({bridge / max(final['elapsed'], 1e-9):.0f}/s)")
    print(f"    handled (channel fetch carried out): {final['handled']}")
    print(f"    refusals (not allowed by ACL):       {final['refused']}")
    print(f"    errors (malformed, answered):        {final['errors']}")
    print(f"    malformed and dropped (no answer):   {final['dropped']}")
    print(f"    unexpected answers:                  {final['unexpected']}")
    print(f"  new-window requests: {final['windows']} ({final['windows_web']} to the default browser, "
          f"{opened} arrived there)")
    print(f"  responsiveness: probes {final['probes']}, slowest {final['probe_max_ms']:.0f} ms, "
          f"over 1 s: {final['probes_slow']}; longest gap between progress reports {longest_gap:.1f} s")
    print(f"  memory of the UI process (KiB): PSS after warm-up {warm[1]}, peak {peak_pss}, final {last[1]}; "
          f"RSS after warm-up {warm[2]}, peak {peak_rss}, final {last[2]}")
    print(f"  PSS drift after warm-up: {drift:+.1f}%")
    print(f"  shell exit code after closing its window: {code}; {len(stderr_lines)} lines on its stderr")
    if final.get("note"):
        print(f"  last unexpected answer: {final['note']}")

    ok = (status == 0 and code == 0 and final["unexpected"] == 0 and final["probes_slow"] == 0
          and bridge >= args.target and drift <= 5.0 and longest_gap < 5.0)
    print("soak: " + ("PASS" if ok else "FAIL"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
