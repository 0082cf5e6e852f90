#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, as root (with or without sudo).
set -euo pipefail
here=$(dirname "$0")
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash tools/install-deps.sh}
. "$here/as-root.sh"
"$here/install-packages.sh" cmake g++ make pkg-config python3 libgtest-dev \
    puredata-core puredata-dev \
    clang-14 libclang-rt-14-dev valgrind `# sanitizers, fuzzer, Pd under valgrind` \
    gnuplot-nox `# the demo's picture, also drawn by its test`
# The Windows plug-in's cross compilers, and wine with a Windows Pd to test it in.
bash "$here/install-windows-deps.sh"

# The Debian package, built natively and cross-built for arm64 and armhf; for the
# cross builds dpkg-shlibdeps reads the dependencies from those architectures' libc.
for arch in arm64 armhf; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        needs_root "Adding the $arch architecture"
        dpkg --add-architecture "$arch"
    fi
done
"$here/install-packages.sh" build-essential dpkg-dev debhelper dh-puredata lintian fakeroot \
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf libc6:arm64 libc6:armhf
# libpd, for the embedding test, comes from bookworm-backports.
bash "$here/install-backports.sh"
