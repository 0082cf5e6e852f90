#!/usr/bin/env bash
# Installs what the Windows builds and their tests need on Debian 12: the mingw-w64
# i686 and x86_64 cross compilers, wine with both halves (one 64-bit prefix runs
# both Windows Pds), and what building Debian's own Pd source for Windows takes
# (its source comes through a deb-src entry).
# Run as root (or with sudo).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
. "$(dirname "$0")/as-root.sh"

packages=(dpkg-dev autoconf automake libtool make pkg-config
          gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686
          gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
          wine wine64 wine32:i386)

update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    needs_root "Adding the i386 architecture"
    dpkg --add-architecture i386
    update=1
fi

# A deb-src twin of every Debian deb entry, so that "apt-get source" finds Pd.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    needs_root "Adding deb-src entries"
    twins=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] && grep -q '^Suites:.*bookworm' "$f" || continue
        sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$twins"
        echo >>"$twins"
    done
    [ -s "$twins" ] && mv "$twins" /etc/apt/sources.list.d/scrivel-deb-src.sources
    if [ -f /etc/apt/sources.list ]; then
        sed -n -e 's/^deb \(.* bookworm[-a-z]* .*\)/deb-src \1/p' /etc/apt/sources.list >"$twins"
        [ -s "$twins" ] && mv "$twins" /etc/apt/sources.list.d/scrivel-deb-src.list
    fi
    rm -f "$twins"
    chmod 644 /etc/apt/sources.list.d/scrivel-deb-src.* 2>/dev/null || true
    update=1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$update" = 1 ]; then
    needs_root "Installing ${missing[*]}"
    apt-get -o DPkg::Lock::Timeout=900 update
fi
if [ ${#missing[@]} -gt 0 ]; then
    apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
