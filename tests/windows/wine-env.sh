# shellcheck shell=bash
# The wine environment of every Windows run here, sourced by wine-prefix.sh and
# wine-run.sh: one 64-bit prefix, in which the 32-bit Pd runs too (WoW64), no
# debug output, no .NET or browser engine to install, no sound drivers to probe,
# no display.
export WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
unset DISPLAY WAYLAND_DISPLAY
