#!/usr/bin/env bash
# Installs what the macOS builds need on Debian 12: clang for both Mac
# architectures, lld's Mach-O linker (ld64.lld), llvm-lipo and llvm-objdump (the
# universal files and their checks) and libc++'s headers, of which the
# freestanding build uses the header-only parts. Run as root (or with sudo).
set -euo pipefail
here=$(dirname "$0")
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash $0}
"$here/install-packages.sh" clang-14 lld-14 llvm-14 libc++-14-dev
