#!/usr/bin/env bash
# Configures and builds the threaded multi-instance host (host/) into OUT
# against the libpd in LIBPD (build-libpd.sh), with SANITIZER (none, thread or
# address) over the hosts, the library and their own plug-in file.
#   usage: build-host.sh OUT SOURCE LIBPD SANITIZER CMAKE CC CXX
set -euo pipefail
if [ $# -ne 7 ]; then echo "usage: $0 OUT SOURCE LIBPD SANITIZER CMAKE CC CXX" >&2; exit 2; fi
out=$1 source=$2 libpd=$3 sanitizer=$4 cmake=$5 cc=$6 cxx=$7
# Under a sanitizer without optimisation: the kernel takes 15 s to compile at
# -O2 with AddressSanitizer, 1 s at -O0, and the reports read better.
# Without one, the host loads the main build's plug-in file, not one of its own.
build_type=Debug
targets=(multi_instance_host multi_instance_host_linked scrivel_plugin)
if [ "$sanitizer" = none ]; then
    sanitizer=""
    build_type=Release
    targets=(multi_instance_host multi_instance_host_linked)
fi
log="$out.log"
{
    "$cmake" -S "$source/tests/multi-instance/host" -B "$out" -DCMAKE_BUILD_TYPE=$build_type \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DSCRIVEL_SOURCE_DIR="$source" -DLIBPD_DIR="$libpd" -DSANITIZER="$sanitizer"
    "$cmake" --build "$out" -j 4 --target "${targets[@]}"
} >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "host build failed; see $log" >&2; exit 1; }
