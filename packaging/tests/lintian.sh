#!/bin/sh
# Lintian, pedantic, on the binary and the source package: no error and no
# warning. Remarks of lower levels are shown, not fatal. Overrides, if any
# come, must say why in a comment line above them.
# Usage: lintian.sh DEBDIR
set -eu
# shellcheck source=packaging/tests/common.sh
. "$(dirname "$0")/common.sh"
deb=$(find_deb "$1")
dsc=$(find_dsc "$1")
lintian --pedantic --info --fail-on error,warning "$deb" "$dsc" || fail "lintian reports errors or warnings"
echo "lintian: no errors, no warnings"
