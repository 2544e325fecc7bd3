"""The WebView2 layer (loader and view) under Wine, against the fake runtime.

The harness program holds one view whose delegate echoes what reaches it;
the fake runtime logs what the shell asks for and raises events on cue.
"""
import shutil
import subprocess

import pytest

from fake_runtime import fake_runtime, local_app_data, path_from_env, run_program, windows_path  # noqa: F401 (fixture)

FAKE_VERSION = "120.0.2210.91"
STABLE = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
BETA = "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"


@pytest.fixture(scope="session")
def harness():
    return path_from_env("VELTARIN_WEBVIEW2_HARNESS")


@pytest.fixture
def run_harness(wine, harness, tmp_path):
    def run(**kwargs):
        return run_program(wine, harness, tmp_path, **kwargs)
    return run


@pytest.mark.parametrize("locale,language", [("ru_RU.UTF-8", "ru-RU"), ("en_US.UTF-8", "en-US")])
def test_environment_settings_and_navigation(wine, run_harness, fake_runtime, locale, language):
    run = run_harness(runtime_folder=fake_runtime, locale=locale)
    assert run.code == 0, run.stderr
    assert run.logged("create_environment") == ["check_running_instance=1 runtime_type=1"]
    assert run.logged("user_data_folder") == [local_app_data(wine) + "\\ru.veltarin.desktop"]
    assert run.logged("option AdditionalBrowserArguments") == ["--harness-argument=1 --second"]
    assert run.logged("option Language") == [language]
    assert run.logged("option TargetCompatibleBrowserVersion") == ["86.0.616.0"]
    assert run.logged("create_controller") == ["parent_is_window=1"]
    assert run.logged("setting") == ["IsStatusBarEnabled 0", "AreDevToolsEnabled 0", "IsZoomControlEnabled 0",
                                     "IsWebMessageEnabled 1", "IsScriptEnabled 1"]
    assert run.logged("filter") == ["http://veltarin.localhost/* 0 kinds=0xFFFFFFFF"]
    # Scripts are in place before the navigation, which comes last.
    steps = [line.split(" ")[0] for line in run.log]
    assert steps.index("navigate") > max(i for i, step in enumerate(steps) if step in ("script", "filter", "setting"))
    # The shell's own window.close() hook first, then the caller's scripts in order.
    scripts = run.logged("script")
    assert "CLOSE_MESSAGE" in scripts[0]
    assert scripts[1:] == ["window.harnessFirst = 1;", 'window.harnessSecond = "two";']
    assert run.logged("navigate") == ["https://service.invalid/"]
    assert "view ready at https://service.invalid/" in run.stdout
    assert run.log[-1] == "close content_window=1", "the controller is closed before its window"


def test_events_reach_the_delegate_and_answers_return(run_harness, fake_runtime):
    run = run_harness(runtime_folder=fake_runtime, cues=[
        "new-window https://example.com/page?q=1",
        "new-window https://allow-popup.example/",
        'web-message https://service.invalid/ {"cmd":"plugin:window|title"}',
        'web-message-json https://service.invalid/ {"cmd":1}',
        "resource GET http://veltarin.localhost/any/deep/path?x=1",
        "resource POST http://veltarin.localhost/",
        "resource GET http://veltarin.localhost/missing",
        "resource GET http://other.localhost/",
        "content-loading https://service.invalid/next",
    ])
    assert run.code == 0, run.stderr
    assert run.logged("new_window") == ["https://example.com/page?q=1 handled=1 new_window=0",
                                        "https://allow-popup.example/ handled=0 new_window=0"]
    assert run.logged("popup_opened") == ["https://allow-popup.example/"]

    assert 'message https://service.invalid/ {"cmd":"plugin:window|title"}' in run.stdout
    assert 'message https://service.invalid/ {"cmd":1}' in run.stdout  # non-strings arrive as JSON
    assert run.logged("post_web_message") == ['echo https://service.invalid/ {"cmd":"plugin:window|title"}',
                                              'echo https://service.invalid/ {"cmd":1}']

    # The delegate is asked by path, whatever the method; no answer is a 404.
    assert run.logged("resource_response") == [
        "http://veltarin.localhost/any/deep/path?x=1 status=200 reason=OK "
        "headers=Content-Type: text/html body=<p>/any/deep/path</p>",
        "http://veltarin.localhost/ status=200 reason=OK headers=Content-Type: text/html body=<p>/</p>",
        "http://veltarin.localhost/missing status=404 reason=Not Found headers= body=",
    ]
    assert run.logged("resource_not_intercepted") == ["http://other.localhost/"]
    assert "document replaced" in run.stdout


