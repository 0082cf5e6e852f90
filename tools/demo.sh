#!/usr/bin/env bash
# Installs what is missing, builds, and runs scrivel~ in Pd on a small demo patch.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/install-deps.sh"
build=${BUILD_DIR:-$here/build-demo}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSCRIVEL_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target scrivel_plugin
pd -nogui -nosound -batch -noprefs -nrt -stderr -path "$build/plugin" \
   -open "$here/demo/demo.pd"
