#!/usr/bin/env bash
# Makes (create) or removes (remove) the throwaway 32-bit wine prefix that the
# Windows Pd runs of one test session share.
#   usage: wine-prefix.sh create|remove PREFIX
set -euo pipefail
action=$1
export WINEPREFIX=$2 WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
unset DISPLAY WAYLAND_DISPLAY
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
