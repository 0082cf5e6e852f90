#!/usr/bin/env bash
# The lint step, which the test command runs before the suite: it fails when a
# committed file has drifted from the project's rules.
#   cpp     the C and C++ sources are as clang-format (.clang-format) lays them out
#   python  pyflakes3 finds nothing in the Python
#   shell   shellcheck finds nothing in the shell scripts (*.sh and any other
#           committed file that starts with a sh or bash #! line)
#   tidy    clang-tidy (src/.clang-tidy) finds nothing in src/kernel and src/binding
#           (their compile commands come from a plug-in-only configure in
#           LINT_BUILD_DIR, default build-lint)
# usage: tools/lint.sh [cpp|python|shell|tidy ...]   (no argument: all four)
# The files are those git knows (git ls-files); outside a git checkout (a source
# tarball, or a machine without git) every file of the tree but the build
# folders (build*/) and the fuzzer's corpus, which holds data only. The tools
# are Debian 12's (tools/install-deps.sh installs them): another clang-format
# version lays some lines out differently.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(cpp python shell tidy)

# files PATTERN...: the tree's files matching any of the shell patterns (on the
# path from the top, as git's pathspecs take them).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files() { git ls-files -- "$@"; }
    scripts_by_line() { git grep -lI -e '^#!' -- ':!*.sh'; }
else
    files() {
        local f p
        find . \( -path './build*' -o -path ./.git -o -path ./tests/fuzz/corpus \) -prune \
            -o -type f -print | sed 's|^\./||' | sort | while IFS= read -r f; do
            for p in "$@"; do
                # shellcheck disable=SC2053 # a pattern, as git's pathspec is
                if [[ $f == $p ]]; then printf '%s\n' "$f"; break; fi
            done
        done
    }
    scripts_by_line() { files '*' | grep -v '\.sh$' | while IFS= read -r f; do
        if grep -qI . "$f" 2>/dev/null && head -n 1 "$f" | grep -q '^#!'; then echo "$f"; fi
    done; }
fi

need() {
    command -v "$1" >/dev/null ||
        { echo "lint: $1 not found: run tools/install-deps.sh as root (Debian package $2)" >&2; exit 2; }
}

lint_cpp() {
    need clang-format clang-format
    local files
    mapfile -t files < <(files '*.cpp' '*.h' '*.c')
    clang-format --dry-run -Werror "${files[@]}" || return 1
    echo "lint cpp: ${#files[@]} files formatted"
}

lint_python() {
    need pyflakes3 pyflakes3
    local files
    mapfile -t files < <(files '*.py')
    pyflakes3 "${files[@]}" || return 1
    echo "lint python: ${#files[@]} files clean"
}

lint_shell() {
    need shellcheck shellcheck
    local files=() f first
    local shebang='^#!(/usr)?/bin/(env )?(ba)?sh([[:space:]]|$)'
    while IFS= read -r f; do
        case $f in
        *.sh) files+=("$f") ;;
        *)
            first=$(head -n 1 "$f")
            if [[ $first =~ $shebang ]]; then files+=("$f"); fi
            ;;
        esac
    done < <(files '*.sh'; scripts_by_line)
    shellcheck "${files[@]}" || return 1
    echo "lint shell: ${#files[@]} scripts clean"
}

lint_tidy() {
    need clang-tidy clang-tidy
    local build=${LINT_BUILD_DIR:-$here/build-lint} commands files log
    mkdir -p "$build"
    cmake -S "$here" -B "$build" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DSCRIVEL_TESTS=OFF -DSCRIVEL_BENCH=OFF \
        -DSCRIVEL_WINDOWS=OFF -DSCRIVEL_ARM=OFF >"$build/lint-configure.log" 2>&1 ||
        { cat "$build/lint-configure.log" >&2; return 1; }
    # The embedded library's objects take a GCC-only flag that clang rejects.
    commands=$(mktemp -d)
    sed -e 's/ -fno-gnu-unique//' "$build/compile_commands.json" >"$commands/compile_commands.json"
    mapfile -t files < <(files 'src/kernel/*.cpp' 'src/binding/*.cpp')
    log=$commands/tidy.log
    if ! clang-tidy --quiet -p "$commands" "${files[@]}" >"$log" 2>&1; then
        grep -v ' warnings\? generated\.$' "$log" >&2
        rm -rf "$commands"
        return 1
    fi
    rm -rf "$commands"
    echo "lint tidy: ${#files[@]} files clean"
}

failed=()
for part in "${parts[@]}"; do
    case $part in
    cpp | python | shell | tidy) "lint_$part" || failed+=("$part") ;;
    *) echo "usage: $0 [cpp|python|shell|tidy ...]" >&2; exit 2 ;;
    esac
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "lint: ${failed[*]} failed (see above)" >&2
    exit 1
fi
