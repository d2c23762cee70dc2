#!/bin/sh
# Lintian, pedantic, on the binary and the source package: no error and no
# warning. Remarks of lower levels are shown, not fatal. Overrides, if any
# come, must say why in a comment line above them.
# Usage: lintian.sh DEBDIR
set -eu
. "$(dirname "$0")/common.sh"
find_deb "$1"
find_dsc "$1"
lintian --pedantic --info --fail-on error,warning "$deb" "$dsc" || fail "lintian reports errors or warnings"
echo "lintian: no errors, no warnings"
