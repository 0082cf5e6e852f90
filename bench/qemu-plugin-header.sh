#!/usr/bin/env bash
# Puts qemu-plugin.h, the qemu plugin API header, into DIR: from the source of the
# qemu that Debian ships (no Debian package installs the header). Needs a deb-src
# entry (tools/install-windows-deps.sh adds one) and xz. Usage: qemu-plugin-header.sh DIR
set -euo pipefail
mkdir -p "$1"
dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source --download-only qemu >/dev/null
tar -xf qemu_*.orig.tar.* --wildcards '*/include/qemu/qemu-plugin.h'
cp ./*/include/qemu/qemu-plugin.h "$dir/"
