"""The main window's size and place under Wine at scales where 1400 x 900 logical pixels
do not fit a 1920 x 1080 screen, as the window itself reports them through the bridge."""
import json
import subprocess

import pytest

from fake_runtime import fake_runtime, run_program  # noqa: F401 (fixture)
from test_webview2_app import bridge_replies

DESKTOP = r"HKCU\Control Panel\Desktop"


@pytest.fixture
def screen_dpi(wine):
    """Sets the prefix's screen DPI for the programs started next; the default comes back after."""
    def reg(*args):
        subprocess.run(["wine", "reg", *args], env=wine.env, check=True, capture_output=True, timeout=120)

    yield lambda dpi: reg("add", DESKTOP, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    reg("delete", DESKTOP, "/v", "LogPixels", "/f")


def window_reports(wine, exe, fake_runtime, tmp_path, commands):
    body = [json.dumps({"cmd": f"plugin:window|{command}", "args": {}}, separators=(",", ":")) for command in commands]
    run = run_program(wine, exe, tmp_path, runtime_folder=fake_runtime, cues=[
        f"web-message http://veltarin.localhost/index.html {{const KEY}}\\n{n}\\nhttp://veltarin.localhost\\n{text}"
        for n, text in enumerate(body, 1)])
    assert run.code == 0, run.stderr
    replies = bridge_replies(run)
    assert [(id, ok) for id, _, ok, _ in replies] == [(n, True) for n in range(1, len(commands) + 1)], replies
    return run, dict(zip(commands, (json.loads(text) for _, _, _, text in replies)))


# At 125 % the width fits and the height does not; at 200 % not even the minimum fits.
@pytest.mark.parametrize("dpi,scale", [(120, 1.25), (192, 2.0)])
def test_the_window_fits_the_work_area_and_is_centred_in_it(wine, exe, fake_runtime, tmp_path, screen_dpi,
                                                           dpi, scale):
    screen_dpi(dpi)
    run, answer = window_reports(wine, exe, fake_runtime, tmp_path,
                                 ["scale_factor", "current_monitor", "outer_position", "outer_size", "inner_size"])
    assert answer["scale_factor"] == scale
    work = answer["current_monitor"]["workArea"]
    wx, wy, ww, wh = work["position"]["x"], work["position"]["y"], work["size"]["width"], work["size"]["height"]
    x, y = answer["outer_position"]["x"], answer["outer_position"]["y"]
    width, height = answer["outer_size"]["width"], answer["outer_size"]["height"]
    inner = answer["inner_size"]
    # The whole frame on the work area, centred in it.
    assert wx <= x and wy <= y and x + width <= wx + ww and y + height <= wy + wh, answer
    assert abs(x + width / 2 - (wx + ww / 2)) <= 1 and abs(y + height / 2 - (wy + wh / 2)) <= 1, answer
    # Each side as large as asked, or as the work area leaves beside the frame.
    frame_width, frame_height = width - inner["width"], height - inner["height"]
    assert inner["width"] == min(round(1400 * scale), ww - frame_width), answer
    assert inner["height"] == min(round(900 * scale), wh - frame_height), answer
    # The view fills the client area.
    assert run.logged("bounds")[-1] == f"0 0 {inner['width']} {inner['height']}"
