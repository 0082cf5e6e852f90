#!/usr/bin/env bash
# Builds Pd from its release source TARBALL for Linux into OUT/bin/pd (for
# Windows, a mingw-w64 HOST: OUT/bin/pd.com or pd64.com, its DLL and the
# libwinpthread-1.dll that it imports), with
# FLOATSIZE 32 (Pd's usual build) or 64 (Pd64: its samples and table words are
# doubles), for this machine or, with HOST (aarch64-linux-gnu, say), with that
# cross toolchain. Pd's core alone, no audio or MIDI back end: the tests run it
# in batch mode, and it needs only libc, libm and pthreads. A finished build is
# kept: a second run with the same arguments and script does nothing.
#   usage: build-pd.sh OUT TARBALL FLOATSIZE [HOST]
# Needs autoconf automake libtool gettext (tools/install-deps.sh installs them).
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then echo "usage: $0 OUT TARBALL FLOATSIZE [HOST]" >&2; exit 2; fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
tarball=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
floatsize=$3
host=${4:-}
stamp="$out/bin/.built-by"
recipe="$(sha256sum "$0" | cut -d' ' -f1) $(sha256sum "$tarball" | cut -d' ' -f1) $floatsize $host"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] &&
   { [ -x "$out/bin/pd" ] || [ -f "$out/bin/pd.com" ] || [ -f "$out/bin/pd64.com" ]; }; then
    exit 0
fi
for tool in autoconf automake libtoolize msgfmt; do
    command -v $tool >/dev/null || {
        echo "$tool not found: apt-get install autoconf automake libtool gettext" >&2; exit 1; }
done

rm -rf "${out:?}/src" "${out:?}/bin"
mkdir -p "$out/src"
tar xJf "$tarball" -C "$out/src" --strip-components=1
cd "$out/src"
log="$out/build.log"
{
    mkdir -p m4/generated
    ./autogen.sh
    ./configure ${host:+--host=$host} --disable-alsa --disable-portaudio --disable-portmidi --disable-jack \
        --disable-locales --without-local-portaudio --without-local-portmidi \
        --with-floatsize="$floatsize"
    make -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" -C src
    case "$host" in *mingw*) make -C src install prefix="$out/install" ;; esac
} >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "Pd build failed; see $log" >&2; exit 1; }

# Pd finds its own extra/ and doc/ from the program's folder; the tests need
# neither, so the program alone is kept.
mkdir -p "$out/bin"
case "$host" in
*mingw*)
    # Pd64 for Windows is pd64.com, pd64.exe and pd64.dll.
    cp "$out"/install/bin/pd*.com "$out"/install/bin/pd*.exe "$out"/install/bin/pd*.dll "$out/bin/"
    rm -f "$out"/bin/pdsend.exe "$out"/bin/pdreceive.exe
    cp "$("$host"-gcc -print-file-name=libwinpthread-1.dll)" "$out/bin/"
    ;;
*) cp src/pd "$out/bin/pd" ;;
esac
[ -n "$host" ] || "$out/bin/pd" -nogui -noaudio -verbose -send "pd quit" 2>&1 | grep -i "precision" || true
echo "$recipe" >"$stamp"
