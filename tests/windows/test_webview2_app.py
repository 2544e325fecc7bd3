"""Veltarin.exe under Wine against the fake WebView2 runtime: what the
application asks of the runtime and how it answers the page's requests."""
import json
import pathlib
import re
import struct
import subprocess
import zlib

import pytest

from desktop import wait_for
from fake_runtime import fake_runtime, local_app_data, run_program  # noqa: F401 (fixture)
from wine_env import WINE_DEADLINE

DEFAULT_ENGINE_ARGS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                       "--autoplay-policy=no-user-gesture-required")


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
    assert run.logged("filter") == ["http://veltarin.localhost/* 0 kinds=0xFFFFFFFF"]
    assert run.logged("navigate") == [service_url]


def test_new_windows_go_to_the_default_browser_and_the_asset_origin_answers_every_path(
        wine, exe, fake_runtime, service_url, default_browser, tmp_path):
    link = "https://example.com/a%20b?q=1&r=2#frag"
    # Wine would hand ftp to the browser as it does https; javascript has no handler there.
    refused = ["ftp://example.com/file.txt", "javascript:alert(1)"]
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, extra_env=default_browser.env, cues=[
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
    opened = default_browser.opened
    wait_for(lambda: opened.exists() and opened.read_text(), WINE_DEADLINE, what="the address at the default browser")
    subprocess.run(["wineserver", "--wait"], env=wine.env, timeout=WINE_DEADLINE)
    assert opened.read_text().splitlines() == [link]

    responses = run.logged("resource_response")
    assert len(responses) == 2
    for response in responses:
        assert " status=200 reason=OK headers=Content-Type: text/html" in response
        assert "<title>Вельтарин</title>" in response
        assert service_url.rstrip("/") in response


def test_a_foreign_page_hands_over_only_what_the_runtime_calls_user_initiated(
        wine, exe, fake_runtime, default_browser, tmp_path):
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, extra_env=default_browser.env, cues=[
        # The service's own page, with no gesture: as it always was.
        "new-window-unasked https://example.com/service",
        "content-loading https://evil.example/",
        "new-window-unasked https://example.com/unasked",
        # Its own blank document is still the foreign page's.
        "content-loading about:blank",
        "new-window-unasked https://example.com/blank",
        "new-window https://example.com/clicked",
    ])
    assert run.code == 0, run.stderr
    # Refused or not, no request opens a window of the engine's.
    assert run.logged("popup_opened") == []
    refused = [line for line in run.stderr.splitlines() if line.startswith("new window: refused")]
    assert refused == ["new window: refused https://example.com/unasked from https://evil.example: "
                       "third-party content asked without a user action",
                       "new window: refused https://example.com/blank from https://evil.example: "
                       "third-party content asked without a user action"]
    opened = default_browser.opened
    wait_for(lambda: opened.exists() and len(opened.read_text().splitlines()) >= 2, WINE_DEADLINE,
             what="two addresses at the default browser")
    subprocess.run(["wineserver", "--wait"], env=wine.env, timeout=WINE_DEADLINE)
    assert sorted(opened.read_text().splitlines()) == ["https://example.com/clicked", "https://example.com/service"]


def shim_texts(run, kind):
    """The fields of each web message of `kind` the shell posted to the page's shim."""
    fields = {"reply": 4, "event": 2}[kind]
    return [text.split("\n", fields)[1:] for text in run.logged("post_web_message") if text.startswith(kind + "\n")]


def bridge_replies(run):
    """Each reply the bridge sent back, by web message: [id, origin, ok, JSON text]. No reply
    travels as a script."""
    assert run.logged("execute_script") == []
    return [[int(id), origin, {"1": True, "0": False}[flag], text]
            for id, origin, flag, text in shim_texts(run, "reply")]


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


