#!/bin/sh
# Unpacks the package into a temporary root and starts that copy the way the
# desktop entry does, from another working directory, under a private Xvfb:
# the launcher must find its own data and hand the game's exit status back
# (PLAY_ONCE: instruction screen, Enter, Escape, status 0, no asset missing).
# Usage: run-unpacked.sh DEBDIR APPSTREAM_ID PLAY_ONCE
set -eu
# shellcheck source=packaging/tests/common.sh
. "$(dirname "$0")/common.sh"
deb=$(find_deb "$1")
id=$2 play_once=$3
work=$(mktemp -d)
xvfb=
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

root=$work/root
dpkg-deb -x "$deb" "$root"
launcher=$root/usr/games/fourtones
mkdir "$work/home"

# The desktop entry's command, field codes dropped, must be this launcher
# once the unpacked games folder is on the PATH.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop" | sed 's/ *%[a-zA-Z]//g')
[ -n "$exec_line" ] || fail "the desktop entry has no Exec"
path=$root/usr/games:$PATH
resolved=$(PATH=$path command -v "${exec_line%% *}") || fail "Exec command '$exec_line' is not found"
[ "$resolved" = "$launcher" ] || fail "Exec runs '$resolved', not the launcher $launcher"

# Without a display the game fails with 255, and the launcher passes it on.
status=0
# The command line is split into its words, as the desktop runs it.
# shellcheck disable=SC2086
(cd / && HOME=$work/home PATH=$path env -u DISPLAY $exec_line) >/dev/null 2>&1 || status=$?
[ "$status" -eq 255 ] || fail "with no display the command exited $status, not 255"
echo "no display: exit status 255"

# A private X server on a free display number of its own choosing; the kernel
# ends it should this script die before its trap runs.
setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1))
    [ "$i" -le 100 ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
done

(cd / && DISPLAY=:$(cat "$work/display") HOME=$work/home PATH=$path \
    sh "$play_once" "$exec_line" "$root/usr/share/games/fourtones" \
        "$root/usr/share/applications/$id.desktop") || fail "the unpacked game did not play"
