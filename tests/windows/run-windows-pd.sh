#!/usr/bin/env bash
# Runs the Windows Pd headless under wine on one patch, by hand, in a throwaway
# wine prefix, through the test harness's runner (tests/pdharness: the flags
# every test runs Pd with). Prints Pd's console and exits 1 when Pd failed, ran
# past the time limit or reported a problem.
#   usage: run-windows-pd.sh PD_BIN PATCH [DIR ...] [-- PD_ARGUMENT ...]
# PD_BIN holds pd.com (see build-windows-pd.sh); the patch's own folder and each
# DIR go on Pd's search path; what follows "--" goes to Pd as it is (a path in it
# is spelt Z:/...). The wine environment is wine-env.sh's, through wine-prefix.sh
# and wine-run.sh; SCRIVEL_WINE_TIMEOUT as for wine-run.sh.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PD_BIN PATCH [DIR ...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
patch=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
# The Windows Pd wants absolute paths: a relative one shows as "Module not
# found. (126)".
paths=(--path "Z:$(dirname "$patch")")
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    paths+=(--path "Z:$(cd "$1" && pwd)")
    shift
done
[ $# -eq 0 ] || shift

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/scrivel-wine.XXXXXX")
trap 'bash "$here/wine-prefix.sh" remove "$WINEPREFIX"' EXIT
bash "$here/wine-prefix.sh" create "$WINEPREFIX" >/dev/null 2>&1
pd=$(printf '%q %q' "$here/wine-pd.sh" "$bin")
rc=0
PYTHONPATH="$here/..${PYTHONPATH:+:$PYTHONPATH}" python3 -m pdharness run --no-nrt \
    --timeout $((${SCRIVEL_WINE_TIMEOUT:-50} + 10)) --pd "$pd" "${paths[@]}" "Z:$patch" "$@" ||
    rc=$?
exit $rc
