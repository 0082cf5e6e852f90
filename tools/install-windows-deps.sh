#!/usr/bin/env bash
# Installs what the Windows builds and their tests need on Debian 12: the mingw-w64
# i686 and x86_64 cross compilers, wine with both halves (one 64-bit prefix runs
# both Windows Pds), and what building Debian's own Pd source for Windows takes
# (its source comes through a deb-src entry, tools/add-deb-src.sh).
# Run as root (or with sudo).
set -euo pipefail
here=$(dirname "$0")
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash $0}
# shellcheck source=SCRIPTDIR/as-root.sh
. "$here/as-root.sh"

# wine32 is an i386 package; once the architecture is added, install-packages.sh
# finds wine32:i386 missing and updates apt's lists before installing.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    needs_root "Adding the i386 architecture"
    dpkg --add-architecture i386
fi
bash "$here/add-deb-src.sh"
"$here/install-packages.sh" dpkg-dev autoconf automake libtool make pkg-config \
    gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686 \
    gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
    wine wine64 wine32:i386
