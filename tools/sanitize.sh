#!/usr/bin/env bash
# The kernel tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# kernel fuzzers on a fixed budget: each replays its committed corpus and then
# runs a fixed number of inputs from a fixed seed, so that one commit always
# gives the same answer. The search for new inputs, on a time budget, is
# tools/fuzz.sh. SANITIZE_BUILD_ONLY=1 builds and stops.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$here/build-sanitize}
runs=${FUZZ_RUNS:-60000}

fuzzers=(kernel_fuzz kernel_fuzz_64 kernel_motion_fuzz kernel_motion_fuzz_64)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DSCRIVEL_SANITIZE=ON
cmake --build "$build" -j "$(nproc)" --target kernel_tests kernel_tests_64 "${fuzzers[@]}"
if [ "${SANITIZE_BUILD_ONLY:-0}" = 1 ]; then
    exit 0
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/tests/kernel_tests"
"$build/tests/kernel_tests_64"

# The corpus of each form (tests/fuzz/corpus, raw; tests/fuzz/motion-corpus,
# motions) is only read; what a run adds goes to a scratch directory, so every
# run starts from the same inputs. -runs counts the corpus as well.
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
pids=()
for fuzzer in "${fuzzers[@]}"; do
    corpus=$here/tests/fuzz/corpus
    case $fuzzer in kernel_motion_fuzz*) corpus=$here/tests/fuzz/motion-corpus ;; esac
    mkdir -p "$found/$fuzzer"
    "$build/tests/fuzz/$fuzzer" -seed=1 -runs="$runs" -timeout=10 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$build/$fuzzer-" \
        "$found/$fuzzer" "$corpus" > "$found/$fuzzer.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        status=1
        tail -n 40 "$found/${fuzzers[$i]}.log"
    fi
    echo "${fuzzers[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' \
        "$found/${fuzzers[$i]}.log" || echo 'no statistics')"
done
exit "$status"
