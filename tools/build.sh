#!/usr/bin/env bash
# Sets the machine up and builds the deliverables: the optimised native build and the
# Windows build (the runtime and the launcher Drov.exe) under build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc)
cmake --preset release
cmake --build --preset release -j "$jobs"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
