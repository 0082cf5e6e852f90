#!/usr/bin/env bash
# Makes Debian 12's backports suite (bookworm-backports) known to apt unless some
# entry names it already, in either format, then updates apt's lists when that
# suite's list is missing. Backports are never installed from unless asked for by
# name, so nothing else changes: the tests take Pd 0.55's puredata-core and libpd
# 0.55 from there with "apt-get download" (tests/linux-0.55, tools/fetch-libpd.sh).
# Run as root (or with sudo).
set -euo pipefail
# shellcheck source=SCRIPTDIR/as-root.sh
. "$(dirname "$0")/as-root.sh"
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
    # An entry exists; its list may still be missing.
    if apt-cache policy 2>/dev/null | grep -q "$suite"; then
        exit 0
    fi
    needs_root "Updating apt's lists"
else
    needs_root "Adding a $suite entry"
    # The same mirror as the main suite's entry, and its keyring.
    uri=http://deb.debian.org/debian
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        if grep -qE '^Suites:.*\bbookworm\b' "$f"; then
            found=$(awk '/^URIs:/ && !u {u = $2} END {print u}' "$f")
            [ -n "$found" ] && uri=$found
            break
        fi
    done
    if [ -f /etc/apt/sources.list ]; then
        found=$(sed -n -e 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) bookworm main.*/\2/p' /etc/apt/sources.list | head -n 1)
        [ -n "$found" ] && uri=$found
    fi
    cat >/etc/apt/sources.list.d/scrivel-backports.sources <<SOURCES
Types: deb
URIs: $uri
Suites: $suite
Components: main
Signed-By: $keyring
SOURCES
    chmod 644 /etc/apt/sources.list.d/scrivel-backports.sources
fi
apt-get -o DPkg::Lock::Timeout=900 update
