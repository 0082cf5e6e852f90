#!/usr/bin/env bash
# Gives each Debian 12 suite that apt installs from (a "deb" entry for bookworm or
# bookworm-*) a deb-src entry, so that "apt-get source" finds the sources that
# tests/windows/build-windows-pd.sh (Pd) and bench/qemu-plugin-header.sh (qemu)
# unpack. A suite that an enabled entry already gives sources for, one-line
# ("deb-src ...") or deb822 ("Types: ... deb-src ..."), is left alone: apt warns
# "configured multiple times" on every run for an entry written twice. The entries
# made here are twins of the deb ones (same URIs, components and keyring), in
# sources.list.d/scrivel-deb-src.sources (and .list for one-line entries), remade
# from the other files on each run: unchanged, nothing is written and apt is not
# called; changed, apt's lists are updated. Run as root (or with sudo).
#   usage: add-deb-src.sh [--print APT_DIR]
# --print writes nothing and needs no root: it prints what the twin files would
# hold for the apt folder APT_DIR (default /etc/apt).
set -euo pipefail
export SCRIVEL_COMMAND=${SCRIVEL_COMMAND:-bash $0}
# shellcheck source=SCRIPTDIR/as-root.sh
. "$(dirname "$0")/as-root.sh"
print=0
apt_dir=/etc/apt
if [ "${1:-}" = --print ]; then
    print=1
    apt_dir=${2:-/etc/apt}
fi
own=scrivel-deb-src

# The files apt reads, less the twins made here.
one_line=()
deb822=()
for f in "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list; do
    [ -f "$f" ] && [ "$(basename "$f")" != "$own.list" ] && one_line+=("$f")
done
for f in "$apt_dir"/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$(basename "$f")" != "$own.sources" ] && deb822+=("$f")
done

# Two passes over the files: the first finds the suites that have sources already,
# the second prints the twins of the deb entries for the other bookworm suites,
# each line marked S (deb822, for the .sources file) or L (one-line, for .list).
# deb822 stanzas are blank-line separated, their field names case-insensitive, and
# a line that starts with white space continues the field before it.
# One-line entries: TYPE [OPTIONS] URI SUITE COMPONENT...
twins=$(
    [ $((${#one_line[@]} + ${#deb822[@]})) -gt 0 ] || exit 0
    awk '
    function has(list, word,   n, i, w) {
        n = split(list, w, /[[:space:]]+/)
        for (i = 1; i <= n; i++) if (w[i] == word) return 1
        return 0
    }
    function wanted(suite) { return suite ~ /^bookworm(-[-a-z]+)?$/ && !(suite in covered) }
    function flush(   n, i, s, keep) {
        if (lines && enabled && stanza_pass == 1 && has(value["types"], "deb-src")) {
            n = split(value["suites"], s, /[[:space:]]+/)
            for (i = 1; i <= n; i++) if (s[i] != "") covered[s[i]] = 1
        }
        if (lines && enabled && stanza_pass == 2 && has(value["types"], "deb")) {
            keep = ""
            n = split(value["suites"], s, /[[:space:]]+/)
            for (i = 1; i <= n; i++) if (s[i] != "" && wanted(s[i])) keep = keep " " s[i]
            if (keep != "") {
                for (i = 1; i <= lines; i++) {
                    if (field[i] == "types") { if (line[i] !~ /^[[:space:]]/) print "S\tTypes: deb-src" }
                    else if (field[i] == "suites") { if (line[i] !~ /^[[:space:]]/) print "S\tSuites:" keep }
                    else print "S\t" line[i]
                }
                print "S\t"
            }
        }
        lines = 0; enabled = 1; name = ""; split("", value)
    }
    BEGIN { enabled = 1 }
    FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 && /^[[:space:]]*$/ { flush(); next }
    deb822 {
        if (!lines) stanza_pass = pass
        if (/^#/) { line[++lines] = $0; field[lines] = ""; next }
        if (/^[[:space:]]/) { line[++lines] = $0; field[lines] = name; value[name] = value[name] " " $0; next }
        name = tolower(substr($0, 1, index($0, ":") - 1))
        line[++lines] = $0; field[lines] = name
        value[name] = substr($0, index($0, ":") + 1)
        if (name == "enabled" && value[name] ~ /^[[:space:]]*[Nn][Oo][[:space:]]*$/) enabled = 0
        next
    }
    /^[[:space:]]*deb(-src)?[[:space:]]/ {
        entry = $0
        sub(/^[[:space:]]*/, "", entry)
        type = entry; sub(/[[:space:]].*/, "", type)
        sub(/^[^[:space:]]+[[:space:]]+/, "", entry)
        options = ""
        if (substr(entry, 1, 1) == "[") {
            options = substr(entry, 1, index(entry, "]")) " "
            entry = substr(entry, index(entry, "]") + 1)
            sub(/^[[:space:]]+/, "", entry)
        }
        n = split(entry, word, /[[:space:]]+/)
        if (pass == 1 && type == "deb-src") covered[word[2]] = 1
        if (pass == 2 && type == "deb" && wanted(word[2])) {
            twin = "deb-src " options word[1] " " word[2]
            for (i = 3; i <= n; i++) twin = twin " " word[i]
            if (!seen[twin]++) print "L\t" twin
        }
    }
    END { flush() }' pass=1 "${one_line[@]}" "${deb822[@]}" pass=2 "${one_line[@]}" "${deb822[@]}"
)
twins_sources=$(sed -n -e 's/^S\t//p' <<<"$twins")
twins_list=$(sed -n -e 's/^L\t//p' <<<"$twins")

if [ "$print" = 1 ]; then
    [ -z "$twins_sources" ] || printf '== %s.sources\n%s\n\n' "$own" "$twins_sources"
    [ -z "$twins_list" ] || printf '== %s.list\n%s\n' "$own" "$twins_list"
    exit 0
fi

# Writes TEXT (with a final newline; the stanzas' closing blank line is kept) into
# FILE, or removes FILE when TEXT is empty; says whether that changed anything.
changed=0
update_file() {
    local file=$1 text=$2
    if [ -z "$text" ]; then
        [ -e "$file" ] || return 0
        needs_root "Removing $file"
        rm -f "$file"
    else
        [ "$(cat "$file" 2>/dev/null || true)" != "$text" ] || return 0
        needs_root "Adding deb-src entries"
        printf '%s\n' "$text" >"$file"
        [[ "$file" != *.sources ]] || echo >>"$file"
        chmod 644 "$file"
    fi
    changed=1
}
update_file "$apt_dir/sources.list.d/$own.sources" "$twins_sources"
update_file "$apt_dir/sources.list.d/$own.list" "$twins_list"
if [ "$changed" = 1 ]; then
    apt-get -o DPkg::Lock::Timeout=900 update
fi
