#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Windows checks, the
# packages (the release build packed, installed, run and removed), every unit and end-to-end test
# under AddressSanitizer/UBSan with leaks as failures, then the fuzz targets' short runs.
# The tests run once, on the sanitized build: it checks all a plain run would and more, and the
# whole run stays well inside the CI's time. `ctest --preset linux` runs them on the plain build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The Windows executable: cross-built, its resources read back, run under Wine.
tests/windows/run.sh -q
# The release build of the product, the Debian package and the Windows installer and ZIP.
tests/packaging/run.sh -q
# The benchmarks run only by hand; they must still build.
cmake --build --preset linux --target benchmarks
# Sanitizers: the test preset sets ASAN_OPTIONS/LSAN_OPTIONS (tests/lsan.supp).
cmake --preset linux-asan
cmake --build --preset linux-asan
ctest --preset linux-asan
# Each fuzz target for a fixed number of iterations; scripts/fuzz.sh runs them for longer.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
