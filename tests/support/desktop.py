"""What every suite that drives real windows shares: a private X display with a window manager,
and waits that hold on a busy machine.

Deadlines here are ceilings, not expectations: a wait returns as soon as its condition holds, so
a generous deadline costs nothing on a quiet machine and keeps a loaded one from failing a test."""

import itertools
import os
import subprocess
import tempfile
import time

from Xlib import X, display as xdisplay

# Start-up of the engine or of Wine on a loaded machine can take tens of seconds.
DEADLINE = 60.0


def wait_for(predicate, timeout=DEADLINE, interval=0.05, what="condition"):
    """The first true value of `predicate()`; TimeoutError naming `what` once `timeout` has passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def repeat_until(action, done, timeout=DEADLINE, every=3.0, what="condition"):
    """Does `action()`, then again every `every` seconds, until `done()` is true.

    For input a busy machine may lose on its way: a wheel turn the engine scrolls by itself before
    it knows that the page listens, a key for a dialog still being set up. Only for actions that
    may safely happen twice."""
    deadline = time.monotonic() + timeout
    for attempt in itertools.count(1):
        action()
        left = deadline - time.monotonic()
        try:
            return wait_for(done, max(0.0, min(every, left)), what=what)
        except TimeoutError:
            if time.monotonic() >= deadline:
                raise TimeoutError(f"timed out after {timeout:g} s and {attempt} tries waiting for {what}") from None
            print(f"still waiting for {what} after try {attempt}: trying again")  # shown with a failing test


def net_wm_icons(values):
    """The images of a _NET_WM_ICON value (width, height, then one cardinal per pixel, image after
    image) as [(width, height, [cardinal, ...]), ...]."""
    images, pos = [], 0
    while pos + 2 <= len(values):
        w, h = values[pos], values[pos + 1]
        images.append((w, h, [v & 0xFFFFFFFF for v in values[pos + 2:pos + 2 + w * h]]))
        pos += 2 + w * h
    return images


def argb_cardinals(rgba):
    """Straight RGBA bytes as _NET_WM_ICON holds them: alpha, red, green, blue from the top bits down."""
    return [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2] for i in range(0, len(rgba), 4)]


class Display:
    """Xvfb on a free display number, plus openbox, so windows get frames, placement and close
    requests as on a user's desktop."""

    def __init__(self, width=1920, height=1080):
        read_fd, write_fd = os.pipe()
        log = tempfile.TemporaryFile()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.xvfb.kill()
            self.xvfb.wait()
            log.seek(0)
            raise RuntimeError("Xvfb did not start:\n" + log.read().decode("utf-8", "replace"))
        log.close()  # what it says once running is of no use here
        self.name = ":" + number
        self.wm, self.d = None, None
        try:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.name),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.d = xdisplay.Display(self.name)
            # A key whose release a busy machine delays would repeat, and act twice.
            self.d.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
            # Windows mapped before the manager runs would get neither frame nor placement.
            wait_for(lambda: self.prop(self.d.screen().root, "_NET_SUPPORTING_WM_CHECK"), what="the window manager")
        except BaseException:
            self.stop()
            raise

    def atom(self, name):
        return self.d.intern_atom(name)

    def prop(self, win, name, kind=X.AnyPropertyType):
        try:
            p = win.get_full_property(self.atom(name), kind)
        except Exception:
            return None
        return p.value if p else None

    def stop(self):
        if self.d is not None:
            try:
                self.d.close()
            except Exception:
                pass
        for p in filter(None, (self.wm, self.xvfb)):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
