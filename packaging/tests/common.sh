# Shared by the package tests: fail with a message, and find the one .deb.
fail() { echo "FAIL: $*" >&2; exit 1; }

# Sets deb to the single package in the folder $1.
find_deb() {
    set -- "$1"/*.deb
    [ $# -eq 1 ] && [ -f "$1" ] || fail "expected exactly one .deb, found: $*"
    deb=$1
}
