#!/usr/bin/env python3
"""Memory over a working day: the real shell under Xvfb on a local in-app service of two heavy
pages (5,000 elements and 500 distinct images each, cacheable as an application's would be).
The pages drive the run themselves: each, once loaded, goes on to the other, for --navigations
navigations; then to a light page, where the run stays idle for --idle seconds; then back to the
last heavy page and forward again, each page reporting how long that took and whether it came
from the engine's page cache.

Every --interval seconds the run samples RSS and PSS of every process of the shell's tree. It
prints the curve (per navigation count) and the figures: the web content process at the start,
after 50, 80 and 150 navigations, at the light page and 30 s and 60 s after it, its peak, the
shell's and the network process's range, and the back/forward times.

Usage: bench/memory.py [--navigations 150] [--idle 60] [--build build/linux]
Exits non-zero only when the shell fails to run (ends, or its page stops reporting); the figures
are for a person to judge.
"""

import argparse
import json
import os
import struct
import sys
import tempfile
import time
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "tests" / d) for d in ("e2e", "support")]
from proc_memory import memory_kib  # noqa: E402

ELEMENTS = 5000
IMAGES = 500


def png(seed, side):
    """A distinct side x side RGB image: a gradient of its own colour."""
    r, g, b = (seed * 37) & 255, (seed * 91) & 255, (seed * 53) & 255
    raw = b"".join(b"\0" + bytes((r, (y + seed) & 255, b)) * (side // 2) + bytes((g, y & 255, r)) * (side // 2)
                   for y in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


SCRIPT = """<script>
const params = new URLSearchParams(location.search);
const n = Number(params.get('n') || 0), last = Number('@LAST@'), idle = Number('@IDLE@');
function report(path, data) { return fetch(path + '?' + new URLSearchParams(data), {cache: 'no-store'}); }
addEventListener('pageshow', (e) => {
  const phase = sessionStorage.getItem('phase');
  if (phase) {  // back and forward at the end of the run
    const ms = Date.now() - Number(sessionStorage.getItem('at'));
    report('/history', {phase, ms, persisted: e.persisted, page: '@PAGE@'});
    if (phase === 'back') {
      sessionStorage.setItem('phase', 'forward');
      setTimeout(() => { sessionStorage.setItem('at', Date.now()); history.forward(); }, 1000);
    } else {
      report('/done', {});
    }
    return;
  }
  if (e.persisted) return;
  report('/nav', {n, page: '@PAGE@'}).then(() => {
    if ('@PAGE@' === 'light') {
      setTimeout(() => {
        sessionStorage.setItem('phase', 'back');
        sessionStorage.setItem('at', Date.now());
        history.back();
      }, idle * 1000);
    } else {
      const next = n >= last ? '/light' : ('@PAGE@' === 'a' ? '/b' : '/a');
      setTimeout(() => { location.href = next + '?n=' + (n + 1); }, 100);
    }
  });
});
</script>"""


def heavy_page(name, last, idle):
    parts = [f"<!doctype html><html><head><meta charset=utf-8><title>{name}</title>",
             "<style>.c{display:inline-block;width:40px;height:20px;margin:1px;font:10px sans-serif}"
             "img{width:40px;height:40px}</style></head><body>"]
    per_image = ELEMENTS // IMAGES
    for i in range(ELEMENTS):
        if i % per_image == 0:
            parts.append(f'<img src="/img/{name}/{i // per_image}.png" alt="">')
        else:
            parts.append(f'<span class=c>{name}{i}</span>')
    parts.append(SCRIPT.replace("@PAGE@", name).replace("@LAST@", str(last)).replace("@IDLE@", str(idle)))
    parts.append("</body></html>")
    return "".join(parts).encode()


def light_page(last, idle):
    return ("<!doctype html><html><head><meta charset=utf-8><title>light</title></head><body><p>light</p>"
            + SCRIPT.replace("@PAGE@", "light").replace("@LAST@", str(last)).replace("@IDLE@", str(idle))
            + "</body></html>").encode()


def serve(service, last, idle, side):
    """The in-app service: pages and images, images cacheable for an hour as an application's
    would be; the pages report to /nav, /history and /done."""
    for path, page in (("/", heavy_page("a", last, idle)), ("/a", heavy_page("a", last, idle)),
                       ("/b", heavy_page("b", last, idle)), ("/light", light_page(last, idle))):
        service.route(path, page, "text/html", headers={"Cache-Control": "no-cache"})
    for name, base in (("a", 0), ("b", IMAGES)):
        for i in range(IMAGES):
            service.route(f"/img/{name}/{i}.png", png(base + i, side), "image/png",
                          headers={"Cache-Control": "max-age=3600"})
    for path in ("/nav", "/history", "/done"):
        service.route(path, "ok", "text/plain")


def reports(service, path):
    """[(time, {field: value})] of the page's reports to `path`."""
    return [(h["time"], dict(p.split("=", 1) for p in h["path"].partition("?")[2].split("&") if "=" in p))
            for h in service.hits(path)]


def process_memory(pids):
    """{pid: (name, rss KiB, pss KiB)} of the processes still there."""
    out = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        held = memory_kib(pid)
        if held:
            out[pid] = (name, *held)
    return out


def kind(name, pid, shell_pid):
    if pid == shell_pid:
        return "shell"
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    return "other"


def mib(kib):
    return f"{kib / 1024:7.1f}"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--navigations", type=int, default=150)
    ap.add_argument("--idle", type=float, default=60, help="seconds on the light page")
    ap.add_argument("--side", type=int, default=320, help="images' width and height in pixels")
    ap.add_argument("--interval", type=float, default=0.5, help="sampling interval, seconds")
    ap.add_argument("--build", default=os.environ.get("VELTARIN_BUILD_DIR", str(ROOT / "build" / "linux")))
    ap.add_argument("--json", help="write the samples to this file")
    ap.add_argument("--env", action="append", default=[], metavar="VAR=VALUE", help="add to the shell's environment")
    ap.add_argument("--minimise", action="store_true", help="minimise the window while on the light page")
    args = ap.parse_args()
    os.environ["VELTARIN_BUILD_DIR"] = str(Path(args.build).resolve())

    import harness  # after VELTARIN_BUILD_DIR is set

    server = harness.Service()
    serve(server, args.navigations, args.idle, args.side)
    xserver = harness.XServer()
    home = tempfile.mkdtemp(prefix="veltarin-memory-")
    shell = harness.Shell(xserver, "Veltarin-e2e", home, env=dict(e.split("=", 1) for e in args.env))
    samples = []  # (seconds, navigations reported, {kind: [(pid, rss, pss)]})
    status = 0
    minimised = False
    load_before = os.getloadavg()
    start = time.monotonic()
    try:
        last_report = time.monotonic()
        seen = 0
        deadline = start + 60 + args.navigations * 20 + args.idle + 60
        while time.monotonic() < deadline:
            if shell.proc.poll() is not None:
                print(f"memory: the shell ended during the run with code {shell.proc.returncode}")
                status = 1
                break
            reported = sum(len(server.hits(p)) for p in ("/nav", "/history", "/done"))
            if reported != seen:
                seen, last_report = reported, time.monotonic()
            elif time.monotonic() - last_report > 60 + args.idle:
                print("memory: the page stopped reporting for a minute")
                status = 1
                break
            navs = reports(server, "/nav")
            if navs:
                by_kind = {}
                for pid, (name, rss, pss) in process_memory({shell.pid} | harness.descendants(shell.pid)).items():
                    by_kind.setdefault(kind(name, pid, shell.pid), []).append((pid, rss, pss))
                samples.append((time.monotonic() - start, int(navs[-1][1]["n"]), navs[-1][1]["page"], by_kind))
            if server.hits("/done"):
                break
            if args.minimise and navs and navs[-1][1]["page"] == "light":
                since = time.monotonic() - navs[-1][0]
                win = xserver.windows_of(shell.pid)
                if not minimised and since < args.idle - 5 and win:
                    xserver.xdotool("windowminimize", str(win[0].id))
                    minimised = True
                elif minimised is True and since >= args.idle - 5 and win:
                    xserver.xdotool("windowactivate", str(win[0].id))
                    minimised = None
            time.sleep(args.interval)
        else:
            print("memory: the run did not finish in time")
            status = 1
    finally:
        win = xserver.windows_of(shell.pid) if shell.proc.poll() is None else []
        if win:
            xserver.close(win[0])
            try:
                shell.proc.wait(30)
            except Exception:
                pass
        shell.kill()
        xserver.stop()
        server.stop()
    load_after = os.getloadavg()
    if not samples:
        print("memory: no page ever loaded")
        return 1

    def total(sample, k, field):  # field 1 = RSS, 2 = PSS
        return sum(p[field] for p in sample[3].get(k, []))

    if args.json:
        Path(args.json).write_text(json.dumps(samples))
    print(f"load average (1, 5, 15 min): before {', '.join(f'{v:.2f}' for v in load_before)}; "
          f"after {', '.join(f'{v:.2f}' for v in load_after)}; {os.cpu_count()} cores")
    print("curve: navigations reported, seconds, MiB RSS / PSS of web content, shell, network process")
    shown = set()
    for s in samples:
        key = (s[1], s[2]) if s[2] != "light" else ("light", int(s[0] // 5))
        if key in shown or (s[2] != "light" and s[1] % 5):
            continue
        shown.add(key)
        print(f"  {s[1]:4d} {s[2]:5s} {s[0]:7.1f} s  web {mib(total(s, 'web', 1))} / {mib(total(s, 'web', 2))}"
              f"   shell {mib(total(s, 'shell', 1))} / {mib(total(s, 'shell', 2))}"
              f"   network {mib(total(s, 'network', 1))} / {mib(total(s, 'network', 2))}")

    heavy = [s for s in samples if s[2] != "light"]
    light = [s for s in samples if s[2] == "light"]

    def at_nav(n):
        # A page may be left before the next sample: the last one before it stands in for it.
        after = [s for s in heavy if s[1] >= n] or [s for s in heavy[-1:] if s[1] >= n - 5]
        return total(after[0], "web", 1) if after else None

    def fmt(kib):
        return "   n/a" if kib is None else f"{kib / 1024:6.0f} MiB"

    print("figures: web content process RSS")
    print(f"  start (first page)         {fmt(at_nav(0))}")
    for n in (50, 80, args.navigations):
        print(f"  after {n:3d} navigations     {fmt(at_nav(n))}")
    print(f"  peak over the navigations  {fmt(max((total(s, 'web', 1) for s in heavy), default=None))}")
    if light:
        t0 = light[0][0]
        print(f"  on the light page          {fmt(total(light[0], 'web', 1))}")
        for secs in (30, 60):
            within = [s for s in light if s[0] - t0 <= secs]
            print(f"  {secs} s after it: at {fmt(total(within[-1], 'web', 1))}, lowest "
                  f"{fmt(min(total(s, 'web', 1) for s in within))}")
    webs = {p[0] for s in samples for p in s[3].get("web", [])}
    print(f"  web content processes seen: {len(webs)}")
    shell_rss = [total(s, "shell", 1) for s in samples]
    net_rss = [total(s, "network", 1) for s in samples]
    print(f"shell process RSS {min(shell_rss) / 1024:.0f}-{max(shell_rss) / 1024:.0f} MiB; "
          f"network process RSS {min(net_rss) / 1024:.0f}-{max(net_rss) / 1024:.0f} MiB")
    for _, r in reports(server, "/history"):
        print(f"history {r.get('phase')}: to {r.get('page')} in {r.get('ms')} ms, from the page cache: {r.get('persisted')}")
    if not server.hits("/done") and status == 0:
        print("memory: back and forward did not both report")
    return status


if __name__ == "__main__":
    sys.exit(main())
