"""New-window requests leave the shell for the user's default handler; nothing opens a second window.

A fake default browser stands in for the user's: a desktop entry in the run's own XDG folders,
made the default for the URL schemes with xdg-mime, whose program appends every argument it gets
to a file."""

import os
import subprocess
import time
from pathlib import Path

import pytest

from harness import PORT, wait_for

ORIGIN = f"http://127.0.0.1:{PORT}"
WEB = ("x-scheme-handler/http", "x-scheme-handler/https")
ALL = WEB + ("x-scheme-handler/mailto", "x-scheme-handler/tel",
             # Handled too, so that only the shell's own refusal keeps them from being opened.
             "x-scheme-handler/veltarin-test", "x-scheme-handler/file", "text/plain")


class FakeBrowser:
    def __init__(self, home, mime_types):
        self.home = Path(home)
        self.log = self.home / "opened.txt"
        apps = self.home / "data" / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        (self.home / "config").mkdir(parents=True, exist_ok=True)
        program = self.home / "fake-browser"
        program.write_text(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a" >> "{self.log}"; done\n')
        program.chmod(0o755)
        (apps / "veltarin-fake-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Fake Browser\nNoDisplay=true\n"
            f"Exec={program} %u\nMimeType={';'.join(mime_types)};\n")
        env = dict(os.environ, HOME=str(self.home), XDG_DATA_HOME=str(self.home / "data"),
                   XDG_CONFIG_HOME=str(self.home / "config"))
        env.pop("XDG_CURRENT_DESKTOP", None)
        for t in mime_types:
            subprocess.run(["xdg-mime", "default", "veltarin-fake-browser.desktop", t], env=env, check=True)
        subprocess.run(["update-desktop-database", str(apps)], env=env, check=True)

    def opened(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def wait_opened(self, count, timeout=20):
        return wait_for(lambda: len(self.opened()) >= count and self.opened(), timeout,
                        what=f"{count} address(es) at the default browser")


@pytest.fixture
def browser(tmp_path):
    return FakeBrowser(tmp_path / "home", ALL)


def page(body, script=""):
    return (f"<!doctype html><html><head><title>links</title></head><body>{body}"
            f"<script>{script}</script></body></html>")


def settle(seconds=1.5):
    """Room for a late second delivery or a stray window to show up."""
    time.sleep(seconds)


def start(launch, browser, service, xserver):
    shell = launch(home=browser.home)
    win = shell.window()
    service.wait_hit("/ready")
    return shell, win


def assert_one_window_on_its_page(shell, xserver, service):
    assert shell.proc.poll() is None, "the shell should still run"
    assert len(xserver.windows_of(shell.pid)) == 1
    assert len(service.hits("/")) == 1, "the main window must not navigate or reload"


@pytest.mark.parametrize("call", [
    'window.open("https://example.com/opened?x=1&y=%20z#frag")',
    'window.open("https://example.com/opened?x=1&y=%20z#frag", "_blank", '
    '"width=300,height=200,left=10,top=20,toolbar=yes,resizable=yes")',
    'window.open("https://example.com/opened?x=1&y=%20z#frag", "named-target")',
], ids=["plain", "features", "named"])
def test_window_open_without_gesture_reaches_the_default_browser_once(xserver, service, launch, browser, call):
    # Called from onload: no user gesture.
    service.route("/", page("", f"onload = () => {{ const w = {call}; "
                                f"fetch('/ready?' + (w === null ? 'null' : 'window')); }};"))
    service.route("/ready", "ok", "text/plain")
    before = {w.id for w in xserver.clients()}
    shell, _ = start(launch, browser, service, xserver)

    assert browser.wait_opened(1) == ["https://example.com/opened?x=1&y=%20z#frag"]
    settle()
    assert browser.opened() == ["https://example.com/opened?x=1&y=%20z#frag"]
    assert_one_window_on_its_page(shell, xserver, service)
    assert len({w.id for w in xserver.clients()} - before) == 1  # the main window only
    assert service.hits("/ready")[0]["path"] == "/ready?null"  # the page got no window object


def test_two_calls_in_a_row_give_two_deliveries(xserver, service, launch, browser):
    service.route("/", page("", "onload = () => { window.open('https://example.com/one'); "
                                "window.open('mailto:someone@example.com?subject=Hi'); fetch('/ready'); };"))
    service.route("/ready", "ok", "text/plain")
    shell, _ = start(launch, browser, service, xserver)

    browser.wait_opened(2)
    settle()
    assert sorted(browser.opened()) == ["https://example.com/one", "mailto:someone@example.com?subject=Hi"]
    assert_one_window_on_its_page(shell, xserver, service)


LINK_PAGE = page(
    '<a id="blank" href="https://example.com/from-link?a=1" target="_blank" '
    'style="position:fixed;left:0;top:0;width:100%;height:50%;display:block">new window</a>'
    '<a id="plain" href="/second" '
    'style="position:fixed;left:0;top:50%;width:100%;height:50%;display:block">same window</a>',
    "onload = () => fetch('/ready');")


def click(xserver, win, x, y, button=1):
    env = dict(os.environ, DISPLAY=xserver.name)
    subprocess.run(["xdotool", "windowactivate", "--sync", str(win.id)], env=env, check=False, timeout=10)
    subprocess.run(["xdotool", "mousemove", "--window", str(win.id), str(x), str(y), "click", str(button)],
                   env=env, check=True, timeout=10)


def keys(xserver, *names):
    env = dict(os.environ, DISPLAY=xserver.name)
    for name in names:
        subprocess.run(["xdotool", "key", name], env=env, check=True, timeout=10)
        time.sleep(0.2)


def test_click_on_a_blank_target_link_opens_it_in_the_default_browser(xserver, service, launch, browser):
    service.route("/", LINK_PAGE)
    service.route("/ready", "ok", "text/plain")
    service.route("/second", page("second"))
    shell, win = start(launch, browser, service, xserver)

    click(xserver, win, 700, 200)
    assert browser.wait_opened(1) == ["https://example.com/from-link?a=1"]
    settle()
    assert browser.opened() == ["https://example.com/from-link?a=1"]
    assert not service.hits("/second")
    assert_one_window_on_its_page(shell, xserver, service)


def test_plain_click_on_a_link_navigates_the_main_window(xserver, service, launch, browser):
    service.route("/", LINK_PAGE)
    service.route("/ready", "ok", "text/plain")
    service.route("/second", page("second"))
    shell, win = start(launch, browser, service, xserver)

    click(xserver, win, 700, 700)
    service.wait_hit("/second")
    settle()
    assert browser.opened() == []
    assert len(xserver.windows_of(shell.pid)) == 1


def test_context_menu_open_in_new_window_goes_to_the_default_browser(xserver, service, launch, browser):
    service.route("/", LINK_PAGE)
    service.route("/ready", "ok", "text/plain")
    shell, win = start(launch, browser, service, xserver)

    click(xserver, win, 700, 200, button=3)
    time.sleep(0.5)
    # The link menu starts with "Open Link" and "Open Link in New Window".
    keys(xserver, "Down", "Down", "Return")
    assert browser.wait_opened(1) == ["https://example.com/from-link?a=1"]
    settle()
    assert browser.opened() == ["https://example.com/from-link?a=1"]
    assert_one_window_on_its_page(shell, xserver, service)


@pytest.mark.parametrize("target", ["file:///etc/hostname", "veltarin-test:run?x=1"], ids=["file", "custom"])
def test_other_schemes_are_not_handed_to_the_system(xserver, service, launch, browser, target):
    # The fake browser handles both, so only the shell's refusal keeps them from it.
    service.route("/", page("", f"onload = () => {{ window.open({target!r}); fetch('/ready'); "
                                "setTimeout(() => { window.open('https://example.com/after'); }, 300); };"))
    service.route("/ready", "ok", "text/plain")
    before = {w.id for w in xserver.clients()}
    shell, _ = start(launch, browser, service, xserver)

    browser.wait_opened(1)
    settle()
    assert browser.opened() == ["https://example.com/after"]
    assert_one_window_on_its_page(shell, xserver, service)
    assert len({w.id for w in xserver.clients()} - before) == 1


def test_scheme_without_a_handler_opens_and_shows_nothing(xserver, service, launch, tmp_path):
    browser = FakeBrowser(tmp_path / "home", WEB)  # nothing handles mailto here
    service.route("/", page("", "onload = () => { window.open('mailto:nobody@example.com'); fetch('/ready'); "
                                "setTimeout(() => { window.open('https://example.com/after'); }, 500); };"))
    service.route("/ready", "ok", "text/plain")
    before = {w.id for w in xserver.clients()}
    shell, _ = start(launch, browser, service, xserver)

    browser.wait_opened(1)
    settle()
    assert browser.opened() == ["https://example.com/after"]
    assert_one_window_on_its_page(shell, xserver, service)
    assert len({w.id for w in xserver.clients()} - before) == 1
