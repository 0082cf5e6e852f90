#!/usr/bin/env bash
# Makes (create) or removes (remove) the throwaway wine prefix that the Windows
# Pd runs of one test session share, both Pds' (see wine-env.sh).
#   usage: wine-prefix.sh create|remove PREFIX
set -euo pipefail
action=$1
export WINEPREFIX=$2
# shellcheck source=SCRIPTDIR/wine-env.sh
. "$(dirname "$0")/wine-env.sh"
case $action in
create)
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    timeout 120 wineboot --init
    wineserver -w
    ;;
remove)
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "usage: $0 create|remove PREFIX" >&2
    exit 2
    ;;
esac
