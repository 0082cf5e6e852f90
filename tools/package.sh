#!/usr/bin/env bash
# Builds the Linux plug-in and makes the deken package in the build folder.
# Usage: tools/package.sh [PATH/TO/scrivel~.dll]
# With the Windows plug-in (from the cross build) the package holds both and is
# named ...(Linux-amd64-32)(Windows-i386-32).dek; without it, Linux only.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
dll=""
if [ $# -gt 0 ]; then
    dll=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    [ -f "$dll" ] || { echo "no such file: $1" >&2; exit 2; }
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "-DSCRIVEL_WINDOWS_PLUGIN=$dll"
cmake --build "$build" -j "$(nproc)" --target deken
