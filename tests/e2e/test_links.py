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

    def wait_opened(self, count):
        return wait_for(lambda: len(self.opened()) >= count and self.opened(),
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


FROM_LINK = "https://example.com/from-link?a=1"
LINK_PAGE = page(
    f'<a id="blank" href="{FROM_LINK}" target="_blank" '
    'style="position:fixed;left:0;top:0;width:100%;height:50%;display:block">new window</a>'
    '<a id="plain" href="/second" '
    'style="position:fixed;left:0;top:50%;width:100%;height:50%;display:block">same window</a>',
    "onload = () => fetch('/ready');")


@pytest.mark.parametrize("y, button, opened", [
    (200, 1, [FROM_LINK]),  # target="_blank": to the default browser
    (700, 1, []),           # a plain link: the main window follows it
    (200, 3, [FROM_LINK]),  # the context menu's "Open Link in New Window" on the target="_blank" one
], ids=["blank-target-click", "plain-click", "context-menu-new-window"])
def test_following_a_link(xserver, service, launch, browser, y, button, opened):
    service.route("/", LINK_PAGE)
    service.route("/ready", "ok", "text/plain")
    service.route("/second", page("second"))
    shell, win = start(launch, browser, service, xserver)

    # Clicked once, the page loaded and the window active: a click made again could open twice, and
    # unlike a wheel turn a click is not lost on the way to a page that is ready.
    xserver.activate(win)
    xserver.click(win, 700, y, button)
    if button == 3:
        # Keys go to the menu once it is on screen: it holds the keyboard from then on.
        wait_for(xserver.popup_menus, what="the link's context menu")
        # The link menu starts with "Open Link" and "Open Link in New Window".
        xserver.xdotool("key", "--delay", "100", "Down", "Down", "Return")
    if opened:
        browser.wait_opened(len(opened))
    else:
        service.wait_hit("/second")
    settle()
    assert browser.opened() == opened
    assert bool(service.hits("/second")) == (not opened)
    assert_one_window_on_its_page(shell, xserver, service)


@pytest.mark.parametrize("target, handled", [
    # The fake browser handles these, so only the shell's refusal keeps them from it.
    ("file:///etc/hostname", ALL),
    ("veltarin-test:run?x=1", ALL),
    # Allowed, but nothing on the system handles mailto here.
    ("mailto:nobody@example.com", WEB),
], ids=["file", "custom", "mailto-without-handler"])
def test_what_is_refused_or_unhandled_opens_and_shows_nothing(xserver, service, launch, tmp_path, target, handled):
    browser = FakeBrowser(tmp_path / "home", handled)
    # An address opened afterwards shows the first one has been dealt with.
    service.route("/", page("", f"onload = () => {{ window.open({target!r}); fetch('/ready'); "
                                "setTimeout(() => { window.open('https://example.com/after'); }, 500); };"))
    service.route("/ready", "ok", "text/plain")
    before = {w.id for w in xserver.clients()}
    shell, _ = start(launch, browser, service, xserver)

    browser.wait_opened(1)
    settle()
    assert browser.opened() == ["https://example.com/after"]
    assert_one_window_on_its_page(shell, xserver, service)
    assert len({w.id for w in xserver.clients()} - before) == 1


CONTACT_PAGE = page(
    '<a href="mailto:support@example.com?subject=%D0%92%D0%BE%D0%BF%D1%80%D0%BE%D1%81" '
    'style="position:fixed;left:0;top:0;width:100%;height:50%;display:block">Написать в поддержку</a>'
    '<a href="tel:+79000000000" '
    'style="position:fixed;left:0;top:50%;width:100%;height:50%;display:block">Позвонить</a>',
    "onload = () => fetch('/ready'); onpagehide = () => fetch('/left');")


@pytest.mark.parametrize("lang", ["ru_RU.UTF-8", "en_US.UTF-8"])
def test_a_plain_mail_or_phone_link_goes_to_its_handler_and_the_page_stays(xserver, service, launch, browser, lang):
    service.route("/", CONTACT_PAGE)
    service.route("/ready", "ok", "text/plain")
    service.route("/left", "ok", "text/plain")
    shell = launch(home=browser.home, env={"LANG": lang})
    win = shell.window()
    service.wait_hit("/ready")
    xserver.activate(win)

    xserver.click(win, 700, 200)
    assert browser.wait_opened(1) == ["mailto:support@example.com?subject=%D0%92%D0%BE%D0%BF%D1%80%D0%BE%D1%81"]
    xserver.click(win, 700, 700)
    assert browser.wait_opened(2)[1] == "tel:+79000000000"
    settle()
    assert len(browser.opened()) == 2
    assert_one_window_on_its_page(shell, xserver, service)
    assert not service.hits("/left"), "the page must not be left"
