#!/usr/bin/env bash
# Runs the fuzz targets (build the fuzz preset first: cmake --preset fuzz &&
# cmake --build --preset fuzz). Targets: load (the snapshot loader) and play (sessions
# played from commands); their committed corpora are tests/fuzz/corpus/<target>.
#
#   bash tools/fuzz.sh smoke [seconds]
#       Each target for `seconds` (default 60), one process each, side by side, from
#       its committed corpus. New inputs go to a scratch folder that is removed; a
#       failing input is kept in build/fuzz/artifacts/. Fails when a target fails.
#   bash tools/fuzz.sh campaign [seconds] [workers] [target...]
#       A long run across `workers` processes (default: every core), split between the
#       targets (default: both), for `seconds` (default 3600). New corpus entries, any
#       failing input and the logs go to build/fuzz/campaign-<time>/<target>/; the run
#       goes on past a failure and reports every one at the end, with the inputs run,
#       the coverage reached and the time taken.
#   bash tools/fuzz.sh merge <campaign folder> [target...]
#       Merges the campaign's new inputs into the committed corpora, minimised: the
#       seeds (the named files that fuzz_seeds writes) stay, and of everything else
#       only the inputs that add coverage the rest lacks, smallest first (for play,
#       edges reached; for load, edges and their hit counts).
#   bash tools/fuzz.sh seeds
#       Writes the seeds afresh (build/dev/tests/fuzz_seeds) into the committed
#       corpora; after a change of the content or of the start state.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/fuzz/tests/fuzz
corpus=tests/fuzz/corpus
all_targets=(load play)
# A scratch folder of the command, removed at the end.
work=
trap '[ -z "$work" ] || rm -rf "$work"' EXIT

# Options per target: inputs longer than a snapshot can be are refused at once, and a
# play input runs into its frame budget long before 4,096 bytes.
options() {
    local common=(-timeout=60 -rss_limit_mb=4096 -print_final_stats=1)
    case "$1" in
        load) echo "${common[@]} -max_len=65541" ;;
        play) echo "${common[@]} -max_len=4096" ;;
        *) echo "unknown target $1" >&2; exit 2 ;;
    esac
}

need() {
    for t in "$@"; do
        [ -x "$bin/${t}_fuzz" ] || {
            echo "build the fuzz preset first: cmake --preset fuzz && cmake --build --preset fuzz" >&2
            exit 1
        }
    done
}

# The last status line of a libFuzzer log: runs, coverage, features.
summary() {
    local log=$1
    local line
    line=$(grep -aE '^#[0-9]+' "$log" | tail -n 1 || true)
    local runs cov ft
    runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$line")
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$line")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$line")
    echo "${runs:-0} ${cov:-0} ${ft:-0}"
}

smoke() {
    local seconds=${1:-60}
    need "${all_targets[@]}"
    work=$(mktemp -d "${TMPDIR:-/tmp}/drov-fuzz.XXXXXX")
    mkdir -p build/fuzz/artifacts
    local pids=()
    for t in "${all_targets[@]}"; do
        mkdir -p "$work/$t"
        # shellcheck disable=SC2046
        "$bin/${t}_fuzz" $(options "$t") -max_total_time="$seconds" \
            -artifact_prefix="build/fuzz/artifacts/$t-" "$work/$t" "$corpus/$t" \
            >"$work/$t.log" 2>&1 &
        pids+=($!)
    done
    local failed=0 i=0
    for t in "${all_targets[@]}"; do
        if ! wait "${pids[$i]}"; then
            failed=1
            echo "== $t failed:"
            tail -n 60 "$work/$t.log"
        fi
        read -r runs cov ft < <(summary "$work/$t.log")
        echo "$t: $runs inputs in ${seconds} s, coverage $cov edges, $ft features"
        i=$((i + 1))
    done
    return $failed
}

