# shellcheck shell=sh
# Shared by the package tests: fail with a message, and find what the package
# build made. Sourced, not run.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Prints the single file in the folder $1 that matches the pattern $2; the
# callers take it with $(...), whose failure ends them under set -e.
find_one() {
    dir=$1 pattern=$2
    # The pattern is meant to be expanded here.
    # shellcheck disable=SC2086
    set -- "$dir"/$pattern
    if [ $# -ne 1 ] || [ ! -f "$1" ]; then
        fail "expected exactly one $pattern in $dir, found: $*"
    fi
    echo "$1"
}

# Prints the game's package in the folder $1 (not its debug symbols).
find_deb() { find_one "$1" 'fourtones_*.deb'; }

# Prints the source package in the folder $1.
find_dsc() { find_one "$1" 'fourtones_*.dsc'; }
