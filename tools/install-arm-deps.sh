#!/usr/bin/env bash
# Installs what the Linux ARM builds and their tests need on Debian 12: the arm64
# and armhf cross compilers (their C libraries come along, for the statically
# linked unit tests), their objdumps, qemu-user to run those programs and Pd, and
# mmdebstrap to unpack Debian's own Pd for each architecture into the build tree.
# Run as root (or with sudo).
set -euo pipefail
here=$(dirname "$0")
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash $0}
"$here/install-packages.sh" \
    g++-aarch64-linux-gnu binutils-aarch64-linux-gnu \
    g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf \
    qemu-user-static mmdebstrap
