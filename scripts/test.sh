#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit and end-to-end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset linux
cmake --build --preset linux
ctest --preset linux
