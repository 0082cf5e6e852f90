#!/usr/bin/env bash
# Installs what the WebAssembly Pd, its page and the page's tests need: Debian's
# emscripten (with clang, lld, binaryen and nodejs), Debian's chromium for the
# tests (headless; no browser is downloaded), and npm, which installs the
# pinned playwright-core (tests/web/package-lock.json) into the build folder.
# As root (or with sudo), like the other install scripts.
set -euo pipefail
here=$(dirname "$0")
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash $0}
packages=(emscripten chromium python3)
# A node of the machine's own (not Debian's) brings its own npm; Debian's npm
# would not install beside it.
command -v npm >/dev/null || packages+=(npm)
"$here/install-packages.sh" "${packages[@]}"
