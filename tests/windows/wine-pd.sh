#!/usr/bin/env bash
# Starts the Windows Pd in PD_BIN under wine, headless, with Pd's own arguments:
# what the integration rig runs as its Pd command on this host.
#   usage: wine-pd.sh PD_BIN PD_ARGUMENT...
# WINEPREFIX and SCRIVEL_WINE_TIMEOUT as for wine-run.sh.
set -euo pipefail
bin=$1
shift
rc=0
# Windows Pd64 is pd64.com.
pd=$bin/pd.com
[ -f "$pd" ] || pd=$bin/pd64.com
"$(dirname "$0")/wine-run.sh" "$pd" "$@" || rc=$?
# A Pd ended or crashed while starting up leaves its start-up mark in the
# registry, and every later one would say "Pd seems to have crashed on startup":
# clear it.
if [ $rc -ne 0 ]; then
    "$(dirname "$0")/wine-run.sh" reg add 'HKCU\Software\Pure-Data' /v loading /d no /f \
        >/dev/null 2>&1 || true
fi
exit $rc
