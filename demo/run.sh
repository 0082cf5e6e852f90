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

# Pd exits 0 even when a box fails to create, so the console is the verdict. The
# flags and the check are the test harness's (tests/pdharness/pd.py), written out
# here so that the demo needs no Python.
console=$(timeout 60 pd -nogui -nosound -batch -noprefs -nrt -stderr -path "$plugin_dir" \
          -open "$here/demo.pd" -send "scrivel-demo-dir symbol $out" 2>&1)
printf '%s\n' "$console"
if grep -qE "error|couldn't create" <<<"$console"; then
    echo "demo: Pd reported a problem" >&2
    exit 1
fi
for mode in interp0-overdub0 interp1-overdub0 interp0-overdub1 interp1-overdub1; do
    [ -s "$out/$mode.wav" ] || { echo "demo: $out/$mode.wav was not written" >&2; exit 1; }
done

gnuplot -e "dir='$out'" "$here/plot.gp"
echo
echo "The arrays, one per interp/overdub mode (32-bit float WAV):"
ls -1 "$out"/interp?-overdub?.wav
echo "The picture of all four: $out/scrivel-demo.png"
