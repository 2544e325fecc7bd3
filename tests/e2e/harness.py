"""Shared machinery of the end-to-end tests: an X server with a window manager,
a local HTTP service on 127.0.0.1, launching the shell and inspecting its windows."""

import http.server
import os
import signal
import sys
import subprocess
import threading
import time
from pathlib import Path

from Xlib import X, protocol

from desktop import DEADLINE, Display, repeat_until, wait_for  # noqa: F401 (the suite's waits)

BUILD_DIR = Path(os.environ.get("VELTARIN_BUILD_DIR", Path(__file__).resolve().parents[2] / "build" / "linux"))
PORT = int(os.environ.get("VELTARIN_E2E_PORT", "47321"))


def exe(name):
    path = BUILD_DIR / "src" / name
    if not path.exists():
        raise FileNotFoundError(f"{path} is not built")
    return str(path)


class XServer(Display):
    """The tests' display, inspected with Xlib and driven with real X input (xdotool)."""

    def clients(self):
        ids = self.prop(self.d.screen().root, "_NET_CLIENT_LIST") or []
        return [self.d.create_resource_object("window", i) for i in ids]

    def windows_of(self, pid):
        out = []
        for w in self.clients():
            p = self.prop(w, "_NET_WM_PID")
            if p is not None and len(p) and p[0] == pid:
                out.append(w)
        return out

    def title(self, win):
        v = self.prop(win, "_NET_WM_NAME")
        return v.decode("utf-8") if isinstance(v, bytes) else v

    def client_geometry(self, win):
        g = win.get_geometry()
        t = win.translate_coords(self.d.screen().root, 0, 0)
        return (-t.x, -t.y, g.width, g.height)

    def frame_extents(self, win):
        v = self.prop(win, "_NET_FRAME_EXTENTS")
        return tuple(v) if v is not None else (0, 0, 0, 0)  # left, right, top, bottom

    def normal_hints(self, win):
        return win.get_wm_normal_hints()

    def screen_size(self):
        s = self.d.screen()
        return s.width_in_pixels, s.height_in_pixels

    def close(self, win):
        """Asks the window to close, as the window manager does for a click on its close button."""
        ev = protocol.event.ClientMessage(
            window=win, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        win.send_event(ev)
        self.d.flush()

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=dict(os.environ, DISPLAY=self.name), check=True, timeout=60)

    def active_window(self):
        v = self.prop(self.d.screen().root, "_NET_ACTIVE_WINDOW")
        return v[0] if v is not None and len(v) else None

    def activate(self, win):
        """Gives `win` the keyboard as a user's click would, once the window manager says it has it.
        Asked again while it has not: a request made while the manager still places the window can be lost."""
        repeat_until(lambda: self.xdotool("windowactivate", win.id), lambda: self.active_window() == win.id,
                     what="the window to become active")

    def click(self, win, x, y, button=1):
        """A real click at (x, y) of the window's client area."""
        self.xdotool("mousemove", "--window", win.id, x, y, "click", button)

    def popup_menus(self):
        """The pop-up menus on screen: mapped override-redirect windows that say they are one."""
        kind = self.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")
        out = []
        for w in self.d.screen().root.query_tree().children:
            try:
                a = w.get_attributes()
            except Exception:
                continue
            if a.override_redirect and a.map_state == X.IsViewable and kind in (self.prop(w, "_NET_WM_WINDOW_TYPE") or []):
                out.append(w)
        return out


class Server(http.server.ThreadingHTTPServer):
    """A local HTTP server that takes its port back at once after a stop, and stays quiet when a
    program under test is ended in the middle of a request."""
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


