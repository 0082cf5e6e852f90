#!/usr/bin/env bash
# Starts the Windows Pd in PD_BIN under wine, headless, with Pd's own arguments:
# what the integration rig runs as its Pd command on this host.
#   usage: wine-pd.sh PD_BIN PD_ARGUMENT...
# WINEPREFIX and SCRIVEL_WINE_TIMEOUT as for wine-run.sh.
set -euo pipefail
bin=$1
shift
exec "$(dirname "$0")/wine-run.sh" "$bin/pd.com" "$@"
