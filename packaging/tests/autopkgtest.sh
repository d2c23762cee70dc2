#!/bin/sh
# Runs the source package's autopkgtest against the built package with the
# null runner: the package is installed on this very machine, the tests in
# debian/tests run against the installed game, and the package is removed
# again afterwards unless it was installed before (then this build stays
# installed in its place). A lock keeps two runs on one machine from
# installing and removing it under each other.
# Usage: autopkgtest.sh DEBDIR OUTDIR
set -eu
# shellcheck source=packaging/tests/common.sh
. "$(dirname "$0")/common.sh"
deb=$(find_deb "$1")
dsc=$(find_dsc "$1")
out=$2
[ "$(id -u)" -eq 0 ] || fail "the null runner installs the package: run this test as root"

exec 9>/run/lock/fourtones-autopkgtest.lock
flock -w 600 9 || fail "another run held the autopkgtest lock for 10 minutes"
before=$(dpkg-query -W -f='${db:Status-Status}' fourtones 2>/dev/null || true)
rm -rf "$out"
status=0
autopkgtest --output-dir "$out" "$deb" "$dsc" -- null || status=$?
if [ "$before" != installed ]; then
    dpkg --purge fourtones >/dev/null || fail "could not remove the package after the test"
fi
# 0: all passed; 8: no test was run, which is a failure here too.
[ "$status" -eq 0 ] || fail "autopkgtest exited $status (see $out/log)"
grep -E '^starts-from-another-folder +PASS' "$out/summary" || fail "the test did not pass: $(cat "$out/summary")"
