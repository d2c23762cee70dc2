"""CPU time, read from /proc: of a program's threads beside a baseline's, for
the desktop benchmark, and of a browser's whole tree of processes, for the web
one."""
import os
import time

import harness as H
from common import in_turn

CLK = os.sysconf('SC_CLK_TCK')


def side_by_side(game, base, seconds, slices):
    """Percent of one core the game and the baseline used over the same
    `seconds`, read at the ends of `slices` equal slices, in turn game first
    and baseline first. Returns (game %, baseline %, [each slice's ratio]).
    Every thread of both programs lives as long as the program."""
    marks = []
    for k in range(slices + 1):
        if k:
            time.sleep(seconds / slices)
        marks.append({p: (time.monotonic(), H.cpu_seconds(p)) for p in in_turn(k, (game, base))})

    def pct(p, a, b):
        (t0, c0), (t1, c1) = marks[a][p], marks[b][p]
        return 100.0 * (c1 - c0) / (t1 - t0)

    ratios = [pct(game, k, k + 1) / pct(base, k, k + 1) if pct(base, k, k + 1) > 0 else float('inf')
              for k in range(slices)]
    return pct(game, 0, slices), pct(base, 0, slices), ratios


def tree_ticks(root_pid):
    """{pid: utime + stime} of every process below root_pid (the driver: the browser's)."""
    ticks = {}
    for p in H.descendants(root_pid):
        try:
            with open('/proc/%d/stat' % p) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            ticks[p] = int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return ticks


def browser_percent(root_pid, seconds):
    """% of a core that the browser's processes used over seconds (processes alive at both ends)."""
    a, t0 = tree_ticks(root_pid), time.monotonic()
    time.sleep(seconds)
    b, t1 = tree_ticks(root_pid), time.monotonic()
    used = sum(b[p] - a[p] for p in b if p in a)
    return 100.0 * used / CLK / (t1 - t0)
