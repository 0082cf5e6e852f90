#!/usr/bin/env bash
# Installs what the WebAssembly Pd, its page and the page's tests need: Debian's
# emscripten (with clang, lld, binaryen and nodejs); the three browser engines the
# page is tested in, headless: chromium, firefox-esr, and WebKitGTK's MiniBrowser
# with its WebDriver (webkit2gtk-driver), which runs on a virtual display (xvfb);
# GStreamer's PulseAudio sink (WebKitGTK's audio output) and PulseAudio, whose null
# sink the tests start so that Firefox and WebKit have an output to play into; and
# npm, which installs the pinned playwright-core, puppeteer-core and
# selenium-webdriver (tests/web/package-lock.json) into the build folder. No browser
# is downloaded. As root (or with sudo), like the other install scripts.
set -euo pipefail
here=$(dirname "$0")
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash $0}
packages=(emscripten chromium firefox-esr webkit2gtk-driver xvfb xauth
    pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good python3)
# A node of the machine's own (not Debian's) brings its own npm; Debian's npm
# would not install beside it.
command -v npm >/dev/null || packages+=(npm)
"$here/install-packages.sh" "${packages[@]}"