class Service:
    """The hosted application's stand-in: routes by path, records every request."""

    def __init__(self, port=PORT):
        self.routes = {}
        self.requests = []
        self.gates = {}
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                with outer.lock:
                    outer.requests.append({"path": self.path, "headers": dict(self.headers), "body": body,
                                           "time": time.monotonic()})
                    route = outer.routes.get(self.path.split("?")[0])
                    gate = outer.gates.get(self.path.split("?")[0])
                if gate is not None:
                    gate.wait(120)
                if route is None:
                    route = (404, "text/plain", b"not found", {})
                status, ctype, payload, extra = route if len(route) == 4 else (*route, {})
                if isinstance(payload, str):
                    payload = payload.encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(payload)))
                if "Cache-Control" not in extra:
                    self.send_header("Cache-Control", "no-store")
                # Pages of the local asset origin report here across origins.
                self.send_header("Access-Control-Allow-Origin", "*")
                for k, v in extra.items():
                    self.send_header(k, v)
                self.end_headers()
                self.wfile.write(payload)

            do_GET = _serve
            do_POST = _serve

        self.server = Server(("127.0.0.1", port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def route(self, path, body, ctype="text/html; charset=utf-8", status=200, headers=None):
        with self.lock:
            self.routes[path] = (status, ctype, body, headers or {})

    def hold(self, path):
        """Requests for `path` from now on get no answer until the returned event is set."""
        gate = threading.Event()
        with self.lock:
            self.gates[path] = gate
        return gate

    def reset(self):
        with self.lock:
            self.routes.clear()
            self.requests.clear()
            for gate in self.gates.values():
                gate.set()
            self.gates.clear()

    def hits(self, path):
        with self.lock:
            return [r for r in self.requests if r["path"].split("?")[0] == path]

    def wait_hit(self, path, timeout=DEADLINE, count=1):
        return wait_for(lambda: len(self.hits(path)) >= count and self.hits(path), timeout, what=f"request {path}")

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def descendants(pid):
    """Every live process whose parent chain leads to pid."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            continue
    out, frontier = set(), {pid}
    while frontier:
        frontier = {c for c, p in parents.items() if p in frontier and c not in out}
        out |= frontier
    return out


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Shell:
    """One run of the shell executable with its own HOME and XDG folders."""

    def __init__(self, xserver, name, home, env=None, wrapper=(), cwd=None):
        self.x = xserver
        home = Path(home)
        for sub in ("data", "cache", "config"):
            (home / sub).mkdir(parents=True, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=xserver.name, HOME=str(home),
                        XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                        XDG_CONFIG_HOME=str(home / "config"), LANG=os.environ.get("LANG", "C.UTF-8"),
                        NO_AT_BRIDGE="1")
        self.env.pop("WAYLAND_DISPLAY", None)
        # No session bus unless a test gives one: shells of other runs on the desktop's bus would
        # hand their launches over to each other, one instance per application there.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("XDG_RUNTIME_DIR", None)
        for k, v in (env or {}).items():  # None removes a variable
            if v is None:
                self.env.pop(k, None)
            else:
                self.env[k] = v
        # `wrapper`: a command line that ends by running the executable given as its last argument.
        self.proc = subprocess.Popen([*wrapper, exe(name)], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=True, cwd=cwd)
        # Drained all along: a shell that writes more than a pipe holds must not block on it.
        self._streams = [bytearray(), bytearray()]
        self._readers = [threading.Thread(target=self._drain, args=(f, buf), daemon=True)
                         for f, buf in zip((self.proc.stdout, self.proc.stderr), self._streams)]
        for t in self._readers:
            t.start()

    @staticmethod
    def _drain(f, buf):
        for chunk in iter(lambda: f.read1(65536), b""):
            buf += chunk
        f.close()

    @property
    def pid(self):
        return self.proc.pid

    def window(self, timeout=DEADLINE):
        try:
            return wait_for(lambda: (self.x.windows_of(self.pid) or [None])[0], timeout, what="the shell's window")
        except TimeoutError as e:
            if self.proc.poll() is None:
                raise
            raise AssertionError(f"{e}: the shell exited with {self.proc.returncode}:\n{self.output()[1]}")

    def wait(self, timeout=DEADLINE):
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the shell did not exit")
        if code != 0:
            # Shown with a failing test: the shell's own account of why, e.g. a sanitizer's report.
            print(f"shell exited with {code}; its stderr:\n{self.output()[1]}")
        return code

    def dismiss_failure_dialog(self, timeout=30):
        """Closes the dialog a failed start-up shows before the shell ends, with Escape as a person
        would; returns its title."""
        dialog = self.window(timeout)
        title = self.x.title(dialog)  # read while the dialog is still there
        for _ in range(3):  # a loaded machine may drop the key
            subprocess.run(["xdotool", "windowactivate", "--sync", str(dialog.id), "key", "Escape"],
                           env=dict(os.environ, DISPLAY=self.x.name), timeout=20)
            try:
                wait_for(lambda: not self.x.windows_of(self.pid), 10, what="the dialog gone")
                break
            except TimeoutError:
                pass
        return title

    def output(self):
        """Everything the shell wrote to stdout and stderr, once it has exited."""
        self.proc.wait(DEADLINE)
        for t in self._readers:
            t.join(DEADLINE)
        return tuple(bytes(b).decode("utf-8", "replace") for b in self._streams)

    def stderr_so_far(self):
        """What the shell has written to stderr until now, without waiting for it to exit."""
        return bytes(self._streams[1]).decode("utf-8", "replace")

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(10)
