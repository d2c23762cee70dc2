# Shared by the package tests: fail with a message, and find what the package
# build made.
fail() { echo "FAIL: $*" >&2; exit 1; }

# Sets $found to the single file in the folder $1 that matches $2.
find_one() {
    dir=$1 pattern=$2
    set -- "$dir"/$pattern
    [ $# -eq 1 ] && [ -f "$1" ] || fail "expected exactly one $pattern in $dir, found: $*"
    found=$1
}

# Sets $deb to the game's package in the folder $1 (not its debug symbols).
find_deb() { find_one "$1" 'fourtones_*.deb'; deb=$found; }

# Sets $dsc to the source package in the folder $1.
find_dsc() { find_one "$1" 'fourtones_*.dsc'; dsc=$found; }
