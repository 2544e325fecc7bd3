#!/usr/bin/env bash
# Installs what is missing, builds the shell and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset linux
cmake --build --preset linux --target Veltarin
exec build/linux/src/Veltarin