def install_runtime(wine, fake_runtime, tmp_path, hive, client_id, name):
    """Registers a copy of the fake runtime the way EdgeUpdate registers an installed one."""
    version_folder = tmp_path / name / FAKE_VERSION
    shutil.copytree(fake_runtime, version_folder)
    key = f"{hive}\\Software\\Microsoft\\EdgeUpdate\\ClientState\\{client_id}"
    subprocess.run(["wine", "reg", "add", key, "/v", "EBWebView", "/d", windows_path(version_folder), "/f",
                    "/reg:32"], env=wine.env, check=True, capture_output=True, timeout=60)
    return key


def remove_key(wine, key):
    subprocess.run(["wine", "reg", "delete", key, "/f", "/reg:32"], env=wine.env, capture_output=True, timeout=60)


def test_installed_runtime_found_in_registry(wine, run_harness, fake_runtime, tmp_path):
    keys = [install_runtime(wine, fake_runtime, tmp_path, "HKLM", BETA, "beta")]
    try:
        assert run_harness(args=["--version"]).stdout == [f"version {FAKE_VERSION} beta"]
        keys.append(install_runtime(wine, fake_runtime, tmp_path, "HKCU", STABLE, "stable"))
        # The runtime channel comes before beta, even per user against per machine.
        assert run_harness(args=["--version"]).stdout == [f"version {FAKE_VERSION}"]
        run = run_harness()
        assert run.code == 0, run.stderr
        assert run.logged("create_environment") == ["check_running_instance=1 runtime_type=0"]
    finally:
        for key in keys:
            remove_key(wine, key)


def test_missing_or_refused_runtime_fails_creation(run_harness, tmp_path):
    assert run_harness(args=["--version"]).code == 1

    run = run_harness()
    assert run.code == 101
    assert "creating the WebView2 environment failed with 0x80070002" in run.stderr
    assert run.log == []

    edge = tmp_path / "Microsoft" / "Edge" / "Application" / FAKE_VERSION
    edge.mkdir(parents=True)
    run = run_harness(runtime_folder=edge)
    assert run.code == 101
    assert "failed with 0x80070032" in run.stderr  # ERROR_NOT_SUPPORTED


@pytest.mark.parametrize("fail,step", [("environment", "creating the WebView2 environment"),
                                        ("controller", "creating the WebView2 controller")])
def test_runtime_failure_is_reported_with_its_code(run_harness, fake_runtime, fail, step):
    run = run_harness(runtime_folder=fake_runtime, fail=fail)
    assert run.code == 101
    assert f"{step} failed with 0x80004005" in run.stderr
    assert "navigate" not in " ".join(run.log)


def test_a_private_view_keeps_nothing_in_the_profile_folder(wine, run_harness, fake_runtime):
    profile = wine.root / "prefix" / "drive_c" / local_app_data(wine)[3:].replace("\\", "/") / "ru.veltarin.desktop"
    shutil.rmtree(profile, ignore_errors=True)
    run = run_harness(runtime_folder=fake_runtime, args=["--private"])
    assert run.code == 0, run.stderr
    assert run.logged("create_controller") == ["parent_is_window=1 private=1"]
    # The runtime's browser-wide state goes to a folder of the run's own, not to the profile.
    (folder,) = run.logged("user_data_folder")
    assert "ru.veltarin.desktop.private." in folder and not folder.startswith(local_app_data(wine))
    assert not profile.exists()

    # The same view without --private keeps the service's cookies there.
    run = run_harness(runtime_folder=fake_runtime)
    assert run.code == 0, run.stderr
    assert (profile / "EBWebView" / "Default" / "Cookies").is_file()


def test_the_records_background_shows_before_the_page(run_harness, fake_runtime):
    run = run_harness(runtime_folder=fake_runtime, args=["--background"])
    assert run.code == 0, run.stderr
    assert run.logged("default_background_color") == ["255 32 64 96"]
    assert run_harness(runtime_folder=fake_runtime).logged("default_background_color") == []


def test_a_fatal_error_in_an_event_of_the_view_ends_the_program_with_101(run_harness, fake_runtime):
    run = run_harness(runtime_folder=fake_runtime, cues=["new-window https://fatal.invalid/", "log after"])
    assert run.code == 101, run.stderr
    assert "fatal: fatal error in an event of the view" in run.stderr
