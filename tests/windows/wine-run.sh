#!/usr/bin/env bash
# Runs a Windows program under wine, headless, and prints what it wrote.
#   usage: wine-run.sh PROGRAM ARGUMENT...
# WINEPREFIX must name a prefix made for this (see wine-prefix.sh); the run is
# ended after SCRIVEL_WINE_TIMEOUT seconds (default 50) with exit code 124.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEPREFIX
# shellcheck source=SCRIPTDIR/wine-env.sh
. "$(dirname "$0")/wine-env.sh"
# The output goes through a file: into a pipe, wine's Pd takes a second longer
# to quit.
console=$(mktemp "${TMPDIR:-/tmp}/scrivel-console.XXXXXX")
trap 'rm -f "$console"' EXIT
rc=0
timeout -k 5 "${SCRIVEL_WINE_TIMEOUT:-50}" wine "$@" </dev/null >"$console" 2>&1 || rc=$?
cat "$console"
exit $rc
