"""The asset files the game opens over a whole run, from strace: each of
them once, none twice, none that fails."""
import os
import re

import harness as H
from report import BenchError
from sessions import new_session

OPEN_RE = re.compile(r'^open(?:at)?\((?:AT_FDCWD, |\d+, )?"([^"]*)", [^)]*\)\s+=\s+(-?\d+)')
ASSET_RE = re.compile(r'(^|/)(images/[^/]+\.pcx|sounds/[^/]+\.wav)$')


def file_opens(cfg, board):
    """Plays a whole run under strace; returns {asset path: [results of each open]}."""
    trace = os.path.join(cfg.out, 'opens.strace')
    for old in os.listdir(cfg.out):
        if old.startswith('opens.strace'):
            os.remove(os.path.join(cfg.out, old))
    # -ff: a file per process, so no call is split across lines.
    s = new_session(cfg.game, cfg.run_dir, prefix=['strace', '-ff', '-qq', '-e', 'trace=open,openat', '-o', trace])
    try:
        play_a_whole_run(s, board)
    finally:
        s.close()
    return asset_opens(trace_lines(cfg.out))


def play_a_whole_run(s, board):
    """The instruction image, round 1 repeated, the round 2 demonstration, R,
    the instruction image again, a demonstration, Escape."""
    s.start()
    player = H.DesktopPlayer(s, board)
    player.start(timeout=30)
    player.play_round(3, score=0)
    player.watch_demonstration(4, score=1)
    player.key('r')
    player.start(timeout=10)
    player.watch_demonstration(3, score=0)
    if not player.end(10):
        raise BenchError('the game under strace did not end after Escape')


def trace_lines(out):
    lines = []
    for name in sorted(os.listdir(out)):
        if name.startswith('opens.strace.'):
            with open(os.path.join(out, name)) as f:
                lines += f.readlines()
    if not lines:
        raise BenchError('strace wrote no trace')
    return lines


def asset_opens(lines):
    opens = {}
    for line in lines:
        m = OPEN_RE.match(line)
        if m and ASSET_RE.search(m.group(1)):
            opens.setdefault(ASSET_RE.search(m.group(1)).group(2), []).append(int(m.group(2)))
    return opens


def expected_assets(run_dir):
    """The asset files the game should open: every picture and tone in run_dir."""
    return sorted(os.path.join(kind, f) for kind, end in (('images', '.pcx'), ('sounds', '.wav'))
                  for f in os.listdir(os.path.join(run_dir, kind)) if f.endswith(end))
