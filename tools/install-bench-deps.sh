#!/usr/bin/env bash
# Installs what the benchmarks need beyond the build and tests (bench/README.md);
# run as root (or with sudo). Not needed by the test command.
set -euo pipefail
here=$(dirname "$0")
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash $0}
# g++-12-multilib, not g++-multilib: the latter removes the arm cross compilers.
"$here/install-packages.sh" valgrind pd-cyclone \
    g++-12-multilib `# count_kernel.py --win32: the 32-bit driver` \
    qemu-user libglib2.0-dev dpkg-dev xz-utils `# --arm64: qemu with plugins, the plugin`
# --arm64 takes the plugin header from Debian's qemu source: a deb-src entry.
bash "$here/add-deb-src.sh"
# --win32 compiles the DLL's kernel object with mingw-w64 i686.
bash "$here/install-windows-deps.sh"
