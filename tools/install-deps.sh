#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; run as root (or with sudo).
set -euo pipefail
here=$(dirname "$0")
"$here/install-packages.sh" cmake g++ make pkg-config python3 libgtest-dev \
    puredata-core puredata-dev \
    clang-14 libclang-rt-14-dev valgrind `# sanitizers, fuzzer, Pd under valgrind` \
    gnuplot-nox `# the demo's picture, also drawn by its test` \
    pd-deken tcl `# the deken client's own parser reads the package name` \
    binutils-aarch64-linux-gnu binutils-arm-linux-gnueabihf `# objdumps of the arm plug-ins`
# Pd 0.55 for the tests: bookworm-backports' puredata-core, fetched into the build tree.
bash "$here/add-backports.sh"
# The Windows plug-in's cross compilers, and wine with a Windows Pd to test it in.
bash "$here/install-windows-deps.sh"
# The Linux ARM plug-ins' cross compilers, and qemu with Debian's ARM Pds to test them in.
bash "$here/install-arm-deps.sh"
