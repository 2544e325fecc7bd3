#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit and end-to-end,
# the Windows checks, the packages (built, installed, run and removed),
# then again under AddressSanitizer/UBSan with leaks as failures, then the fuzz targets' short runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset linux
cmake --build --preset linux
ctest --preset linux
# The Windows executable: cross-built, its resources read back, run under Wine.
tests/windows/run.sh -q
# The Debian package and the Windows installer and ZIP.
tests/packaging/run.sh -q
# Sanitizers: the test preset sets ASAN_OPTIONS/LSAN_OPTIONS (tests/lsan.supp).
cmake --preset linux-asan
cmake --build --preset linux-asan
ctest --preset linux-asan
# Each fuzz target for a fixed number of iterations; scripts/fuzz.sh runs them for longer.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
