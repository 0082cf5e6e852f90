#!/usr/bin/env bash
# Builds a multi-instance libpd (PDINSTANCE, one thread per instance: PDTHREADS,
# which m_pd.h turns on by default) from Pd's release source TARBALL with Pd's
# own libpd/Makefile, which also sets HAVE_LIBDL on Linux so that it loads
# externals with dlopen. SANITIZER is none (Pd's own flags), thread or address:
# then every file is compiled with that sanitizer, -O1 -g. The result:
# OUT/lib/libpd.so and OUT/include (Pd's headers, z_libpd.h among them). A
# finished build is kept: a second run with the same arguments does nothing.
#   usage: build-libpd.sh OUT TARBALL SANITIZER [CC]
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then echo "usage: $0 OUT TARBALL SANITIZER [CC]" >&2; exit 2; fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
tarball=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
sanitizer=$3
cc=${4:-cc}
stamp="$out/.built-by"
recipe="$(sha256sum "$0" | cut -d' ' -f1) $(sha256sum "$tarball" | cut -d' ' -f1) $sanitizer $cc"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] && [ -f "$out/lib/libpd.so" ]; then
    exit 0
fi
case "$sanitizer" in
none) flags=() ;;
thread | address)
    # In place of Pd's -O3 -ffast-math -fomit-frame-pointer: the reports need
    # frames, and the sanitizers want no fast-math.
    flags=("CODECFLAGS=-fPIC -O1 -g -fno-omit-frame-pointer -fsanitize=$sanitizer"
           "MORELDFLAGS=-fsanitize=$sanitizer") ;;
*) echo "SANITIZER is none, thread or address, not $sanitizer" >&2; exit 2 ;;
esac

rm -rf "${out:?}/src" "${out:?}/lib" "${out:?}/include"
mkdir -p "$out/src"
tar xJf "$tarball" -C "$out/src" --strip-components=1
log="$out/build.log"
make -C "$out/src/libpd" -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" CC="$cc" "${flags[@]}" libpd.so \
    >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "libpd build failed; see $log" >&2; exit 1; }
mkdir -p "$out/lib" "$out/include"
cp "$out/src/libpd/libpd.so" "$out/lib/"
cp "$out"/src/src/*.h "$out/include/"
echo "$recipe" >"$stamp"