def run_documents(scripts, documents):
    """Opens `documents` with the shell's page scripts in Node, as WebView2 would (page_documents.js)."""
    driver = pathlib.Path(__file__).with_name("page_documents.js")
    result = subprocess.run(["node", str(driver)], input=json.dumps({"scripts": scripts, "documents": documents}),
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def test_replies_reach_the_page_by_web_message_only_while_it_keeps_the_requests_origin(wine, exe, fake_runtime,
                                                                                     tmp_path):
    local, hosted = "http://veltarin.localhost", "https://example.com"
    version = json.dumps({"cmd": "plugin:app|version", "args": {}}, separators=(",", ":"))

    def request(page, n, cmd, args):
        body = json.dumps({"cmd": cmd, "args": args}, separators=(",", ":"))
        origin = local if page.startswith(local) else hosted
        return f"web-message {page} {{const KEY}}\\n{n}\\n{origin}\\n{body}"
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, cues=[
        request(local + "/index.html", 1, "plugin:app|version", {}),
        request(hosted + "/", 1, "plugin:app|version", {}),
        request(local + "/index.html", 2, "plugin:event|listen", {"event": "a", "handler": 2}),
        request(local + "/index.html", 3, "plugin:event|emit", {"event": "a", "payload": "heard"}),
    ])
    assert run.code == 0, run.stderr
    assert run.logged("cue_constant_missing") == []
    sent = run.logged("post_web_message")
    assert [text.split("\n", 1)[0] for text in sent] == ["reply", "reply", "reply", "event", "reply"]
    assert run.logged("execute_script") == []

    # The scripts the shell gave the view run in two documents, as WebView2 runs them, and the
    # shell's messages arrive in each: one of the local origin, which made the calls the shell
    # answered, and one of the hosted page, whose call has the same number.
    scripts = run.logged("script")
    key = re.search(r'const KEY = "([^"]*)";', "".join(scripts)).group(1)
    here, there = run_documents(scripts, [
        {"url": local + "/index.html", "calls": [["plugin:app|version", {}]], "callbacks": 1, "messages": sent},
        {"url": hosted + "/", "calls": [["plugin:app|version", {}]], "messages": sent},
    ])
    # The shim posts what the shell takes (the cues above are written that way).
    assert here["posted"] == [f"{key}\n1\n{local}\n{version}"]
    assert there["posted"] == [f"{key}\n1\n{hosted}\n{version}"]
    assert here["calls"] == [{"state": "resolved", "value": "0.1.4"}]
    assert [[event["event"], event["payload"]] for event in here["heard"][0]] == [["a", "heard"]]
    # The local page's answer came first, and was not the hosted page's to have.
    assert there["calls"] == [{"state": "rejected", "value": "Command plugin:app|version not allowed by ACL"}]


def test_a_new_document_takes_the_old_pages_listeners_along(wine, exe, fake_runtime, tmp_path):
    def call(n, page, cmd, args):
        body = json.dumps({"cmd": cmd, "args": args}, separators=(",", ":"))
        return f"web-message http://veltarin.localhost/{page} {{const KEY}}\\n{n}\\nhttp://veltarin.localhost\\n{body}"
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, cues=[
        call(1, "first.html", "plugin:event|listen", {"event": "a", "handler": 1}),
        call(2, "first.html", "plugin:event|emit", {"event": "a", "payload": "heard"}),
        "content-loading http://veltarin.localhost/second.html",
        # The new document's callback 1 listens to "b".
        call(1, "second.html", "plugin:event|listen", {"event": "b", "handler": 1}),
        call(2, "second.html", "plugin:event|emit", {"event": "a", "payload": "stale"}),
        call(3, "second.html", "plugin:event|emit", {"event": "b", "payload": "fresh"}),
    ])
    assert run.code == 0, run.stderr
    assert run.logged("content_loading") == ["http://veltarin.localhost/second.html"]
    assert all(ok for _, _, ok, _ in bridge_replies(run)), bridge_replies(run)
    events = shim_texts(run, "event")
    assert [(int(handler), json.loads(text)["event"], json.loads(text)["payload"]) for handler, text in events] == [
        (1, "a", "heard"), (1, "b", "fresh")]


