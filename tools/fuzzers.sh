# shellcheck shell=bash
# The kernel fuzzers and their corpora, for tools/sanitize.sh and tools/fuzz.sh
# (sourced): raw samples and head motions, on the single-precision kernel and
# on Pd64's.
# shellcheck disable=SC2034 # used by the scripts that source this
fuzzers=(kernel_fuzz kernel_fuzz_64 kernel_motion_fuzz kernel_motion_fuzz_64)

# The committed corpus of a fuzzer's input form.
corpus_of() {
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    case $1 in
    kernel_motion_fuzz*) echo "$root/tests/fuzz/motion-corpus" ;;
    *) echo "$root/tests/fuzz/corpus" ;;
    esac
}
