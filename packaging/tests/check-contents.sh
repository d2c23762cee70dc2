#!/bin/sh
# Checks what the package holds and what it declares: every file a Debian
# game needs, with its mode and owner, every asset the game loads, the
# control fields (name, version, section, the dependencies dh_shlibdeps
# found), and that the project, the changelog and the metainfo name the
# same release.
# Usage: check-contents.sh DEBDIR VERSION APPSTREAM_ID GAMEFILES_TXT
set -eu
# shellcheck source=packaging/tests/common.sh
. "$(dirname "$0")/common.sh"
deb=$(find_deb "$1")
version=$2 id=$3 list=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' > "$work/listing"

# Every asset the game opens, taken from the list it is built from, so that a
# new one that is not packaged is caught.
awk '$1 == "image" || $1 == "sound" { print $3 }' "$list" | sort -u > "$work/assets"
[ -s "$work/assets" ] || fail "no asset names found in $list"

{
    echo "-rwxr-xr-x ./usr/games/fourtones"
    echo "-rwxr-xr-x ./usr/lib/games/fourtones/fourtones"
    while read -r asset; do
        echo "-rw-r--r-- ./usr/share/games/fourtones/$asset"
    done < "$work/assets"
    echo "-rw-r--r-- ./usr/share/applications/$id.desktop"
    echo "-rw-r--r-- ./usr/share/metainfo/$id.metainfo.xml"
    echo "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/fourtones.svg"
    echo "-rw-r--r-- ./usr/share/man/man6/fourtones.6.gz"
    echo "-rw-r--r-- ./usr/share/doc/fourtones/copyright"
    echo "-rw-r--r-- ./usr/share/doc/fourtones/changelog.gz"
} > "$work/expected"

errors=0
while read -r mode path; do
    if ! grep -qxF -- "$mode root/root $path" "$work/listing"; then
        echo "missing or wrong mode/owner: $mode root/root $path" >&2
        grep -F -- " $path" "$work/listing" >&2 || true
        errors=$((errors + 1))
    fi
done < "$work/expected"
# Nothing else but folders: no stray build products or tools.
awk '$1 !~ /^d/ { print $1, $3 }' "$work/listing" | sort > "$work/files"
sort "$work/expected" | diff - "$work/files" >&2 || { echo "the package holds other files than these" >&2; errors=$((errors + 1)); }
[ "$errors" -eq 0 ] || fail "$errors problem(s) in the contents of $deb"
echo "contents: launcher, binary, $(wc -l < "$work/assets") assets, desktop entry, metainfo, icon, manual page, copyright, changelog"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = fourtones ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
depends=$(field Depends)
echo "Depends: $depends"
echo "$depends" | grep -Eq '(^|, )liballegro4\.4 \(>= [^)]+\)(,|$)' || fail "Depends does not name liballegro4.4 with its version"
# The package must not drag in what only the build uses.
if echo "$depends" | grep -Eq 'sndfile|gtest|-dev( |,|$)'; then fail "Depends names a build-only package"; fi

# One release everywhere: the project's version (the package's, checked
# above), the changelog's newest entry and the metainfo's newest release,
# with the same date.
dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/fourtones
gzip -dc "$doc/changelog.gz" > "$work/changelog"
changed=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changed" = "$version" ] || fail "the changelog's newest entry is $changed, the project is at $version"
day=$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%Y-%m-%d)
release=$(grep -o '<release [^>]*>' "$work/root/usr/share/metainfo/$id.metainfo.xml" | head -n 1)
echo "$release" | grep -qF "version=\"$version\"" || fail "the metainfo's newest release is not $version: $release"
echo "$release" | grep -qF "date=\"$day\"" || fail "the metainfo's newest release is not dated $day, as the changelog is: $release"
echo "release $version of $day in the package, the changelog and the metainfo"

# The manual page as it is in the package.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$work/root/usr/share/man/man6/fourtones.6.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page has troff warnings: $warnings"
echo "manual page is valid"
