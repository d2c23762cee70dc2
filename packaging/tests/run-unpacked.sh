#!/bin/sh
# Unpacks the package into a temporary root and starts that copy the way the
# desktop entry does, from another working directory, under a private Xvfb:
# the launcher must find its own data (the instruction image is on screen, no
# asset is missing) and hand the game's exit status back.
# Usage: run-unpacked.sh DEBDIR INSTRUCTIONS_PCX
set -eu
. "$(dirname "$0")/common.sh"
find_deb "$1"
pcx=$2
work=$(mktemp -d)
xvfb= game=
cleanup() {
    [ -z "$game" ] || kill "$game" 2>/dev/null || true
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
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/fourtones.desktop" | sed 's/ *%[a-zA-Z]//g')
[ -n "$exec_line" ] || fail "the desktop entry has no Exec"
path=$root/usr/games:$PATH
resolved=$(PATH=$path command -v "${exec_line%% *}") || fail "Exec command '$exec_line' is not found"
[ "$resolved" = "$launcher" ] || fail "Exec runs '$resolved', not the launcher $launcher"

# Without a display the game fails with 255, and the launcher passes it on.
status=0
(cd / && HOME=$work/home PATH=$path env -u DISPLAY $exec_line) >/dev/null 2>&1 || status=$?
[ "$status" -eq 255 ] || fail "with no display the command exited $status, not 255"
echo "no display: exit status 255"

# A private X server on a free display number of its own choosing.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1))
    [ "$i" -le 100 ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY
# Keys reach the window under the pointer; park it in the window's far corner
# so that the pointer sprite covers as little of the picture as can be.
xdotool mousemove 637 477

(cd / && HOME=$work/home PATH=$path exec $exec_line) >"$work/out" 2>"$work/err" &
game=$!

# The instruction image, as generated, must fill the window's top-left area.
w=$(identify -format '%w' "$pcx") h=$(identify -format '%h' "$pcx")
size=${w}x$h
convert -size "$size" xc:black "$work/black.png"
differ() { compare -metric AE -fuzz 4% "$1" "$2" null: 2>&1 || true; }
allowed=64
picture=$(differ "$pcx" "$work/black.png")
[ "$picture" -gt $((allowed * 20)) ] || fail "the instruction image is almost black; a screenshot could not tell it from a blank window"
i=0
while :; do
    xwd -root -silent | convert xwd:- -crop "$size+0+0" +repage "$work/shot.png"
    off=$(differ "$work/shot.png" "$pcx")
    [ "$off" -gt "$allowed" ] || break
    i=$((i + 1))
    if [ "$i" -ge 60 ] || ! kill -0 "$game" 2>/dev/null; then
        cp "$work/shot.png" "$(pwd)/last-screenshot.png" 2>/dev/null || true
        cat "$work/err" >&2
        fail "the instruction image is not on screen: $off pixels differ (screenshot kept as last-screenshot.png)"
    fi
    sleep 0.25
done
echo "instruction image on screen: $off of $((w * h)) pixels differ"

xdotool keydown Escape
sleep 0.1
xdotool keyup Escape
i=0
while kill -0 "$game" 2>/dev/null; do
    i=$((i + 1))
    [ "$i" -le 100 ] || fail "the game did not end within 10 s of Escape"
    sleep 0.1
done
status=0
wait "$game" || status=$?
game=
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "Escape ended the game with status $status, not 0"; }
if grep "can't load" "$work/err" >&2; then fail "the installed game is missing assets"; fi
echo "Escape: exit status 0, every asset found"
