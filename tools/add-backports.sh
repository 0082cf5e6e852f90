#!/usr/bin/env bash
# Adds bookworm-backports as a deb source (binary packages) unless apt has one
# already, in either format, then updates apt's lists. Backports are never
# installed unless asked for by name, so nothing else changes; the tests take Pd
# 0.55's puredata-core from there with "apt-get download" (tests/linux-0.55).
# Run as root (or with sudo).
set -euo pipefail
suite=bookworm-backports

has_suite() {
    # One-line entries: deb [options] URI SUITE COMPONENT...
    grep -qsE "^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+${suite}[[:space:]]" \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
    # deb822 stanzas: Types holding "deb" and Suites holding the suite, not disabled.
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        awk -v suite="$suite" '
            function verdict() { if (deb && has && enabled) found = 1; deb = has = 0; enabled = 1 }
            BEGIN { enabled = 1 }
            /^[[:space:]]*$/ { verdict(); next }
            tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
            tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) has = 1 }
            tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
            END { verdict(); exit found ? 0 : 1 }' "$f" && return 0
    done
    return 1
}

if has_suite; then
    echo "$suite: already among apt's sources"
    exit 0
fi
uri=http://deb.debian.org/debian
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >/etc/apt/sources.list.d/scrivel-backports.sources <<SOURCES
Types: deb
URIs: $uri
Suites: $suite
Components: main
Signed-By: $keyring
SOURCES
chmod 644 /etc/apt/sources.list.d/scrivel-backports.sources
apt-get update
