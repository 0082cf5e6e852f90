#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, as root (with or without sudo).
set -euo pipefail
here=$(dirname "$0")
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash tools/install-deps.sh}
# shellcheck source=SCRIPTDIR/as-root.sh
. "$here/as-root.sh"
"$here/install-packages.sh" cmake g++ make pkg-config python3 libgtest-dev \
    puredata-core puredata-dev \
    clang-14 libclang-rt-14-dev valgrind `# sanitizers, fuzzer, Pd under valgrind` \
    gnuplot-nox `# the demo's picture, also drawn by its test` \
    xvfb puredata-gui x11-utils imagemagick `# the help patch in Pd's GUI, on a virtual display` \
    libbenchmark-dev `# the timed benchmark, and its smoke test` \
    pd-deken tcl `# the deken client's own parser reads the package name` \
    clang-format clang-tidy pyflakes3 shellcheck `# the lint step, tools/lint.sh` \
    binutils-aarch64-linux-gnu binutils-arm-linux-gnueabihf `# objdumps of the arm plug-ins` \
    autoconf automake libtool gettext `# Pd 0.56 and Pd64, built from Pd's source`
# Pd 0.55 and libpd 0.55 for the tests: bookworm-backports' packages, fetched
# into the build tree.
bash "$here/add-backports.sh"
# The Windows plug-in's cross compilers, and wine with a Windows Pd to test it in.
bash "$here/install-windows-deps.sh"
# The Linux ARM plug-ins' cross compilers, and qemu with Debian's ARM Pds to test them in.
bash "$here/install-arm-deps.sh"
# emscripten for the WebAssembly Pd, and chromium and npm for its page's tests.
bash "$here/install-web-deps.sh"
# The macOS plug-ins' compiler, Mach-O linker and tools.
bash "$here/install-macos-deps.sh"

# The Debian package, built natively and cross-built for arm64 and armhf; for the
# cross builds dpkg-shlibdeps reads the dependencies from those architectures' libc.
for arch in arm64 armhf; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        needs_root "Adding the $arch architecture"
        dpkg --add-architecture "$arch"
    fi
done
"$here/install-packages.sh" build-essential dpkg-dev debhelper dh-puredata lintian fakeroot \
    libc6:arm64 libc6:armhf
