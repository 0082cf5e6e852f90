#!/usr/bin/env bash
# The kernel tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# kernel fuzzers on a fixed budget: each replays its committed corpus and then
# runs a fixed number of inputs from a fixed seed, so that one commit always
# gives the same answer. The search for new inputs, on a time budget, is
# tools/fuzz.sh. SANITIZE_BUILD_ONLY=1 builds and stops.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$here/build-sanitize}
runs=${FUZZ_RUNS:-40000}

# shellcheck source=SCRIPTDIR/fuzzers.sh
. "$here/tools/fuzzers.sh"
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
# run starts from the same inputs. -runs counts the corpus as well. The same
# seed makes the same inputs only if everything the fuzzer learns is the same
# too, wherever the checkout lies. Where the kernel's buffers lie decides where
# its vectorised loops start, so the heap and the stack must lie the same:
# no address randomisation, and the same environment and command line of the
# same lengths (the stack begins below their strings), so the fuzzer runs
# through a link in a scratch directory of a fixed name's length, with nothing
# from the checkout's path. The corpus goes in as a list in name order (a
# directory lists in the file system's own order), and -reload (which looks at
# the scratch directory on a timer) and the table of compared values
# (-use_cmp, which holds addresses) are left out.
same=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    same=(setarch "$(uname -m)" -R)
else
    echo "sanitize.sh: setarch -R does not run here: the fuzzing runs may differ" >&2
fi
found=$(mktemp -d /tmp/scrivel-fuzz.XXXXXX)
trap 'rm -rf "$found"' EXIT
pids=()
for fuzzer in "${fuzzers[@]}"; do
    corpus=$(corpus_of "$fuzzer")
    mkdir -p "$found/$fuzzer"
    ln -s "$build/tests/fuzz/$fuzzer" "$found/$fuzzer.run"
    find "$corpus" -maxdepth 1 -type f | LC_ALL=C sort | paste -sd, - > "$found/$fuzzer.inputs"
    (cd "$found" && env -i PATH=/usr/bin:/bin ASAN_OPTIONS="$ASAN_OPTIONS" \
        UBSAN_OPTIONS="$UBSAN_OPTIONS" "${same[@]}" "$found/$fuzzer.run" -seed=1 \
        -runs="$runs" -reload=0 -use_cmp=0 -seed_inputs=@"$found/$fuzzer.inputs" \
        -timeout=10 -max_len=8192 -print_final_stats=1 -artifact_prefix="$found/$fuzzer-" \
        "$found/$fuzzer" > "$found/$fuzzer.log" 2>&1) &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        status=1
        tail -n 40 "$found/${fuzzers[$i]}.log"
        # The failing input, kept where CONTRIBUTING.md says.
        for crash in "$found/${fuzzers[$i]}"-*; do
            if [ -f "$crash" ]; then
                cp "$crash" "$build/"
                echo "saved as $build/$(basename "$crash")"
            fi
        done
    fi
    # The same numbers on every run of one commit: inputs run, inputs that
    # reached new code, and the coverage they came to.
    log=$found/${fuzzers[$i]}.log
    echo "${fuzzers[$i]}: $(grep -o -E 'stat::(number_of_executed_units|new_units_added): *[0-9]+' \
        "$log" | sed 's/stat:://' | tr -s ' ' | tr '\n' ' ')$(grep -o -E 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)"
done
exit "$status"
