#!/usr/bin/env bash
# Builds the Debian package (deb), the Windows zip (windows) or the web zip
# (web) twice, from copies of this tree in two different folders, the second
# time with another umask, locale, time zone, home folder, one core instead
# of all, the clock 397 days ahead and, where FUSE works, every folder
# listed in a shuffled order (disorderfs); fails unless both give the same
# bytes, and where they differ, diffoscope shows how.
# The Windows and web builds start from what a build of their own kept
# (KEPT): for Windows the library's build (OUT/allegro of scripts/build-windows
# OUT), for the web the library's fetched tarball (its cache folder).
# Usage: tests/repro/twice.sh deb WORKDIR | windows|web WORKDIR KEPT
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: twice.sh deb WORKDIR | windows|web WORKDIR KEPT"
what=${1:?$usage}
work=$(realpath -m "${2:?$usage}")
# A view a killed run left behind goes before its folder can.
fusermount -u -z "$work/two" 2>/dev/null || true
rm -rf "$work"
mkdir -p "$work/home-one" "$work/home-two" "$work/locale" "$work/one" "$work/two" "$work/two-files"

# The second build's folder is a view of two-files/ whose listings come in
# a new order each time; the view ends with this script.
shuffler=
# Ends the view and the daemon behind it.
unmount() {
  [[ -n $shuffler ]] || return 0
  fusermount -u "$work/two" 2>/dev/null || fusermount -u -z "$work/two" 2>/dev/null || true
  for _ in $(seq 20); do
    kill -0 "$shuffler" 2>/dev/null || break
    sleep 0.1
  done
  kill "$shuffler" 2>/dev/null || true
  wait "$shuffler" 2>/dev/null || true
}
trap unmount EXIT
trap 'exit 1' INT TERM HUP
if [[ -c /dev/fuse ]] && command -v disorderfs >/dev/null; then
  disorderfs -f --shuffle-dirents=yes --multi-user=no "$work/two-files" "$work/two" > "$work/disorderfs.log" 2>&1 &
  shuffler=$!
  for _ in $(seq 50); do
    mountpoint -q "$work/two" && break
    kill -0 "$shuffler" 2>/dev/null || break
    sleep 0.1
  done
fi
if ! mountpoint -q "$work/two"; then
  if [[ -n $shuffler ]]; then
    kill "$shuffler" 2>/dev/null || true
    wait "$shuffler" || true
    shuffler=
  fi
  echo "NOTE: file order not varied: FUSE or disorderfs is not available here" >&2
fi

# The second build's locale is made here, so the machine needs none
# installed; Estonian sorts z between s and t, and writes its own dates.
localedef -i et_EE -f UTF-8 "$work/locale/et_EE.UTF-8"

# Each build finds its time from the source (the copies have no git: the
# changelog's date), as a build by hand does.

# Runs a command the first way.
first() (
  umask 022
  exec env -u LANGUAGE -u LOCPATH -u SOURCE_DATE_EPOCH \
    LC_ALL=C.UTF-8 LANG=C.UTF-8 TZ=UTC HOME="$work/home-one" "$@"
)

# Runs a command the second way.
second() (
  umask 077
  cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
  exec env -u SOURCE_DATE_EPOCH LOCPATH="$work/locale" LC_ALL=et_EE.UTF-8 LANG=et_EE.UTF-8 LANGUAGE=et:fr \
    TZ=GMT-14 HOME="$work/home-two" faketime '+397 days' taskset -c "$cpu" "$@"
)

# Prints the sums of two files and fails, showing diffoscope's account,
# unless they are the same.
same() {
  sha256sum "$1" "$2"
  if ! cmp -s "$1" "$2"; then
    echo "FAIL: $(basename "$1") differs between the two builds; diffoscope says:" >&2
    diffoscope --no-progress --text - "$1" "$2" | head -n 400 >&2 || true
    return 1
  fi
}

case $what in
  deb)
    # Build path, umask, locale, zone, time, job count; the debug symbols too.
    export FOURTONES_PACKAGE_NO_INSTALL=1
    DEB_BUILD_OPTIONS="nocheck parallel=2" first "$root/scripts/package" "$work/one" -b > "$work/one.log" 2>&1 ||
      { tail -n 30 "$work/one.log" >&2; exit 1; }
    DEB_BUILD_OPTIONS="nocheck parallel=1" second "$root/scripts/package" "$work/two/a/longer/path" -b > "$work/two.log" 2>&1 ||
      { tail -n 30 "$work/two.log" >&2; exit 1; }
    status=0
    for deb in "$work"/one/*.deb; do
      same "$deb" "$work/two/a/longer/path/$(basename "$deb")" || status=1
    done
    exit $status
    ;;
  windows|web)
    # Each copy starts from what its build script keeps: for Windows the
    # library's build, which both reuse rather than build again; for the web
    # only the fetched tarball, so the library's own build is compared too.
    keep=$(realpath -m "${3:?$usage}")
    if [[ $what == windows ]]; then into=allegro; else into=cache; fi
    if [[ ! -d $keep ]]; then
      echo "FAIL: no $keep; run scripts/build-$what first" >&2
      exit 1
    fi
    for copy in "$work/one/fourtones" "$work/two/a/longer/path/four-tones"; do
      "$root/scripts/copy-tree" "$copy"
      mkdir -p "$copy/build-$what"
      cp -a "$keep" "$copy/build-$what/$into"
    done
    first "$work/one/fourtones/scripts/build-$what" > "$work/one.log" 2>&1 ||
      { tail -n 30 "$work/one.log" >&2; exit 1; }
    second "$work/two/a/longer/path/four-tones/scripts/build-$what" > "$work/two.log" 2>&1 ||
      { tail -n 30 "$work/two.log" >&2; exit 1; }
    if [[ $what == windows ]] && grep -q 'Building the library' "$work/one.log" "$work/two.log"; then
      echo "FAIL: a copy built the library again instead of reusing $keep" >&2
      exit 1
    fi
    zip=$(basename "$(tail -n 1 "$work/one.log")")
    same "$work/one/fourtones/build-$what/$zip" "$work/two/a/longer/path/four-tones/build-$what/$zip"
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
