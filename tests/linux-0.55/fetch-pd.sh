#!/usr/bin/env bash
# Unpacks current Pd for Linux x86-64, bookworm-backports' puredata-core binary,
# into OUT/root (Pd is OUT/root/usr/lib/puredata/bin/pd), beside the system's Pd
# rather than over it. A finished unpacking is kept: a second run with the same
# OUT and the same script does nothing.
#   usage: fetch-pd.sh OUT
# The backports suite must be among apt's deb entries (tools/install-deps.sh adds it).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUT" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
suite=bookworm-backports
stamp="$out/.fetched-by"
recipe="$(sha256sum "$0" | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] && [ -x "$out/root/usr/lib/puredata/bin/pd" ]; then
    exit 0
fi

rm -rf "$out/root" "$out/download"
mkdir -p "$out/download"
cd "$out/download"
apt-get download "puredata-core/$suite" >download.log 2>&1 || {
    cat download.log >&2
    echo "puredata-core/$suite not found: run tools/install-deps.sh (it adds $suite)" >&2
    exit 1
}
dpkg -x puredata-core_*.deb "$out/root"
pd="$out/root/usr/lib/puredata/bin/pd"
# The libraries it links are those of bookworm's own Pd, installed with it.
if ldd "$pd" | grep -q "not found"; then
    ldd "$pd" >&2
    echo "libraries missing for $pd: apt-get install puredata-core" >&2
    exit 1
fi
"$pd" -version
echo "$recipe" >"$stamp"
