#!/usr/bin/env bash
# Builds the plug-ins and makes the deken package in the build folder.
# Usage: tools/package.sh [PATH/TO/scrivel~.EXT ...]
# With no file given the package holds the native plug-in and every plug-in the
# cross builds made (all five when their compilers are installed), and is named
# scrivel~[vVERSION](Linux-amd64-32)(Linux-arm64-32)...(Windows-i386-32).dek; files
# given replace the cross builds' (each named scrivel~.EXT, EXT telling Pd its
# platform: dll, m_amd64, l_arm64, l_arm, ...).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
plugins=""
for file in "$@"; do
    [ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }
    plugins="$plugins${plugins:+;}$(cd "$(dirname "$file")" && pwd)/$(basename "$file")"
done
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "-DSCRIVEL_PLUGINS=$plugins"
cmake --build "$build" -j "$(nproc)" --target deken
