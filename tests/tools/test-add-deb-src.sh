#!/usr/bin/env bash
# tools/add-deb-src.sh on apt folders made here (--print: nothing is written): which
# bookworm suites get a deb-src twin and what it holds, for each way an entry can
# give sources already. A suite given sources twice makes apt warn on every run.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/tools/add-deb-src.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# put CASE FILE: standard input becomes CASE's apt folder's FILE.
put() {
    mkdir -p "$(dirname "$work/$1/$2")"
    cat >"$work/$1/$2"
}
# expect CASE: standard input is what the script must print for CASE.
expect() {
    local got
    got=$(bash "$script" --print "$work/$1")
    if [ "$got" = "$(cat)" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL $1: printed" >&2
        printf '%s\n' "$got" >&2
    fi
}

debian_sources() {
    put "$1" sources.list.d/debian.sources <<'EOF'
Types: deb
# the main archive
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
}
debian_twins='== scrivel-deb-src.sources
Types: deb-src
# the main archive
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'

# deb822 with no sources: a twin of each bookworm stanza; another suite, none.
debian_sources deb822
put deb822 sources.list.d/other.sources <<'EOF'
Types: deb
URIs: http://other.example/apt
Suites: nodistro
Components: main
EOF
expect deb822 <<<"$debian_twins"

# A twin made by an earlier run is no reason to skip: the same twin again, so
# the file is left as it is.
debian_sources own_earlier
bash "$script" --print "$work/own_earlier" | sed 1d | put own_earlier sources.list.d/scrivel-deb-src.sources
expect own_earlier <<<"$debian_twins"

# "Types: deb deb-src" gives its suites sources.
put both_types sources.list.d/debian.sources <<'EOF'
Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
EOF
expect both_types </dev/null

# A deb-src stanza elsewhere, field names in lower case, its suites over two lines.
debian_sources lower_case
put lower_case sources.list.d/src.sources <<'EOF'
types: deb-src
uris: http://mirror.example/debian
suites: bookworm
  bookworm-updates
components: main
EOF
expect lower_case <<'EOF'
== scrivel-deb-src.sources
Types: deb-src
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF

# A disabled deb-src stanza gives nothing.
debian_sources disabled
put disabled sources.list.d/src.sources <<'EOF'
Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates bookworm-security
Components: main
Enabled: no
EOF
expect disabled <<<"$debian_twins"

# One-line entries: options kept; a commented deb-src line gives nothing, one
# after a tab does; .list files in sources.list.d count.
put one_line sources.list <<'EOF'
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main contrib
# deb-src http://mirror.example/debian bookworm-updates main
deb http://mirror.example/debian bookworm-updates main
  deb http://mirror.example/debian-security bookworm-security main
EOF
printf '\tdeb-src\thttp://mirror.example/debian-security bookworm-security main\n' |
    put one_line sources.list.d/src.list
expect one_line <<'EOF'
== scrivel-deb-src.list
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main contrib
deb-src http://mirror.example/debian bookworm-updates main
EOF

# One format's sources count for the other's entries.
debian_sources mixed
put mixed sources.list <<'EOF'
deb-src http://mirror.example/debian bookworm main
EOF
expect mixed <<'EOF'
== scrivel-deb-src.sources
Types: deb-src
# the main archive
URIs: http://mirror.example/debian
Suites: bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF

# An empty folder: nothing to twin.
mkdir -p "$work/empty"
expect empty </dev/null

echo "add-deb-src: $passed passed, $failed failed"
[ "$failed" = 0 ]
