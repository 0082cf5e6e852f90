#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; run as root (or with sudo).
set -euo pipefail
here=$(dirname "$0")
"$here/install-packages.sh" cmake g++ make pkg-config python3 libgtest-dev \
    puredata-core puredata-dev \
    clang-14 libclang-rt-14-dev valgrind `# sanitizers, fuzzer, Pd under valgrind` \
    gnuplot-nox `# the demo's picture, also drawn by its test` \
    g++-aarch64-linux-gnu qemu-user-static `# the kernel tests on arm64, under qemu`
# The Windows plug-in's cross compilers, and wine with a Windows Pd to test it in.
bash "$here/install-windows-deps.sh"
