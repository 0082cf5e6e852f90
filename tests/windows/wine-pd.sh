#!/usr/bin/env bash
# Starts the Windows Pd in PD_BIN under wine, headless, with Pd's own arguments:
# what the integration rig runs as its Pd command on this host.
#   usage: wine-pd.sh PD_BIN PD_ARGUMENT...
# WINEPREFIX must name a prefix made for this (see wine-prefix.sh); the run is
# ended after SCRIVEL_WINE_TIMEOUT seconds (default 50) with exit code 124.
set -euo pipefail
bin=$1
shift
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
# No .NET or browser engine to install, no sound drivers to probe, no display.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
unset DISPLAY WAYLAND_DISPLAY
# Pd's console goes through a file: a pipe makes wine's Pd take a second longer
# to quit.
console=$(mktemp "${TMPDIR:-/tmp}/scrivel-console.XXXXXX")
trap 'rm -f "$console"' EXIT
rc=0
timeout -k 5 "${SCRIVEL_WINE_TIMEOUT:-50}" wine "$bin/pd.com" "$@" </dev/null >"$console" 2>&1 || rc=$?
cat "$console"
exit $rc