campaign() {
    local seconds=${1:-3600}
    local workers=${2:-$(nproc)}
    shift $(($# < 2 ? $# : 2))
    local targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
    need "${targets[@]}"
    local per=$((workers / ${#targets[@]}))
    [ "$per" -ge 1 ] || per=1
    local out
    out=build/fuzz/campaign-$(date +%Y%m%d-%H%M%S)
    echo "campaign in $out: ${targets[*]}, $per workers each, $seconds s"
    local pids=()
    for t in "${targets[@]}"; do
        mkdir -p "$out/$t/corpus" "$out/$t/crashes"
        # The jobs' logs go to the campaign folder, not to the working directory.
        # shellcheck disable=SC2046
        (cd "$out/$t" && exec "../../../../$bin/${t}_fuzz" $(options "$t") \
            -fork="$per" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
            -max_total_time="$seconds" -artifact_prefix=crashes/ \
            corpus "../../../../$corpus/$t") >"$out/$t/log" 2>&1 &
        pids+=($!)
    done
    local i=0
    for t in "${targets[@]}"; do
        wait "${pids[$i]}" || true
        i=$((i + 1))
    done
    local found=0
    for t in "${targets[@]}"; do
        read -r runs cov ft < <(summary "$out/$t/log")
        local crashes
        crashes=$(find "$out/$t/crashes" -type f | wc -l)
        local added
        added=$(find "$out/$t/corpus" -type f | wc -l)
        # The coverage of the committed and the new corpus together, measured in one
        # process (fork mode's own figure counts differently).
        # shellcheck disable=SC2046
        "$bin/${t}_fuzz" $(options "$t") -runs=0 "$out/$t/corpus" "$corpus/$t" >"$out/$t/coverage.log" 2>&1 || true
        read -r _ cov ft < <(summary "$out/$t/coverage.log")
        echo "$t: $runs inputs in $seconds s on $per workers ($((runs / seconds / per)) per s per worker)," \
             "$added new corpus entries, $crashes failing inputs; corpus coverage $cov edges, $ft features"
        [ "$crashes" -eq 0 ] || found=1
    done
    echo "results in $out"
    return $found
}

merge() {
    local from=${1:?the campaign folder}
    shift
    local targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
    need "${targets[@]}"
    work=$(mktemp -d "${TMPDIR:-/tmp}/drov-merge.XXXXXX")
    for t in "${targets[@]}"; do
        local merged=$work/$t
        mkdir -p "$merged" "$work/$t-others"
        # Seeds have names; what libFuzzer wrote is named by its hash.
        find "$corpus/$t" -maxdepth 1 -type f ! -regex '.*/[0-9a-f]\{40\}' -exec cp {} "$merged/" \;
        find "$corpus/$t" -maxdepth 1 -type f -regex '.*/[0-9a-f]\{40\}' -exec cp {} "$work/$t-others/" \;
        # A play input's hit counts vary with every entity's behaviour: merged by them,
        # thousands of inputs would stay; by the edges reached, a few hundred.
        local by=()
        [ "$t" != play ] || by=(-use_counters=0)
        # shellcheck disable=SC2046
        "$bin/${t}_fuzz" $(options "$t") "${by[@]}" -merge=1 "$merged" "$work/$t-others" "$from/$t/corpus" \
            >"$work/$t.log" 2>&1 || { tail -n 40 "$work/$t.log"; exit 1; }
        find "$corpus/$t" -maxdepth 1 -type f -delete
        cp "$merged"/* "$corpus/$t/"
        echo "$t: $(find "$corpus/$t" -type f | wc -l) inputs, $(du -sh --apparent-size "$corpus/$t" | cut -f1)"
    done
}

seeds() {
    [ -x build/dev/tests/fuzz_seeds ] || { echo "build the dev preset first" >&2; exit 1; }
    work=$(mktemp -d "${TMPDIR:-/tmp}/drov-seeds.XXXXXX")
    mkdir -p "$work/load" "$work/play"
    build/dev/tests/fuzz_seeds "$work"
    for t in "${all_targets[@]}"; do
        find "$corpus/$t" -maxdepth 1 -type f ! -regex '.*/[0-9a-f]\{40\}' -delete
        cp "$work/$t"/* "$corpus/$t/"
    done
}

command=${1:-smoke}
[ $# -eq 0 ] || shift
# The older form: a number of seconds alone is a smoke run.
if [[ $command =~ ^[0-9]+$ ]]; then
    set -- "$command" "$@"
    command=smoke
fi
case "$command" in
    smoke | campaign | merge | seeds) "$command" "$@" ;;
    *) echo "usage: $0 smoke [seconds] | campaign [seconds] [workers] [target...] | merge <folder> [target...] | seeds" >&2; exit 2 ;;
esac
