#!/bin/sh
# Builds the .deb from the build tree as it stands after a plain build.
# Usage: build-deb.sh CPACK CPACK_CONFIG OUTDIR
set -eu
. "$(dirname "$0")/common.sh"
cpack=$1 config=$2 out=$3

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$config" -B "$out" || fail "cpack failed"
find_deb "$out"
echo "built $deb"
