#!/usr/bin/env bash
# Opens the help patch in Pd's GUI on a virtual display (Xvfb), runs DSP for a
# moment so the arrays fill, and saves a screenshot of the help window.
# Usage: tools/help-screenshot.sh PLUGIN_DIR OUT.png [SUBPATCH]
# With SUBPATCH (reference, META) it shows that subpatch of the help patch instead.
# PLUGIN_DIR holds scrivel~.pd_linux and scrivel~-help.pd (build/plugin).
# As root it installs what is missing (xvfb, puredata-gui, x11-utils, imagemagick,
# python3).
# Fails if Pd reports an error or a box that could not be created.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
plugin_dir=$(cd "$1" && pwd)
out=$2
subpatch=${3:-}
title="scrivel~-help.pd"
show=()
if [ -n "$subpatch" ]; then
    title=$subpatch
    show=(-send "pd-$subpatch vis 1")
fi
if [ "$(id -u)" = 0 ]; then
    "$here/tools/install-packages.sh" xvfb puredata-gui x11-utils imagemagick python3
fi

work=$(mktemp -d)
xvfb_pid=""
pd_pid=""
# Pd stops when its runner is told to; the runner then prints the console and
# exits 1 if it shows a problem.
stop_pd() {
    kill "$pd_pid" 2>/dev/null || true
    local rc=0
    wait "$pd_pid" || rc=$?
    pd_pid=""
    return $rc
}
cleanup() {
    if [ -n "$pd_pid" ]; then kill "$pd_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: the server picks a free display and reports it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY

PYTHONPATH="$here/tests" python3 -m pdharness run --gui --path "$plugin_dir" \
    "$plugin_dir/scrivel~-help.pd" -send "pd dsp 1" "${show[@]}" >"$work/pd.log" 2>&1 &
pd_pid=$!

window=""
for _ in $(seq 150); do
    window=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title" 'index($0, t) && !w {w = $1} END {print w}')
    [ -n "$window" ] && break
    kill -0 "$pd_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { stop_pd || true; echo "the help window did not appear:" >&2; cat "$work/pd.log" >&2; exit 1; }
# Let the head sweep part of the arrays and the GUI draw them.
sleep 3
import -window "$window" "$out"
# A window that drew nothing has a colour or two; the help patch has hundreds.
colours=$(identify -format "%k" "$out")
if [ "$colours" -lt 16 ]; then
    echo "the help window looks empty ($colours colours): $out" >&2
    exit 1
fi

rc=0
stop_pd || rc=$?
cat "$work/pd.log"
if [ "$rc" -ne 0 ]; then
    echo "help patch: Pd reported a problem" >&2
    exit 1
fi
echo "screenshot: $out"
