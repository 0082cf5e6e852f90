# shellcheck shell=bash
# Sourced by the scripts that install with apt, which needs root. They are run as
# root, with or without sudo, and behave the same either way.
# needs_root WHAT: unless root, says in one line what needs root and what to run
# instead, and stops the script. SCRIVEL_COMMAND is the command the user typed
# (set by the script they ran), default the running script.
needs_root() {
    [ "$(id -u)" = 0 ] && return 0
    local command=${SCRIVEL_COMMAND:-bash $0}
    echo "$1 needs root: run \`$command\` as root (\`sudo $command\` if you are not)." >&2
    exit 1
}
