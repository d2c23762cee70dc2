"""What the desktop and the web benchmark share: the rounds they play and time
through the harness's Player (the same on the desktop and on the page), the
arguments both take, the order of paired measures, and the step between
noted moments. Their reports are report.py's."""
import argparse
import random
import time
from typing import NamedTuple

import numpy as np

import harness as H
from report import BenchError

DURATIONS = {1: 1000, 2: 975, 3: 950}   # ms a colour of each round's demonstration
ROUNDS = tuple(DURATIONS)
SEAM = (226, 227)                       # on the seam row: inside red's and blue's areas, two entries a press
RED, GREEN, BLUE = 1, 2, 3


def arguments(doc, reports):
    """A parser of what both benchmarks take: the picture helper, the report's
    folder (holding reports), the short form."""
    ap = argparse.ArgumentParser(description=doc.split('\n')[0])
    ap.add_argument('--render', required=True, help='the bb_render helper')
    ap.add_argument('--out', required=True, help='where %s go' % reports)
    ap.add_argument('--short', action='store_true', help='fewer and shorter samples; for CI')
    return ap


def step_ms(times, t0=float('-inf'), t1=float('inf')):
    """The median step (ms) between successive times (s) within [t0, t1]."""
    t = np.array([x for x in times if t0 <= x <= t1])
    if len(t) < 3:
        raise BenchError('too few events were noted to time a step (%d)' % len(t))
    return 1000 * float(np.median(np.diff(t)))


def in_turn(k, pair):
    """pair in the k-th turn's order: as given when k is even, reversed when odd,
    so that neither of two measured things always goes first."""
    return tuple(pair) if k % 2 == 0 else tuple(pair)[::-1]


# --------------------------------------------------------------------------
# Playing, timed, through a harness Player (times on the player's clock)
# --------------------------------------------------------------------------

class Round(NamedTuple):
    """One round played: its number, when its demonstration was due (the
    game's start, or the praise of the round before), the Demonstration as
    seen, and the Entries that repeated it (none for the last round)."""
    number: int
    start: float
    demo: H.Demonstration
    entries: list


def play_rounds(player, start, first_score_seen=False):
    """Rounds 1 and 2 watched and entered back, round 3 watched; start is
    when the game was started. Each demonstration is read quickly from the
    first picture with its round's score (round 1's at once when
    first_score_seen). Returns [Round]."""
    rounds = []
    for rnd in ROUNDS:
        score = None if rnd == 1 and first_score_seen else rnd - 1
        demo = player.watch_demonstration(rnd + 2, score=score, quick=True)
        last = rnd == ROUNDS[-1]
        entries = [] if last else [player.enter_colour(c, last=(i == len(demo.colours) - 1), quick=True)
                                   for i, c in enumerate(demo.colours)]
        rounds.append(Round(rnd, start, demo, entries))
        if not last:
            start = praised(player, rnd)
    return rounds


def praised(player, rnd):
    """Waits for the praise of a round entered back right; returns its time."""
    t, _ = player.wait_status(H.TEXTS['correct'], 5)
    if t is None:
        raise BenchError('round %d was not cleared' % rnd)
    return t


def open_round(player, length):
    """Presses that can never complete a round of `length` colours: seam
    presses enter two colours each (red, then blue), so after one plain
    press (green) when the length is even, the count jumps over the length
    and, as it only grows (and stops at 20), never equals it again; the round
    stays open for any number of presses."""
    def blue_lit(f):
        return player.board.cell_state(f, BLUE) == 'lit'
    count = 0
    if length % 2 == 0:
        player.enter_colour(GREEN, quick=True)
        count = 1
    while count <= length:
        red = player.enter_colour(RED, last=True, point=SEAM, quick=True)
        blue, _ = player.wait_frame(blue_lit, 2, since=red.lit_at)
        if blue is None or player.wait_frame(lambda f: not blue_lit(f), 2, since=blue)[0] is None:
            raise BenchError('a press on the seam row did not light blue after red')
        count += 2


def timed_presses(player, n):
    """n presses on buttons chosen at random, each let go of and seen unlit
    again before the next; returns [(code, Entry)]."""
    out = []
    for _ in range(n):
        code = random.choice(list(H.NAMES))
        out.append((code, player.enter_colour(code, quick=True)))
        # A random pause puts the next press at a random point of the pass.
        time.sleep(random.uniform(0.02, 0.12))
    return out


def light_errors(runs, duration):
    """Errors (ms, unsigned) of the lit spans seen in one demonstration of
    duration ms a colour: each span's start to the next, less as many
    colours as the span holds (a colour shown twice in a row is one span)."""
    out = []
    for (_, a, b), (_, a2, _) in zip(runs, runs[1:]):
        n = max(1, int(round(1000 * (b - a) / duration)))
        out.append(abs(1000 * (a2 - a) - n * duration))
    return out
