#!/usr/bin/env bash
# The kernel tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# kernel fuzzer for a short fixed time from the committed corpus. For a long run:
#   FUZZ_SECONDS=14400 FUZZ_JOBS=8 bash tools/sanitize.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$here/build-sanitize}
seconds=${FUZZ_SECONDS:-45}
jobs=${FUZZ_JOBS:-1}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DSCRIVEL_SANITIZE=ON
cmake --build "$build" -j "$(nproc)" --target kernel_tests kernel_fuzz kernel_tests_64 kernel_fuzz_64

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/tests/kernel_tests"
"$build/tests/kernel_tests_64"

# New inputs go to scratch directories; the committed corpus is only read.
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
parallel=()
if [ "$jobs" -gt 1 ]; then
    parallel=(-jobs="$jobs" -workers="$jobs")
fi
# Both sample types side by side, each for the time given.
pids=()
for fuzzer in kernel_fuzz kernel_fuzz_64; do
    mkdir -p "$found/$fuzzer"
    "$build/tests/fuzz/$fuzzer" -seed=1 -max_total_time="$seconds" -timeout=10 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/$fuzzer-" "${parallel[@]}" \
        "$found/$fuzzer" "$here/tests/fuzz/corpus" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid"
done
