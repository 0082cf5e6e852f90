#!/usr/bin/env bash
# Installs what is missing, builds, and runs scrivel~ in Pd on the demo patch: a head
# with changing speed, a jump and a stop written in the four interp/overdub modes,
# saved as WAV files and drawn as one PNG. With a DISPLAY it then opens the help
# patch in Pd's GUI (set SCRIVEL_DEMO_GUI=0 to skip that).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash tools/demo.sh}
gui=0
if [ -n "${DISPLAY:-}" ] && [ "${SCRIVEL_DEMO_GUI:-1}" != 0 ]; then gui=1; fi
# What the demo uses and nothing more: the compiler and CMake, Pd and its header,
# Python for the test harness's Pd runner, gnuplot for the
# picture (and Pd's GUI when there is a display to show it on).
# The test command installs the rest (tools/install-deps.sh).
packages=(g++ make cmake puredata-core puredata-dev python3 gnuplot-nox)
[ "$gui" = 1 ] && packages+=(puredata-gui)
"$here/tools/install-packages.sh" "${packages[@]}"

build=${BUILD_DIR:-$here/build-demo}
# The demo needs the Linux plug-in alone: no tests, no Windows cross build.
cmake -S "$here" -B "$build" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
      -DSCRIVEL_TESTS=OFF -DSCRIVEL_BENCH=OFF -DSCRIVEL_WINDOWS=OFF
cmake --build "$build" -j "$(nproc)" --target scrivel_plugin
"$here/demo/run.sh" "$build/plugin" "${DEMO_OUT:-$build/demo}"

if [ "$gui" = 1 ]; then
    echo "Opening the help patch in Pd (close Pd to finish)."
    # Under sudo the GUI belongs on the invoking user's display, as that user.
    as_user=()
    if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        as_user=(sudo -u "$SUDO_USER" "--preserve-env=DISPLAY,XAUTHORITY")
    fi
    # The object makes no sound, so Pd needs no audio device to show it.
    "${as_user[@]}" pd -noprefs -nosound -nrt -path "$build/plugin" \
        -open "$build/plugin/scrivel~-help.pd"
fi
