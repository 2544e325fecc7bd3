"""A headless Wayland compositor (sway) for the end-to-end tests, and the few things a desktop does
with it that no Debian tool does from a script: ask for an activation token as a launcher does, and
drive a pointer of its own. Both speak the Wayland wire protocol over the compositor's socket."""

import array
import json
import os
import socket
import struct
import subprocess
import tempfile
from pathlib import Path

from desktop import wait_for

CONFIG = """\
output HEADLESS-1 resolution 1920x1080 scale 1
# Compositors differ here; this one's default only marks the window urgent. A desktop that lets an
# activated window take the focus is what a launch with a token is for.
focus_on_window_activation focus
default_border normal 2
xwayland disable
"""


class Sway:
    """sway on the headless backend, with software rendering, in a runtime folder of its own."""

    def __init__(self, folder):
        folder = Path(folder)
        self.runtime = folder / "runtime"
        self.runtime.mkdir(mode=0o700, parents=True)
        config = folder / "sway.config"
        config.write_text(CONFIG)
        self.log = folder / "sway.log"
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK")}
        env.update(XDG_RUNTIME_DIR=str(self.runtime), WLR_BACKENDS="headless", WLR_HEADLESS_OUTPUTS="1",
                   WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        command = ["sway", "-c", str(config)]
        if os.getuid() == 0:
            # sway refuses to run as root: an unprivileged id of a user namespace of its own.
            command = ["unshare", "--user", "--map-user=1000", "--map-group=1000", *command]
        with open(self.log, "wb") as log:
            self.proc = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        self.socket = wait_for(lambda: next(iter(self.runtime.glob("wayland-[0-9]")), None) if self.alive() else
                               self._failed(), what="the compositor's socket")
        self.ipc = wait_for(lambda: next(iter(self.runtime.glob("sway-ipc.*.sock")), None), what="sway's IPC socket")
        wait_for(lambda: self.outputs(), what="an output")

    def alive(self):
        return self.proc.poll() is None

    def _failed(self):
        raise AssertionError(f"sway ended with {self.proc.returncode}:\n{self.log.read_text(errors='replace')}")

    def client_env(self):
        """What a Wayland client of this compositor needs in its environment."""
        return {"XDG_RUNTIME_DIR": str(self.runtime), "WAYLAND_DISPLAY": self.socket.name, "GDK_BACKEND": "wayland",
                "DISPLAY": None}

    def msg(self, *args, kind=None):
        command = ["swaymsg", "-s", str(self.ipc), "-r"]
        if kind:
            command += ["-t", kind]
        out = subprocess.run([*command, *args], capture_output=True, check=True, timeout=30).stdout
        return json.loads(out) if out.strip() else None

    def outputs(self):
        return self.msg(kind="get_outputs")

    def views(self):
        """Every window (a "view"), from the tree."""
        found = []

        def walk(node):
            if node.get("pid") is not None and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.msg(kind="get_tree"))
        return found

    def view_of(self, pid):
        return next((v for v in self.views() if v["pid"] == pid), None)

    def focused_view(self):
        return next((v for v in self.views() if v.get("focused")), None)

    def type(self, *args):
        """Real key presses through the compositor's virtual keyboard (wtype)."""
        env = dict(os.environ, XDG_RUNTIME_DIR=str(self.runtime), WAYLAND_DISPLAY=self.socket.name)
        subprocess.run(["wtype", *args], env=env, check=True, timeout=30)

    def screenshot(self):
        """The whole output as (width, height, rgb bytes), from grim."""
        env = dict(os.environ, XDG_RUNTIME_DIR=str(self.runtime), WAYLAND_DISPLAY=self.socket.name)
        data = subprocess.run(["grim", "-t", "ppm", "-"], env=env, capture_output=True, check=True, timeout=60).stdout
        magic, width, height, depth, pixels = data.split(maxsplit=4)
        assert magic == b"P6" and depth == b"255", data[:20]
        return int(width), int(height), pixels

    def stop(self):
        if self.alive():
            os.killpg(self.proc.pid, 15)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, 9)
                self.proc.wait(10)


