#!/usr/bin/env python3
"""Download throughput: one large file from a local server, through the shell (a real click on a
link, the file complete under its final name in the download folder), with curl, and with the
bare engine (bench/engine_download: a WebKitGTK view with nothing of ours but the destination),
interleaved so all see the same machine state. Each run is timed from the server accepting the
request to the complete file. Prints the medians and the ratios shell/curl and shell/engine."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / "tests" / d) for d in ("e2e", "support")]
from harness import BUILD_DIR, Service, Shell, XServer, wait_for  # noqa: E402
from test_downloads import Files  # noqa: E402

FILE_NAME = "big.bin"


class Server:
    """The tests' file server with one large file; `accepted` lists when each request arrived."""

    def __init__(self, size):
        self.files = Files()
        self.size = size
        self.files.route("/big", os.urandom(size), f"attachment; filename={FILE_NAME}")
        self.port = self.files.port

    @property
    def accepted(self):
        return [r["time"] for r in self.files.requests]

    def stop(self):
        self.files.stop()


def complete(path, size):
    try:
        return os.path.getsize(path) == size
    except OSError:
        return False


def shell_run(x, shell, win, server, folder):
    before = len(server.accepted)
    env = dict(os.environ, DISPLAY=x.name)
    subprocess.run(["xdotool", "mousemove", "--window", str(win.id), "700", "100", "click", "1"], env=env, check=True)
    target = folder / FILE_NAME
    wait_for(lambda: complete(target, server.size), 300, 0.002, "the shell's file")
    end = time.monotonic()
    elapsed = end - server.accepted[before]
    # The partial file is renamed onto the reservation: the name holds the whole file only at the end.
    target.unlink()
    return elapsed


def curl_run(server, folder):
    before = len(server.accepted)
    target = folder / "curl.bin"
    subprocess.run(["curl", "-s", "-o", str(target), f"http://127.0.0.1:{server.port}/big"], check=True)
    end = time.monotonic()
    assert complete(target, server.size)
    target.unlink()
    return end - server.accepted[before]


def engine_run(x, server, folder):
    before = len(server.accepted)
    target = folder / "engine.bin"
    proc = subprocess.Popen([str(BUILD_DIR / "bench" / "engine_download"), f"http://127.0.0.1:{server.port}/big",
                             str(target)], env=dict(os.environ, DISPLAY=x.name), stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    end = time.monotonic()
    proc.wait(30)
    assert line.startswith("finished") and complete(target, server.size), line
    target.unlink()
    return end - server.accepted[before]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--megabytes", type=int, default=200)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        server = Server(args.megabytes * 1_000_000)
        folder = tmp / "home" / "Downloads"
        x = XServer()
        service = Service()
        service.route("/", f'<!doctype html><a href="http://127.0.0.1:{server.port}/big" style="display:block;'
                           f'height:300px">big</a><script>onload = () => fetch("/ready")</script>')
        service.route("/ready", "ok", "text/plain")
        shell = Shell(x, "Veltarin-e2e", tmp / "home")
        try:
            win = wait_for(lambda: (x.windows_of(shell.pid) or [None])[0], 60, what="the shell's window")
            service.wait_hit("/ready")
            results = {"shell": [], "curl": [], "engine": []}
            shell_run(x, shell, win, server, folder)  # warm-up: the engine's network process and the folder
            for _ in range(args.runs):
                results["shell"].append(shell_run(x, shell, win, server, folder))
                results["curl"].append(curl_run(server, folder))
                results["engine"].append(engine_run(x, server, folder))
        finally:
            shell.kill()
            service.stop()
            server.stop()
            x.stop()
    mb = server.size / 1e6
    rate = {}
    for name, times in results.items():
        rate[name] = mb / statistics.median(times)
        print(f"{name:6s} {args.megabytes} MB: median {statistics.median(times) * 1000:8.1f} ms  "
              f"{rate[name]:8.1f} MB/s   (runs: {', '.join(f'{t * 1000:.0f}' for t in times)} ms)")
    print(f"throughput ratio shell/curl: {rate['shell'] / rate['curl']:.3f}  (goal: at least 0.8)")
    print(f"throughput ratio shell/engine: {rate['shell'] / rate['engine']:.3f}   engine/curl: "
          f"{rate['engine'] / rate['curl']:.3f}")


if __name__ == "__main__":
    main()
