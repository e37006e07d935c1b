#!/usr/bin/env bash
# Runs the snapshot fuzz target from the committed seed corpus for a bounded time
# (seconds, default 60). New inputs go to a scratch directory, so the committed corpus
# is only read; a failing input is left in build/fuzz/artifacts/.
#   bash tools/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
target=build/fuzz/tests/fuzz/snapshot_fuzz
[ -x "$target" ] || { echo "build the fuzz preset first: cmake --preset fuzz && cmake --build --preset fuzz" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/drov-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p build/fuzz/artifacts

"$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=65540 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ \
  "$work" tests/fuzz/corpus/snapshot
