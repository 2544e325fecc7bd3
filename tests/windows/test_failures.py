"""When the service or the page fails, under Wine against the fake WebView2 runtime: the shell's
own pages stand in for the failed address, check it and reload by themselves, an unresponsive
page is offered a way out, the page may close the window, and a failed start is shown."""
import collections
import subprocess
import time

import pytest

from desktop import repeat_until, wait_for
from fake_runtime import fake_runtime, path_from_env, start, windows_path  # noqa: F401 (fixture)
from test_window_duties import RELOAD_AFTER_CRASH, close, main_window
from wine_env import WINE_DEADLINE

PAGE = "https://app.example/work?id=7"
FILE = "https://app.example/files/report.pdf"
# The shell's quiet check of the address, whatever wait it hands the page to count down.
PROBE = '"veltarin-shell-probe"'


@pytest.fixture(scope="session")
def window_controls():
    return path_from_env("VELTARIN_WINDOW_CONTROLS")


Control = collections.namedtuple("Control", "kind text centre height")


def controls(wine, tool):
    """The visible controls in the main window: class, text, centre on the screen and height."""
    result = subprocess.run(["wine", str(tool), "VeltarinWindow"], env=wine.env, capture_output=True, timeout=120)
    found = []
    for line in result.stdout.decode("utf-8").splitlines():
        kind, text, visible, rect = line.split("\t")
        left, top, right, bottom = (int(v) for v in rect.split())
        if visible == "1":
            found.append(Control(kind.lower(), text, ((left + right) // 2, (top + bottom) // 2), bottom - top))
    return found


def wait_controls_with(wine, tool, text, what):
    """The main window's visible controls, once one of them reads `text`."""
    def found():
        shown = controls(wine, tool)
        return shown if any(c.text == text for c in shown) else None
    return wait_for(found, WINE_DEADLINE, interval=0.5, what=what)


def press(wine, control, done, what):
    """A real click in the middle of `control`, made again until `done` says it took."""
    x, y = control.centre
    repeat_until(lambda: wine.x("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"), done,
                 WINE_DEADLINE, what=what)


@pytest.mark.parametrize("locale,retry", [("ru_RU.UTF-8", "Повторить"), ("en_US.UTF-8", "Retry")])
def test_a_failed_load_puts_up_the_shell_page_which_checks_the_address(wine, start, locale, retry):
    program = start([
        # A newer navigation that cancels the load is no failure.
        f"navigation-failed operation-canceled {PAGE}",
        f"navigation-failed cannot-connect {PAGE}",
    ], locale=locale)
    # The page's own load is not taken for the service's: it would stop the checks.
    wait_for(lambda: sum(PROBE in script for script in program.logged("execute_script")) >= 2, WINE_DEADLINE,
             what="the shell's page to check the address twice")
    pages = program.logged("html_page")
    assert len(pages) == 1
    assert retry in pages[0] and f'href="{PAGE}"' in pages[0]
    # It stands for the failed address: the view is not sent anywhere else.
    assert program.logged("navigate")[1:] == []
    assert close(wine, program) == 0, program.stderr()


def test_a_certificate_error_shows_its_reason_and_is_not_retried(wine, start):
    program = start([f"navigation-failed certificate-expired {PAGE}"])
    wait_for(lambda: program.logged("html_page"), WINE_DEADLINE, what="the shell's page")
    time.sleep(3)  # past the first check an unreachable service would get
    assert program.logged("execute_script") == []
    assert "certificate has expired" in program.logged("html_page")[0]
    assert close(wine, program) == 0, program.stderr()


@pytest.mark.parametrize("cues", [
    # The service's own error pages: the runtime calls them unsuccessful, with their status.
    [f"navigation-http 404 {PAGE}"],
    [f"navigation-http 401 {PAGE}"],
    # A link whose answer is a file: the runtime downloads it and the page stays as it was.
    [f"content-loading {PAGE}", f"download {FILE}"],
], ids=["404", "401", "download"])
def test_the_services_error_pages_and_downloads_are_no_failure(wine, start, service_url, cues):
    program = start([*cues, "log settled"])
    wait_for(lambda: program.logged("cue log settled"), WINE_DEADLINE, what="the cues to run")
    time.sleep(3)  # past the first check an unavailable service would get
    assert program.logged("html_page") == []
    assert program.logged("execute_script") == []
    assert program.logged("navigate") == [service_url]
    assert close(wine, program) == 0, program.stderr()


def test_a_crashed_page_is_reloaded_once_and_then_stays_with_its_button(wine, start, service_url):
    program = start([
        f"content-loading {PAGE}",
        "process-failed render-process-exited crashed",
        "await-navigation",
        "process-failed render-process-exited out-of-memory",
    ])
    wait_for(lambda: len(program.logged("html_page")) == 2, WINE_DEADLINE,
             what="the page after the second loss")
    time.sleep(2 * RELOAD_AFTER_CRASH + 1)  # well past the moment the first reload came
    assert program.logged("navigate") == [service_url, PAGE]
    first, second = program.logged("html_page")
    assert "The page stopped working" in first and f'href="{PAGE}"' in first
    assert f'href="{PAGE}"' in second
    assert close(wine, program) == 0, program.stderr()


@pytest.mark.parametrize("fail,ended", [
    (None, "render-process-exited crashed"),
    # Page.crash fails: the renderer process the environment lists is ended instead.
    ("page-crash", "render-process-exited terminated"),
], ids=["page-crash", "process-ended"])
def test_an_unresponsive_page_is_offered_a_reload_that_ends_its_renderer(wine, start, window_controls, fail, ended):
    program = start([f"content-loading {PAGE}", "process-failed render-process-unresponsive"], locale="ru_RU.UTF-8",
                    fail=fail)
    main_window(wine)
    shown = wait_controls_with(wine, window_controls, "Перезагрузить", "the offer to wait or reload")
    assert ("static", "Страница не отвечает.") in [(c.kind, c.text) for c in shown]
    # Beside the way back: the page stands on another origin than the service's.
    assert [c.text for c in shown if c.kind == "button" and c.text != "Вернуться в Вельтарин"] == [
        "Подождать", "Перезагрузить"]

    # A person clicks "Reload": the renderer is ended and the address loaded again at once.
    press(wine, next(c for c in shown if c.text == "Перезагрузить"), lambda: program.logged("devtools"),
          "the click on the button")
    wait_for(lambda: PAGE in program.logged("navigate"), WINE_DEADLINE, what="the reload")
    assert program.logged("devtools") == ["Page.crash {}"]
    assert program.logged("process_failed")[-1] == ended
    assert len(program.logged("renderer_ended")) == (1 if fail else 0)
    # Ended on request is no crash: no "page stopped working" in between.
    assert program.logged("html_page") == []
    wait_for(lambda: not any(c.text == "Перезагрузить" for c in controls(wine, window_controls)), WINE_DEADLINE,
             interval=0.5, what="the offer to go")
    assert close(wine, program) == 0, program.stderr()


def test_the_network_coming_back_checks_the_failed_address_at_once(wine, start):
    program = start([
        f"navigation-failed cannot-connect {PAGE}",
        "await-script",  # the shell's page is up and made its first check; the next waits 2 s
        "network-lost",
        "network-back",
        "network-back",  # no way back without a loss before it: nothing to tell
        "close",
    ])
    assert program.wait() == 0, program.stderr()
    # Each cue's message reaches the window before the next cue runs, and before any timer.
    log = program.logged("")
    told = ["probe" if line.startswith("execute_script ") else line for line in log[log.index("cue network-lost"):]
            if line.startswith("cue ") or (line.startswith("execute_script ") and PROBE in line)]
    assert told[:5] == ["cue network-lost", "cue network-back", "probe", "cue network-back", "cue close"]


def test_window_close_from_the_page_ends_the_program_with_0(wine, start):
    program = start([f"content-loading {PAGE}", "window-close-requested"])
    assert program.wait() == 0, program.stderr()
    # Through the close sequence, which closes the view while its window still stands.
    assert program.logged("close") == ["content_window=1"]


def test_window_close_from_the_services_page_closes_after_navigations_too(wine, start, service_url):
    # The engine refuses a script's close once the history holds more than one document.
    pages = [service_url, service_url + "orders", service_url + "orders/7"]
    program = start([f"content-loading {page}" for page in pages] +
                    [f"web-message {pages[-1]} {{const CLOSE_MESSAGE}}", "window-close-requested"])
    assert program.wait() == 0, program.stderr()
    assert program.logged("close") == ["content_window=1"]


def test_window_close_from_a_foreign_page_keeps_the_engines_rule(wine, start, service_url):
    program = start([f"content-loading {service_url}", "content-loading https://elsewhere.example/",
                     "web-message https://elsewhere.example/ {const CLOSE_MESSAGE}", "window-close-requested",
                     "log still-open", "close"])
    assert program.wait() == 0, program.stderr()
    log = program.logged("")
    # Nothing closed before the user's own close.
    assert log.index("window_close_refused") < log.index("cue log still-open") < log.index("cue close")
    assert program.logged("close") == ["content_window=1"]


def test_a_close_that_ends_while_a_document_commits_ends_cleanly(wine, start):
    program = start([
        f"content-loading {PAGE}",
        "close",
        # One turn of the loop later the page has agreed to close and is being unloaded: the new
        # document that commits now is what ends the close sequence.
        "log unloading",
        f"content-loading {PAGE}&next",
    ], extra_env={"WINEDEBUG": "warn+heap"})  # freed memory is overwritten: a use after free crashes
    assert program.wait() == 0, program.stderr()
    assert program.logged("close") == ["content_window=1"]


@pytest.mark.parametrize("fail,message", [
    ("controller", "creating the WebView2 controller failed with 0x80004005"),
    # A runtime that never answers, or whose browser process ends first, must not leave a hidden,
    # hung process behind.
    ("controller-never", "the WebView2 runtime did not make the view ready within 30 s"),
    ("environment-never", "the WebView2 runtime did not make the view ready within 30 s"),
    ("browser-exit", "starting the WebView2 browser process failed with 0x80004004"),
])
def test_a_failed_start_is_shown_and_ends_with_101(wine, exe, fake_runtime, tmp_path, fail, message):
    stderr = tmp_path / "stderr"
    with wine.run_exe(exe, stderr, {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(fake_runtime),
                                    "FAKE_WEBVIEW2_FAIL": fail, "LC_ALL": "en_US.UTF-8"}) as proc:
        # The title's first word is Cyrillic, which Wine may not write into WM_NAME as such.
        dialog = wait_for(lambda: (wine.x("xdotool", "search", "--onlyvisible", "--name", "could not start$")
                                   .split() or [None])[0], WINE_DEADLINE, interval=0.2, what="the failure's dialog")
        code = wine.answer_until_exit(dialog, proc)
    assert code == 101
    lines = stderr.read_bytes().replace(b"\r\n", b"\n").decode("utf-8", "replace").splitlines()
    assert any(message in line for line in lines), lines


def test_the_page_gets_the_keyboard_at_start_and_after_activation(wine, start):
    program = start([f"content-loading {PAGE}"])
    window = main_window(wine)
    # WebView2 gives the page the keyboard only when the host asks.
    wait_for(lambda: "0" in program.logged("move_focus"), WINE_DEADLINE, what="the page to get the keyboard")
    repeat_until(lambda: wine.x("xdotool", "key", "a"),
                 lambda: program.logged("page_key"), WINE_DEADLINE, what="a key to reach the page")
    asked = len(program.logged("move_focus"))
    wine.x("xdotool", "windowminimize", "--sync", window)
    repeat_until(lambda: wine.x("xdotool", "windowactivate", window),
                 lambda: len(program.logged("move_focus")) > asked, WINE_DEADLINE, what="the page to get it back")
    assert close(wine, program) == 0, program.stderr()


def test_the_question_strip_answers_tab_enter_and_esc(wine, start, window_controls, service_url):
    # A page of the service itself: no way-back bar beside the question.
    program = start([f"content-loading {service_url}work", "process-failed render-process-unresponsive",
                     "await-navigation", "process-failed render-process-unresponsive"])
    window = main_window(wine)

    def offered():
        return any(c.text == "Reload" for c in controls(wine, window_controls))

    def key(name, done, what):
        repeat_until(lambda: wine.x("xdotool", "key", name), done, WINE_DEADLINE, what=what)

    wait_for(offered, WINE_DEADLINE, interval=0.5, what="the question")
    # "Wait" has the keyboard; Tab reaches "Reload", Tab again the page, Shift+Tab in the page
    # comes back to "Reload", and Enter presses it.
    focused = len(program.logged("page_focused"))
    wine.x("xdotool", "key", "Tab")
    key("Tab", lambda: len(program.logged("page_focused")) > focused, "Tab past the last button to the page")
    assert "1" in program.logged("move_focus")
    key("shift+Tab", lambda: program.logged("move_focus_requested"), "Shift+Tab out of the page")
    assert program.logged("move_focus_requested")[-1] == "2 handled=1"
    key("Return", lambda: program.logged("devtools"), "Enter on Reload")
    assert program.logged("devtools") == ["Page.crash {}"]
    # The answered question's button does not keep the keyboard: the page has it again.
    wait_for(lambda: program.logged("move_focus")[-1] == "0", WINE_DEADLINE, what="the page to get the keyboard")

    # Asked again after the reload: Esc answers "Wait", which ends nothing.
    wait_for(offered, WINE_DEADLINE, interval=0.5, what="the question again")
    key("Escape", lambda: not offered(), "Esc on the question")
    assert program.logged("devtools") == ["Page.crash {}"]
    assert close(wine, program) == 0, program.stderr()