class WaylandClient:
    """A bare Wayland connection: requests out, events in, objects by number."""

    def __init__(self, sway):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(str(sway.socket))
        self.buffer = b""
        self.next_id = 2
        self.globals = {}
        registry = self.new_id()
        self.send(1, 1, self.uint(registry))  # wl_display.get_registry
        self.roundtrip(lambda obj, op, body: self._global(registry, obj, op, body))

    @staticmethod
    def uint(*values):
        return struct.pack(f"<{len(values)}I", *values)

    @staticmethod
    def string(text):
        raw = text.encode() + b"\0"
        return struct.pack("<I", len(raw)) + raw + b"\0" * (-len(raw) % 4)

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, body=b"", fd=None):
        message = struct.pack("<II", obj, (8 + len(body)) << 16 | opcode) + body
        if fd is None:
            self.sock.sendall(message)
        else:
            self.sock.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", [fd]))])

    def events(self):
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from("<II", self.buffer)[1] >> 16:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise ConnectionError("the compositor closed the connection")
                self.buffer += chunk
            obj, word = struct.unpack_from("<II", self.buffer)
            size = word >> 16
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if obj == 1 and word & 0xFFFF == 0:  # wl_display.error
                raise AssertionError(f"Wayland protocol error: {body!r}")
            yield obj, word & 0xFFFF, body

    def roundtrip(self, handle=lambda obj, op, body: None):
        callback = self.new_id()
        self.send(1, 0, self.uint(callback))  # wl_display.sync
        for obj, op, body in self.events():
            if obj == callback:
                return
            handle(obj, op, body)

    def _global(self, registry, obj, op, body):
        if obj == registry and op == 0:  # wl_registry.global: name, interface, version
            name, length = struct.unpack_from("<II", body)
            interface = body[8:8 + length - 1].decode()
            self.globals[interface] = (name, struct.unpack_from("<I", body, 8 + length + (-length % 4))[0])

    def bind(self, interface, version):
        name, offered = self.globals[interface]
        obj = self.new_id()
        self.send(2, 0, self.uint(name) + self.string(interface) + self.uint(min(version, offered), obj))
        return obj

    def close(self):
        self.sock.close()


def activation_token(sway, app_id="ru.veltarin.desktop"):
    """A token as a launcher asks for one before it starts a program (xdg-activation-v1)."""
    client = WaylandClient(sway)
    try:
        activation = client.bind("xdg_activation_v1", 1)
        token = client.new_id()
        client.send(activation, 1, client.uint(token))  # get_activation_token
        client.send(token, 1, client.string(app_id))  # set_app_id
        client.send(token, 3)  # commit
        for obj, op, body in client.events():
            if obj == token and op == 0:  # done: the token
                return body[4:4 + struct.unpack_from("<I", body)[0] - 1].decode()
    finally:
        client.close()


class Pointer:
    """A pointer of the compositor's seat, as a person's mouse (wlr-virtual-pointer-unstable-v1)."""

    BUTTON_LEFT = 0x110

    def __init__(self, sway):
        self.sway = sway
        self.client = WaylandClient(sway)
        manager = self.client.bind("zwlr_virtual_pointer_manager_v1", 1)
        self.obj = self.client.new_id()
        self.client.send(manager, 0, self.client.uint(0, self.obj))  # create_virtual_pointer(no seat: the default)
        self.time = 0
        self.client.roundtrip()

    def click(self, x, y):
        """A left click at (x, y) of the layout, in logical pixels."""
        rect = self.sway.outputs()[0]["rect"]
        c, p = self.client, self.obj
        self.time += 10
        c.send(p, 1, c.uint(self.time, int(x), int(y), rect["width"], rect["height"]))  # motion_absolute
        c.send(p, 4, c.uint())  # frame
        for state in (1, 0):  # pressed, released
            self.time += 10
            c.send(p, 2, c.uint(self.time, self.BUTTON_LEFT, state))
            c.send(p, 4)
        c.roundtrip()

    def close(self):
        self.client.close()


class Keyboard:
    """A keyboard that stays plugged in (zwp-virtual-keyboard-v1). Without one, the seat has no
    keyboard until wtype adds its own for each run, and a program learns of it only after wtype
    has typed and gone; with one, the program holds the seat's keyboard from its start."""

    KEYMAP = (b'xkb_keymap { xkb_keycodes { include "evdev" }; xkb_types { include "complete" };'
              b' xkb_compat { include "complete" }; xkb_symbols { include "pc+us" }; };\0')

    def __init__(self, sway):
        self.client = WaylandClient(sway)
        manager = self.client.bind("zwp_virtual_keyboard_manager_v1", 1)
        seat = self.client.bind("wl_seat", 1)
        obj = self.client.new_id()
        self.client.send(manager, 0, self.client.uint(seat, obj))  # create_virtual_keyboard
        with tempfile.TemporaryFile() as keymap:
            keymap.write(self.KEYMAP)
            keymap.flush()
            # keymap(format: xkb v1, fd, size)
            self.client.send(obj, 0, self.client.uint(1, len(self.KEYMAP)), fd=keymap.fileno())
            self.client.roundtrip()

    def close(self):
        self.client.close()
