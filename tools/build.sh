#!/usr/bin/env bash
# Sets the machine up and builds the deliverables: the optimised native build and the
# Windows build (the engine extension DLL and the launcher Drov.exe) under
# build/windows; then plays a short session of level 1 through the extension library.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc)
cmake --preset release
cmake --build --preset release -j "$jobs"
cmake --preset windows
cmake --build --preset windows -j "$jobs"

echo "A short session of level 1, played through the extension library by gdhost:"
build/release/bin/gdhost --library build/release/bin/libdrov.linux.template_release.x86_64.so \
  --summary tools/gdhost/level1.script
