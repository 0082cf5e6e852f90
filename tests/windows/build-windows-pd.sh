#!/usr/bin/env bash
# Builds Debian's own Pd source for Windows with mingw-w64 for HOST (i686-w64-mingw32,
# the default, or x86_64-w64-mingw32) into OUT/bin: pd.exe, pd.com, pd.dll and the
# libwinpthread-1.dll that pd.dll imports. This is the host that the Windows
# plug-in of that architecture is tested in, under wine. A finished build is kept:
# a second run with the same OUT, HOST and script does nothing.
#   usage: build-windows-pd.sh OUT [HOST]
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then echo "usage: $0 OUT [HOST]" >&2; exit 2; fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
host=${2:-i686-w64-mingw32}
stamp="$out/bin/.built-by"
recipe="$(sha256sum "$0" | cut -d' ' -f1) $host"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    exit 0
fi

winpthread=$("$host"-gcc -print-file-name=libwinpthread-1.dll)
[ -f "$winpthread" ] || { echo "libwinpthread-1.dll not found: install tools/install-windows-deps.sh's packages" >&2; exit 1; }

rm -rf "${out:?}/src" "${out:?}/install" "${out:?}/bin"
mkdir -p "$out/src"
cd "$out/src"
# Bookworm's own version: with backports among the deb-src entries a bare name
# would take the newest source there.
apt-get source puredata/bookworm >apt-source.log 2>&1 || { cat apt-source.log >&2; exit 1; }
cd "$(find . -mindepth 1 -maxdepth 1 -type d -name 'puredata-*' | head -n1)"

# Pd's DSP in SSE single precision, as on x86-64, so that its outputs are the
# same bits in both hosts.
log="$out/src/build.log"
{
    ./autogen.sh
    ./configure --host="$host" --prefix="$out/install" \
        --disable-portaudio --disable-portmidi --disable-asio --disable-locales \
        CFLAGS="-O2 -msse2 -mfpmath=sse"
    make -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))"
    make install
} >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "Pd build failed; see $log" >&2; exit 1; }

mkdir -p "$out/bin"
cp "$out/install/bin/pd.exe" "$out/install/bin/pd.com" "$out/install/bin/pd.dll" \
   "$winpthread" "$out/bin/"
echo "$recipe" >"$stamp"
