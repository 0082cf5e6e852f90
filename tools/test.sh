#!/usr/bin/env bash
# Installs what is missing, runs the lint step, builds, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash tools/test.sh}
"$here/tools/install-deps.sh"
# The lint step first: formatting, pyflakes, shellcheck and clang-tidy, each of
# which fails on drift in a few seconds (tools/lint.sh PART runs one).
bash "$here/tools/lint.sh"
build=${BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"
# The kernel under the sanitizers and a short fuzzing run first, so that the
# closing lines are those of the whole suite.
bash "$here/tools/sanitize.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
