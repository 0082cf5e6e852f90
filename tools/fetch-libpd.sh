#!/usr/bin/env bash
# Unpacks libpd 0.55 (libpd0, libpd-dev) and the Pd headers of the same version
# (puredata-dev) from Debian's bookworm-backports into DEST, without installing
# them: DEST/usr/include/pd, DEST/usr/lib/<triplet>/libpd.so. Needs no root, only
# apt's list of that suite (tools/add-backports.sh, as root, adds it).
# Usage: tools/fetch-libpd.sh DEST
set -euo pipefail
dest=$1
want=0.55.
packages=(libpd0 libpd-dev puredata-dev)
if [ -f "$dest/.fetched" ]; then
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt hands the download to its own user, which must be able to write there.
chmod 755 "$work"
if ! (cd "$work" && apt-get download -q "${packages[@]/%//bookworm-backports}") >"$work/log" 2>&1; then
    cat "$work/log" >&2
    echo "libpd comes from bookworm-backports: run \`bash tools/add-backports.sh\` as root (\`sudo bash tools/add-backports.sh\` if you are not)." >&2
    exit 1
fi
rm -rf "$dest"
mkdir -p "$dest"
for deb in "$work"/*.deb; do
    version=$(dpkg-deb -f "$deb" Version)
    case "$version" in
        "$want"*) ;;
        *) echo "$(basename "$deb"): version $version, not $want*" >&2; exit 1 ;;
    esac
    dpkg -x "$deb" "$dest"
    echo "$(dpkg-deb -f "$deb" Package) $version" >>"$dest/.fetched.new"
done
mv "$dest/.fetched.new" "$dest/.fetched"
cat "$dest/.fetched"
