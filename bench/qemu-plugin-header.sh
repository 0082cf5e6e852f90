#!/usr/bin/env bash
# Puts qemu-plugin.h, the qemu plugin API header, into DIR: from the source of the
# qemu that Debian ships (no Debian package installs the header). Needs a deb-src
# entry (tools/add-deb-src.sh adds one) and xz. Usage: qemu-plugin-header.sh DIR
set -euo pipefail
mkdir -p "$1"
dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The source of the qemu-user that is installed, whose plugin API the plugin must
# match (a newer qemu from backports may be listed, or gone from the mirror).
version=$(dpkg-query -W -f='${source:Version}' qemu-user 2>/dev/null || true)
apt-get source --download-only "qemu${version:+=$version}" >/dev/null
tar -xf qemu_*.orig.tar.* --wildcards '*/include/qemu/qemu-plugin.h'
cp ./*/include/qemu/qemu-plugin.h "$dir/"
