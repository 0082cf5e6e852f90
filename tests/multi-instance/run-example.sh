#!/usr/bin/env bash
# Builds examples/libpd with its multi-instance program against the libpd in
# LIBPD (build-libpd.sh) and scrivel~'s source tree, into OUT, and runs it: each
# of the four instances wrote its own share of its own array "head", from the
# same patch, and the points they share hold the same value.
#   usage: run-example.sh OUT SOURCE LIBPD CMAKE
set -euo pipefail
if [ $# -ne 4 ]; then echo "usage: $0 OUT SOURCE LIBPD CMAKE" >&2; exit 2; fi
out=$1 source=$2 libpd=$3 cmake=$4
{
    "$cmake" -S "$source/examples/libpd" -B "$out" -DCMAKE_BUILD_TYPE=Release \
        -DSCRIVEL_SOURCE_DIR="$source" -DCMAKE_PREFIX_PATH="$libpd" -DSCRIVEL_LIBPD_MULTI=ON
    "$cmake" --build "$out" -j 4 --target scrivel_libpd_multi
} >"$out.log" 2>&1 || { tail -n 40 "$out.log" >&2; exit 1; }
got=$("$out/scrivel_libpd_multi" | grep '^instance ')
echo "$got"
first=$(echo "$got" | head -n 1 | sed 's/.*head\[10\] = *//')
want=""
for k in 0 1 2 3; do
    want+="instance $k: $(( (k + 1) * 25 )) points written, head[10] = $(printf '%9s' "$first")"$'\n'
done
if [ "$got"$'\n' != "$want" ]; then
    printf 'expected:\n%s' "$want" >&2
    exit 1
fi
echo "4 passed, 0 failed"
