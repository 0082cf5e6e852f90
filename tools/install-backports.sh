#!/usr/bin/env bash
# Makes Debian 12's backports suite (bookworm-backports) known to apt, where libpd
# 0.55.2 comes from, unless some entry names it already; then updates apt's lists.
# Backports is never installed from unless asked for by name, so nothing else
# changes. Run as root (or with sudo).
set -euo pipefail
. "$(dirname "$0")/as-root.sh"
if grep -rqsE '^[^#]*\bbookworm-backports\b' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # An entry exists; make sure its list is there too.
    if apt-cache policy 2>/dev/null | grep -q 'bookworm-backports'; then
        exit 0
    fi
    needs_root "Updating apt's lists"
else
    needs_root "Adding a bookworm-backports entry"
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
Suites: bookworm-backports
Components: main
Signed-By: $keyring
SOURCES
    chmod 644 /etc/apt/sources.list.d/scrivel-backports.sources
fi
apt-get -o DPkg::Lock::Timeout=900 update
