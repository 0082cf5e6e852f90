#!/usr/bin/env bash
# Runs demo/demo.pd in batch Pd with the plug-in from PLUGIN_DIR, then draws what it
# wrote: OUT_DIR gets one WAV (and one text file) per mode and scrivel-demo.png.
# Usage: demo/run.sh PLUGIN_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
plugin_dir=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
case "$out" in
    *[[:space:]\;,\$]*) echo "demo: the output folder must not contain spaces, ; , or \$: $out" >&2; exit 2 ;;
esac
rm -f "$out"/interp?-overdub?.{wav,txt} "$out/scrivel-demo.png"

# Pd exits 0 even when a box fails to create, so the console is the verdict: the
# test harness's runner (tests/pdharness) runs Pd with the flags every test uses
# and fails on a problem in the console.
PYTHONPATH="$here/../tests${PYTHONPATH:+:$PYTHONPATH}" \
    python3 -m pdharness run --timeout 60 --path "$plugin_dir" "$here/demo.pd" \
    -send "scrivel-demo-dir symbol $out" || { echo "demo: Pd reported a problem" >&2; exit 1; }
for mode in interp0-overdub0 interp1-overdub0 interp0-overdub1 interp1-overdub1; do
    [ -s "$out/$mode.wav" ] || { echo "demo: $out/$mode.wav was not written" >&2; exit 1; }
done

gnuplot -e "dir='$out'" "$here/plot.gp"
echo
echo "The arrays, one per interp/overdub mode (32-bit float WAV):"
ls -1 "$out"/interp?-overdub?.wav
echo "The picture of all four: $out/scrivel-demo.png"
