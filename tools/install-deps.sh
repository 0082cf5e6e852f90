#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; run as root (or with sudo).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(cmake g++ make pkg-config python3 libgtest-dev
          puredata-core puredata-dev
          clang-14 libclang-rt-14-dev valgrind  # sanitizers, fuzzer, Pd under valgrind
          gnuplot-nox)  # the demo's picture, also drawn by its test
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The Windows plug-in's cross compilers, and wine with a Windows Pd to test it in.
bash "$(dirname "$0")/install-windows-deps.sh"