def png_file(width, height, depth, colour, raw):
    """A PNG of the given bit depth and colour type whose data is `raw` (rows with their filter byte)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png(width, height, pixels):
    """An 8-bit RGBA PNG of `pixels` (rows of (r, g, b, a)), no filtering."""
    return png_file(width, height, 8, 6, b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels))


def blank_png(width, height):
    """A 1-bit greyscale PNG of black pixels: a few KiB, however many pixels it holds."""
    return png_file(width, height, 1, 0, (b"\0" * (1 + (width + 7) // 8)) * height)


def bmp24(width, height, pixels=()):
    """A 24-bit BMP of `pixels` (rows of (r, g, b), top first): stored bottom-up, BGR, rows padded
    to 4. Without pixels, a header alone that claims the size."""
    stride = (width * 3 + 3) & ~3
    rows = b"".join(bytes(v for r, g, b in row for v in (b, g, r)).ljust(stride, b"\0") for row in reversed(pixels))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def test_images_decode_to_straight_rgba_and_bad_bytes_get_a_clear_error(wine, exe, fake_runtime, tmp_path):
    # Odd width and two rows show the row stride; the half-transparent pixels show that the
    # colours stay as they were, not premultiplied.
    rows = [[(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 255)],
            [(10, 20, 30, 255), (40, 50, 60, 64), (250, 240, 230, 0)]]
    picture = png(3, 2, rows)
    opaque = [[(1, 2, 3), (4, 5, 6)], [(7, 8, 9), (200, 100, 50)]]
    (tmp_path / "picture.png").write_bytes(picture)
    calls = [
        ("from_bytes", {"bytes": list(picture)}),                                  # rid 1
        ("from_bytes", {"bytes": list(bmp24(2, 2, opaque))}),                      # rid 2
        ("from_path", {"path": "Z:" + str(tmp_path / "picture.png")}),             # rid 3
        *(("rgba", {"rid": rid}) for rid in (1, 2, 3)),
        *(("size", {"rid": rid}) for rid in (1, 2)),
        ("from_bytes", {"bytes": list(picture[:60])}),   # cut off inside the pixel data
        ("from_bytes", {"bytes": list(b"not an image at all")}),
        ("from_bytes", {"bytes": []}),
        # Headers that claim more pixels than a side may have, or than fit one buffer.
        ("from_bytes", {"bytes": list(bmp24(70000, 1))}),
        ("from_bytes", {"bytes": list(bmp24(65535, 65535))}),
        ("from_bytes", {"bytes": list(blank_png(8193, 8192))}),   # sides that fit, over 256 MiB as RGBA
    ]
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, cues=[
        f"web-message http://veltarin.localhost/index.html {{const KEY}}\\n{n}\\nhttp://veltarin.localhost\\n"
        + json.dumps({"cmd": f"plugin:image|{cmd}", "args": args}, separators=(",", ":")).replace("\\", "\\\\")
        for n, (cmd, args) in enumerate(calls, 1)])
    assert run.code == 0, run.stderr
    assert run.logged("cue_constant_missing") == []
    replies = bridge_replies(run)
    assert [reply[0] for reply in replies] == list(range(1, len(calls) + 1))
    answers = [(ok, json.loads(text)) for _, _, ok, text in replies]
    assert answers[:3] == [(True, 1), (True, 2), (True, 3)]
    expected = bytes(v for row in rows for p in row for v in p)
    assert answers[3] == (True, list(expected))
    assert answers[4] == (True, [v for row in opaque for p in row for v in (*p, 255)])
    assert answers[5] == (True, list(expected))
    assert answers[6:8] == [(True, {"width": 3, "height": 2}), (True, {"width": 2, "height": 2})]
    errors = answers[8:]
    assert all(not ok for ok, _ in errors), errors
    damaged, foreign, empty, wide, huge, declared = (message for _, message in errors)
    # The exact words follow the system's code, which differs between Wine and Windows.
    assert damaged.startswith("failed to decode the image: the ") and "damaged" in damaged, damaged
    assert foreign.startswith("failed to decode the image: the data "), foreign
    assert empty == "failed to decode the image: no bytes were given"
    assert wide == "failed to decode the image: it is 70000 × 1 pixels, more than 65535 on a side"
    assert huge == "failed to decode the image: it is 65535 × 65535 pixels, more than 268435456 bytes as RGBA"
    assert declared == "failed to decode the image: it is 8193 × 8192 pixels, more than 268435456 bytes as RGBA"
