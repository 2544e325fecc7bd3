#!/bin/sh
# Windows checks: builds the `windows` preset, then reads the executable's
# resources back and runs it under Wine (Xvfb + openbox, private prefix).
#   tests/windows/run.sh [pytest arguments...]
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT"
cmake --preset windows >/dev/null
cmake --build --preset windows
EXE="$ROOT/build/windows/src/Veltarin.exe"
echo "Veltarin.exe: $(stat -c %s "$EXE") bytes (stripped)"
export VELTARIN_WEBVIEW2_HARNESS="$ROOT/build/windows/tests/windows/webview2_harness.exe"
export VELTARIN_FAKE_BROWSER="$ROOT/build/windows/tests/windows/fake_browser.exe"
export VELTARIN_MESSAGE_PROBE="$ROOT/build/windows/tests/windows/message_probe.exe"
export VELTARIN_WINDOW_CONTROLS="$ROOT/build/windows/tests/windows/window_controls.exe"
export VELTARIN_FAKE_WEBVIEW2="$ROOT/build/windows/tests/windows/fake_webview2"
# A mount namespace of the checks' own, which the Wine server they start shares: a check may mount a
# small file system under the prefix, and it goes with the run. Without root, as root of a user
# namespace of their own.
if [ "$(id -u)" -eq 0 ]; then spaces="--mount"; else spaces="--map-root-user --mount"; fi
# Debian's python3 carries pefile and pytest; a python3 earlier on PATH may not.
# shellcheck disable=SC2086 # word splitting of the option list is meant
exec unshare $spaces --propagation private \
  /usr/bin/python3 -m pytest -p no:cacheprovider "$ROOT/tests/windows" --exe "$EXE" "$@"
