#!/bin/sh
# Packaging checks: builds the Debian package (linux preset) and the Windows ZIP and
# installers (windows preset), then checks them: the Debian package is installed, run and
# removed with apt on this machine (needs root), the installer runs in a private Wine prefix.
#   tests/packaging/run.sh [pytest arguments...]
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT"

cmake --preset linux >/dev/null
cmake --build --preset linux --target Veltarin
(cd build/linux && cpack -G DEB)

cmake --preset windows -DVELTARIN_PACKAGING_TESTS=ON >/dev/null
cmake --build --preset windows --target Veltarin installer installer-loopback installer-loopback-checked
(cd build/windows && cpack -G ZIP)

# Debian's python3 carries pytest, pefile and Xlib; a python3 earlier on PATH may not.
exec /usr/bin/python3 -m pytest -p no:cacheprovider "$ROOT/tests/packaging" \
  --linux-build "$ROOT/build/linux" --windows-build "$ROOT/build/windows" "$@"
