"""Veltarin.exe under Wine against the fake WebView2 runtime: what the
application asks of the runtime and how it answers the page's requests."""
import json
import re
import subprocess

import pytest

from fake_runtime import fake_runtime, local_app_data, run_program  # noqa: F401 (fixture)
from wine_env import wait_for

DEFAULT_ENGINE_ARGS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                       "--autoplay-policy=no-user-gesture-required")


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
    # The record names no data directory, proxy or engine arguments.
    assert run.logged("user_data_folder") == [local_app_data(wine) + "\\ru.veltarin.desktop"]
    assert run.logged("option AdditionalBrowserArguments") == [DEFAULT_ENGINE_ARGS]
    assert run.logged("option Language") == [language]
    assert run.logged("setting IsStatusBarEnabled") == ["0"]
    assert run.logged("setting AreDevToolsEnabled") == ["0"]
    assert run.logged("setting IsZoomControlEnabled") == ["0"]
    assert run.logged("filter") == ["http://veltarin.localhost/* 0"]
    assert run.logged("navigate") == [service_url]


@pytest.fixture
def default_browser(tmp_path):
    """A Linux default browser, set the way a user sets one for xdg-open: a desktop
    entry chosen in a private mimeapps.list. It records each address it gets. It takes
    ftp too, which Wine hands to the browser like https, so a leak would show."""
    opened = tmp_path / "opened.txt"
    browser = tmp_path / "browser"
    browser.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{opened}'\n")
    browser.chmod(0o755)
    applications = tmp_path / "data" / "applications"
    applications.mkdir(parents=True)
    (applications / "recording-browser.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recording browser\n"
        f"Exec={browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/ftp;\n")
    (tmp_path / "config").mkdir()
    (tmp_path / "config" / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
        "x-scheme-handler/https=recording-browser.desktop\nx-scheme-handler/ftp=recording-browser.desktop\n")
    # No desktop session and no BROWSER: xdg-open's own lookup decides.
    env = {"XDG_CONFIG_HOME": str(tmp_path / "config"), "XDG_DATA_HOME": str(tmp_path / "data"), "BROWSER": None,
           "XDG_CURRENT_DESKTOP": None, "DESKTOP_SESSION": None, "KDE_FULL_SESSION": None,
           "GNOME_DESKTOP_SESSION_ID": None}
    return env, opened


def test_new_windows_go_to_the_default_browser_and_the_asset_origin_answers_every_path(
        wine, exe, fake_runtime, service_url, default_browser, tmp_path):
    env, opened = default_browser
    link = "https://example.com/a%20b?q=1&r=2#frag"
    # Wine would hand ftp to the browser as it does https; javascript has no handler there.
    refused = ["ftp://example.com/file.txt", "javascript:alert(1)"]
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, extra_env=env, cues=[
        *(f"new-window {url}" for url in refused),
        f"new-window {link}",
        "resource GET http://veltarin.localhost/",
        "resource GET http://veltarin.localhost/deep/path/file.js?x=1",
    ])
    assert run.code == 0, run.stderr
    # Every request is taken from the engine: no popup, whatever became of it.
    assert run.logged("new_window") == [f"{url} handled=1 new_window=0" for url in
                                        (*refused, link)]
    assert run.logged("popup_opened") == []

    # ShellExecuteExW -> winebrowser -> xdg-open -> the browser, after the program may have ended.
    assert wait_for(lambda: opened.exists() and opened.read_text(), 60), "the default browser got nothing"
    subprocess.run(["wineserver", "--wait"], env=wine.env, timeout=60)
    assert opened.read_text().splitlines() == [link]

    responses = run.logged("resource_response")
    assert len(responses) == 2
    for response in responses:
        assert " status=200 reason=OK headers=Content-Type: text/html" in response
        assert "<title>Вельтарин</title>" in response
        assert service_url.rstrip("/") in response


def bridge_replies(run):
    """Arguments of each reply the bridge sent back: [id, origin, ok, JSON text]."""
    calls = [re.fullmatch(r"__veltarinShim\.reply\((.*)\);", script, re.S) for script in run.logged("execute_script")]
    return [json.loads("[" + call.group(1) + "]") for call in calls if call]


def test_bridge_answers_by_the_message_source_and_drops_a_wrong_key(wine, exe, fake_runtime, tmp_path):
    body = '{"cmd":"plugin:window|title","args":{}}'
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, cues=[
        # As the bridge script posts it: key, request id, the page's origin, the call.
        f"web-message https://example.com/ {{const KEY}}\\n1\\nhttps://example.com\\n{body}",
        f"web-message https://example.com/ not-the-key\\n2\\nhttps://example.com\\n{body}",
        # The same call from the asset origin: a local page, so allowed.
        f"web-message http://veltarin.localhost/index.html {{const KEY}}\\n3\\nhttp://veltarin.localhost\\n{body}",
    ])
    assert run.code == 0, run.stderr
    assert run.logged("cue_constant_missing") == []
    assert len(run.logged("web_message")) == 3
    replies = bridge_replies(run)
    assert [reply[:3] for reply in replies] == [[1, "https://example.com", False],
                                                [3, "http://veltarin.localhost", True]]
    assert json.loads(replies[0][3]) == "Command plugin:window|title not allowed by ACL"
    assert json.loads(replies[1][3]) == "Вельтарин"
    assert "bridge: dropped a request: its bridge key does not match" in run.stderr
