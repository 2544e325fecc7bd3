"""The core's bars in the Windows window, under Wine against the fake WebView2 runtime: the same
rules as on Linux, shown in the window's own strips and answered with real clicks."""
from desktop import wait_for
from fake_runtime import fake_runtime, start  # noqa: F401 (fixtures)
from test_failures import controls, press, wait_controls_with, window_controls  # noqa: F401 (fixture)
from test_window_duties import close, main_window
from wine_env import WINE_DEADLINE

RETURN = "Вернуться в Вельтарин"


def test_a_page_of_another_site_offers_the_way_back_to_the_service(wine, start, window_controls, service_url):
    # A plain link leads the window to another site, which commits there.
    program = start(["content-loading https://sso.example.com/login"], locale="ru_RU.UTF-8")
    main_window(wine)
    shown = wait_controls_with(wine, window_controls, RETURN, "the way-back bar")
    assert ("static", "Вы на сайте sso.example.com") in [(c.kind, c.text) for c in shown]

    # WebView2 names no history entries: the way back loads the service.
    press(wine, next(c for c in shown if c.text == RETURN),
          lambda: program.logged("navigate").count(service_url) >= 2, "the click on the button")
    wait_for(lambda: not any(c.text == RETURN for c in controls(wine, window_controls)), WINE_DEADLINE,
             interval=0.5, what="the bar to go")
    assert close(wine, program) == 0, program.stderr()


def test_a_foreign_pages_own_blank_document_keeps_the_way_back(wine, start, window_controls):
    program = start(["content-loading https://evil.example/login", "content-loading about:blank",
                     "log blank-committed"], locale="ru_RU.UTF-8")
    main_window(wine)
    wait_for(lambda: program.logged("cue log") == ["blank-committed"], WINE_DEADLINE, what="the blank document")
    shown = wait_controls_with(wine, window_controls, RETURN, "the way-back bar")
    assert ("static", "Вы на сайте evil.example") in [(c.kind, c.text) for c in shown]
    assert close(wine, program) == 0, program.stderr()
