"""Veltarin.exe under Wine against the fake WebView2 runtime: what the
application asks of the runtime and how it answers the page's requests."""
import re

import pytest

from fake_runtime import fake_runtime, run_program  # noqa: F401 (fixture)


@pytest.fixture(scope="session")
def service_url(exe):
    cache = (exe.parents[1] / "CMakeCache.txt").read_text(encoding="utf-8")
    return re.search(r"^SERVICE_URL:STRING=(.*)$", cache, re.M).group(1)


@pytest.mark.parametrize("locale,language", [("ru_RU.UTF-8", "ru-RU"), ("en_US.UTF-8", "en-US")])
def test_view_environment_settings_and_start_address(wine, exe, fake_runtime, service_url, tmp_path,
                                                     locale, language):
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, locale=locale)
    assert run.code == 0, run.stderr
    assert run.logged("create_environment") == ["check_running_instance=1 runtime_type=1"]
    assert run.logged("option Language") == [language]
    assert run.logged("setting IsStatusBarEnabled") == ["0"]
    assert run.logged("setting AreDevToolsEnabled") == ["0"]
    assert run.logged("setting IsZoomControlEnabled") == ["0"]
    assert run.logged("filter") == ["http://veltarin.localhost/* 0"]
    assert run.logged("navigate") == [service_url]


def test_new_windows_are_handled_and_the_asset_origin_answers_every_path(wine, exe, fake_runtime, service_url,
                                                                         tmp_path):
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, cues=[
        "new-window https://example.com/page?q=1",
        "resource GET http://veltarin.localhost/",
        "resource GET http://veltarin.localhost/deep/path/file.js?x=1",
    ])
    assert run.code == 0, run.stderr
    assert run.logged("new_window") == ["https://example.com/page?q=1 handled=1 new_window=0"]
    assert run.logged("popup_opened") == []

    responses = run.logged("resource_response")
    assert len(responses) == 2
    for response in responses:
        assert " status=200 reason=OK headers=Content-Type: text/html" in response
        assert "<title>Вельтарин</title>" in response
        assert service_url.rstrip("/") in response
