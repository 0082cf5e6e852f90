#!/usr/bin/env bash
# A search for new fuzzing inputs on a time budget, apart from the test command:
#   bash tools/fuzz.sh --minutes 10 [--jobs 4] [--merge]
# Builds the sanitizer build (tools/sanitize.sh's), then runs the four kernel
# fuzzers side by side (raw samples and head motions, on the single-precision
# kernel and on Pd64's), each for the minutes given, each with JOBS workers, from
# a seed that changes with every run. New inputs go to build-sanitize/fuzz-found/;
# --merge adds those that reach new code to the committed corpora. A failing
# input is saved as build-sanitize/FUZZER-crash-*: see CONTRIBUTING.md.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$here/build-sanitize}
minutes=10
jobs=1
merge=0
while [ $# -gt 0 ]; do
    case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    *) echo "usage: bash tools/fuzz.sh [--minutes N] [--jobs J] [--merge]" >&2; exit 2 ;;
    esac
done
case $minutes$jobs in
*[!0-9]*) echo "fuzz.sh: --minutes and --jobs take whole numbers" >&2; exit 2 ;;
esac

SANITIZE_BUILD_ONLY=1 SANITIZE_BUILD_DIR=$build bash "$here/tools/sanitize.sh"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# shellcheck source=SCRIPTDIR/fuzzers.sh
. "$here/tools/fuzzers.sh"
parallel=()
if [ "$jobs" -gt 1 ]; then
    parallel=(-jobs="$jobs" -workers="$jobs")
fi
pids=()
for fuzzer in "${fuzzers[@]}"; do
    corpus=$(corpus_of "$fuzzer")
    found=$build/fuzz-found/$fuzzer
    mkdir -p "$found"
    (cd "$build" && "$build/tests/fuzz/$fuzzer" -max_total_time=$((minutes * 60)) \
        -timeout=10 -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/$fuzzer-" \
        "${parallel[@]}" "$found" "$corpus" > "$build/$fuzzer.log" 2>&1) &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${fuzzers[$i]}: nothing found in $minutes min (log: $build/${fuzzers[$i]}.log)"
    else
        status=1
        echo "${fuzzers[$i]}: stopped on a failing input (log: $build/${fuzzers[$i]}.log):"
        grep -m3 -E 'mismatch|ERROR|SUMMARY' "$build/${fuzzers[$i]}.log" || true
    fi
done
if [ "$merge" = 1 ] && [ "$status" = 0 ]; then
    for fuzzer in "${fuzzers[@]}"; do
        corpus=$(corpus_of "$fuzzer")
        # New code means new edges: hit counts would add thousands of files.
        "$build/tests/fuzz/$fuzzer" -merge=1 -use_counters=0 -max_len=8192 "$corpus" \
            "$build/fuzz-found/$fuzzer" > "$build/$fuzzer-merge.log" 2>&1
        echo "$fuzzer: $(grep -m1 -o '[0-9]* new files' "$build/$fuzzer-merge.log" || echo 'merged') added to $corpus"
    done
fi
exit "$status"
