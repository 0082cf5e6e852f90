#!/usr/bin/env bash
# Installs what is missing (emscripten; chromium is only for the tests), builds the
# page's Pd and the page, and serves it on this machine: open the address it
# prints in a browser here (Chrome, Firefox or Safari with AudioWorklet). Ctrl-C
# stops the server. WEB_PORT picks the port (default 8780).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash tools/web-demo.sh}
# What the page needs and nothing more: the compiler and CMake (for the native
# configure that starts the emscripten build), Pd's header, emscripten, and
# Python for the static server.
"$here/tools/install-packages.sh" g++ make cmake puredata-dev emscripten python3

build=${BUILD_DIR:-$here/build-web}
cmake -S "$here" -B "$build" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
      -DSCRIVEL_TESTS=OFF -DSCRIVEL_BENCH=OFF -DSCRIVEL_WINDOWS=OFF -DSCRIVEL_ARM=OFF \
      -DSCRIVEL_PD64=OFF | grep -E 'emcc|WebAssembly' || true
cmake --build "$build" -j "$(nproc)" --target scrivel_cross_emscripten
web="$build/cross/emscripten/web"
[ -f "$web/pd.wasm" ] || { echo "the page's Pd was not built (see above)" >&2; exit 1; }
port=${WEB_PORT:-8780}
echo "The page: http://127.0.0.1:$port/ (served from $web; Ctrl-C stops it)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$web"
