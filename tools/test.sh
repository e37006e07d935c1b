#!/usr/bin/env bash
# Sets the machine up, then builds and runs every test: the native suites with
# AddressSanitizer and UndefinedBehaviorSanitizer (the fuzz corpora replayed among
# them), a one-minute run of each fuzz target (libFuzzer, clang-14) from its corpus, and
# the Windows parts under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc)
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
bash tools/fuzz.sh smoke 60

cmake --preset windows
cmake --build --preset windows -j "$jobs"
bash tools/with-wine.sh ctest --preset windows
