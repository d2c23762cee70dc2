#!/bin/sh
# The metainfo and the desktop entry as they are in the package: both valid
# with no remark at any level, and tied to each other by the AppStream id.
# The screenshot's address must name a picture of the repository, at the
# size the metainfo gives.
# Usage: appstream.sh DEBDIR APPSTREAM_ID SOURCE_DIR
set -eu
# shellcheck source=packaging/tests/common.sh
. "$(dirname "$0")/common.sh"
deb=$(find_deb "$1")
id=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
metainfo=$work/root/usr/share/metainfo/$id.metainfo.xml
desktop=$work/root/usr/share/applications/$id.desktop

# With --strict appstreamcli fails on warnings, not on pedantic remarks; every
# remark it prints fails the test.
report=$(appstreamcli validate --no-net --pedantic --strict "$metainfo" 2>&1) ||
    fail "appstreamcli rejects the metainfo: $report"
echo "$report"
if echo "$report" | grep -Eq '^[EWIP]:'; then fail "appstreamcli has remarks on the metainfo"; fi

grep -qxF "  <id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not name the desktop entry $id.desktop"

image=$(grep -o '<image type="source"[^<]*</image>' "$metainfo") || fail "the metainfo has no source screenshot"
file=$source/${image#*/raw/main/}
file=${file%</image>}
[ -f "$file" ] || fail "the screenshot's address names no file of the repository: $image"
size=$(identify -format 'width="%w" height="%h"' "$file")
echo "$image" | grep -qF "$size" || fail "the screenshot $file is $size, the metainfo says: $image"
echo "screenshot: $file, $size"

desktop-file-validate "$desktop" || fail "the desktop entry is invalid"
grep -qx 'Exec=fourtones' "$desktop" || fail "the desktop entry does not run fourtones"
echo "metainfo $id and its desktop entry are valid"
