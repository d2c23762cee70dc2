#!/usr/bin/env bash
# Makes the README's screenshot quickly: the board during the first
# demonstration, one button lit, "Score: 0".
# Usage: tests/blackbox/screenshot.sh [BUILD_DIR [OUT.png]]
# BUILD_DIR (default build/) must hold the built game, its assets and bb_render.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
out=$(realpath -m "${2:-$build/screenshots/demonstration.png}")
export FOURTONES_BIN=$build/fourtones FOURTONES_RUN_DIR=$build
export BB_RENDER=$build/harness/bb_render
exec "$here/../../scripts/python" - "$out" <<'PY'
import sys
import harness as H

H.install(H.Paths.from_environment())
board = H.Board()
with H.Session(sound='none') as s:
    p = H.DesktopPlayer(s, board)
    p.start()
    H.save_png(sys.argv[1], p.watch_demonstration(3).first_frame)
    p.end(3)
print(sys.argv[1])
PY
