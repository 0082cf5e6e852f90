#!/usr/bin/env bash
# Makes a folder holding Debian's own Pd for another architecture (arm64, armhf),
# to be run with qemu-user: `qemu-aarch64-static -L OUT OUT/usr/lib/puredata/bin/pd`.
# The packages are only unpacked (mmdebstrap's extract variant): none of their
# maintainer scripts runs, as they would on this machine and not in OUT. A
# finished folder is kept: a second run with the same arguments and the same
# script does nothing.
#   usage: make-sysroot.sh ARCH OUT [PACKAGE...]     (default: puredata-core)
# SCRIVEL_DEBIAN_MIRROR overrides the mirror (default: the first Debian URI this
# machine's apt sources name, else deb.debian.org).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 ARCH OUT [PACKAGE...]" >&2; exit 2; }
arch=$1
out=$2
shift 2
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(puredata-core)
include=$(IFS=,; echo "${packages[*]}")

command -v mmdebstrap >/dev/null || { echo "mmdebstrap not found: apt-get install mmdebstrap, or run tools/install-arm-deps.sh" >&2; exit 1; }

stamp="$out/.made-by"
recipe="$(sha256sum "$0" | cut -d' ' -f1) $arch $include"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    exit 0
fi

mirror=${SCRIVEL_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
    mirror=$(grep -hsE '^URIs:.*/debian/?$' /etc/apt/sources.list.d/*.sources | head -n1 | awk '{print $2}')
fi
if [ -z "$mirror" ]; then
    mirror=$(sed -n -e 's/^deb \(\[[^]]*\] \)\?\(http[^ ]*\/debian\/\?\) .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n1)
fi
mirror=${mirror:-http://deb.debian.org/debian}

rm -rf "$out"
mkdir -p "$(dirname "$out")"
log="$out.log"
# The mirror is given on the command line, so mmdebstrap reads nothing from
# standard input.
if ! mmdebstrap --variant=extract --mode=root --arch="$arch" --include="$include" \
        bookworm "$out" "deb $mirror bookworm main" </dev/null >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "making the $arch sysroot failed; see $log" >&2
    rm -rf "$out"
    exit 1
fi
[ -x "$out/usr/lib/puredata/bin/pd" ] || { echo "$out holds no Pd" >&2; exit 1; }
echo "$recipe" >"$stamp"
