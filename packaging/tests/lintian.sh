#!/bin/sh
# Lintian must find no error in the package; warnings are shown, not fatal.
# Usage: lintian.sh DEBDIR
set -eu
. "$(dirname "$0")/common.sh"
find_deb "$1"
lintian --fail-on error --info "$deb" || fail "lintian reports errors on $deb"
echo "lintian: no errors"
