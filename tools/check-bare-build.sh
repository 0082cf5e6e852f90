#!/usr/bin/env bash
# Checks that the native build needs nothing but a compiler and Pd's headers: a
# minimal Debian 12 of this machine's own architecture (g++, cmake, make,
# puredata-dev and what they need; no Python, GoogleTest, pd, wine or cross
# compilers) is made in OUT/root with mmdebstrap, the committed sources are
# copied in, and `cmake -S . -B build && cmake --build build` must make the plug-in.
# Prints the configure step's STATUS lines (what it skipped). Run as root; about
# 40 seconds and 300 MB. The chroot is kept for a second run.
#   usage: tools/check-bare-build.sh [OUT]   (default build-bare)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$here/build-bare}" && cd "${1:-$here/build-bare}" && pwd)
root="$out/root"
if [ ! -x "$root/usr/bin/cmake" ]; then
    rm -rf "$root"
    mkdir -p "$root"
    # The machine's own architecture only: the packages' scripts run inside the chroot.
    mmdebstrap --mode=root --variant=minbase --include=g++,cmake,make,puredata-dev \
        bookworm "$root" >"$out/mmdebstrap.log" 2>&1 ||
        { tail -n 20 "$out/mmdebstrap.log" >&2; exit 1; }
fi
rm -rf "$root/src"
mkdir -p "$root/src"
git -C "$here" archive HEAD | tar -C "$root/src" -x
chroot "$root" sh -c 'cd /src && cmake -S . -B build && cmake --build build -j 4' >"$out/build.log" 2>&1 ||
    { tail -n 30 "$out/build.log" >&2; echo "the bare build failed; see $out/build.log" >&2; exit 1; }
grep -E "^-- .*(not found|not built|not registered)" "$out/build.log" || true
plugin=$(find "$root/src/build/plugin" -name 'scrivel~.*' ! -name '*.pd')
[ -n "$plugin" ] || { echo "no plug-in in $root/src/build/plugin" >&2; exit 1; }
echo "bare build: ${plugin#"$root"/src/}"
