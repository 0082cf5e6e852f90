#!/usr/bin/env bash
# Runs the Windows Pd headless under wine on one patch, with nothing but the
# console: no display, no sound, no preferences. Prints Pd's console (stderr) and
# exits with Pd's code, or 124 when it ran past the time limit.
#   usage: run-windows-pd.sh PD_BIN PATCH [DIR ...]
# PD_BIN holds pd.com; each DIR goes on Pd's search path (the patch's own
# directory always does). A WINEPREFIX from the environment is used as it is;
# otherwise a throwaway one is made and removed. TIMEOUT (seconds) defaults to 60.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PD_BIN PATCH [DIR ...]" >&2; exit 2; }
bin=$(cd "$1" && pwd)
patch=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
# Windows Pd needs absolute paths; a relative one shows as "Module not found. (126)".
paths=(-path "$(dirname "$patch")")
for d in "$@"; do paths+=(-path "$(cd "$d" && pwd)"); done

own_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/scrivel-wine.XXXXXX")
    own_prefix=$WINEPREFIX
fi
cleanup() {
    WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
    [ -z "$own_prefix" ] || rm -rf "$own_prefix"
}
[ -z "$own_prefix" ] || trap cleanup EXIT

export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
unset DISPLAY WAYLAND_DISPLAY

rc=0
timeout -k 5 "${TIMEOUT:-60}" wine "$bin/pd.com" -nogui -nosound -batch -stderr -noprefs \
    "${paths[@]}" -open "$patch" </dev/null || rc=$?
# Past the limit a Pd may still be running inside wine: end it, or wait for
# wine to settle.
if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then wineserver -k || true; else wineserver -w || true; fi
exit $rc
