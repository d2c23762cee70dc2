"""Playing the game through a session: reading demonstrations off the screen,
entering colours, checking what was heard.

Timing facts the helpers rely on (measured): the screen shows a change within
about 10 ms, except the first frame after a full clear (up to ~70 ms late); the
recording hears a tone about 55 ms after it starts, with onsets within ~10 ms.
"""
import time

import numpy as np

from .screen import (BOARD_BOX, CELL_H, CELL_W, CELLS, CENTRES, NAMES, PARK, PROMPT, image_match,
                     score_text, text_at)
from .session import Session
from .xinput import HOLD

# Quick reads of the board compare every third pixel: plenty to tell lit from unlit.
QUICK_STEP = 3


def watch_demonstration(s, board, timeout=40, score=None, quick=False):
    """Follows a demonstration on the screen until the turn prompt shows.

    With score given, frames are taken only once "Score: score" shows: after a
    right repetition the last press stays lit until the next pass, and the
    score line is the only thing on the screen that tells that pass has begun.
    Returns a dict: 'samples' [(time, lit codes)], 'first_frame' (the first frame
    with a button lit), 'prompt_frame', 'prompt_at', 'lit_at' (first lit time),
    'dark_at' (when the last light went out).

    quick: each sample is a grab of the board alone, read at every third
    pixel, and the prompt's box is read only while no button is lit, with no
    pause between samples, so that times are good to a millisecond or two;
    'first_frame' and 'prompt_frame' are then None.
    """
    if score is not None:
        seen, f = s.wait_text(*score_text(score), 5)
        assert seen, 'no "Score: %d" showed' % score
    samples, first, deadline = [], None, time.monotonic() + timeout
    while True:
        if quick:
            now = time.monotonic()
            lit = board.lit_codes(s.grab(*BOARD_BOX), BOARD_BOX[:2], QUICK_STEP)
            if lit or samples:
                samples.append((now, lit))
            f, prompt = None, samples and not lit and s.text_at(*PROMPT)
        else:
            f = s.grab()
            now = time.monotonic()
            prompt = text_at(f, *PROMPT)
        if prompt:
            lit_times = [t for t, lit in samples if lit]
            dark = [t for t, lit in samples if not lit and lit_times and t > lit_times[-1]]
            return {'samples': samples, 'first_frame': first, 'prompt_frame': f, 'prompt_at': now,
                    'lit_at': lit_times[0] if lit_times else None,
                    'dark_at': dark[0] if dark else now}
        if not quick:
            lit = board.lit_codes(f)
            if lit or samples:
                samples.append((now, lit))
                if lit and first is None:
                    first = f
        if now > deadline or not s.alive():
            raise AssertionError('no turn prompt within %.0f s (game alive: %s)' % (timeout, s.alive()))
        if not quick:
            time.sleep(0.002)


def decode(samples, length):
    """Turns lit-button samples into the demonstrated sequence of length colours.

    Runs of one lit button are cut into entries by their length: the demonstration
    gives every colour the same time, so a run twice as long is the colour twice.
    Returns (sequence, seconds per colour, runs [(code, start, end)]).
    """
    runs = []
    for t, lit in samples:
        assert len(lit) <= 1, 'two buttons lit at once during a demonstration: %s' % lit
        if not lit:
            continue
        if runs and runs[-1][0] == lit[0]:
            runs[-1][2] = t
        else:
            if runs:
                runs[-1][2] = t
            runs.append([lit[0], t, t])
    assert runs, 'no button was lit during the demonstration'
    # A round's last press stays lit until the next pass redraws the board,
    # just before it demonstrates: a grab in between sees it for a few ms,
    # far less than any colour is shown.
    if len(runs) > 1 and runs[0][2] - runs[0][1] < 0.1:
        runs.pop(0)
    # The last run ends with the first sample after it that shows no button lit.
    after = [t for t, lit in samples if t > runs[-1][1] and not lit]
    if after:
        runs[-1][2] = after[0]
    per = (runs[-1][2] - runs[0][1]) / length
    seq = []
    for code, a, b in runs:
        n = int(round((b - a) / per))
        assert n >= 1 and abs((b - a) / per - n) < 0.3, \
            'lit span of %.0f ms is not a whole number of %.0f ms colours' % ((b - a) * 1000, per * 1000)
        seq += [code] * n
    assert len(seq) == length, 'decoded %d colours, expected %d' % (len(seq), length)
    return seq, per, [tuple(r) for r in runs]


def cell_box(code):
    """The (x, y, w, h) box of one button's cell."""
    return CELLS[code] + (CELL_W, CELL_H)


def cell_lit(s, board, code):
    """True when a quick grab of one button's cell alone shows it lit."""
    return board.cell_state(s.grab(*cell_box(code)), code, CELLS[code], QUICK_STEP) == 'lit'


def enter_colour(s, board, code, button=1, last=False, point=None, quick=False):
    """Presses one button's area and waits until the game has taken the press.

    Waits to see the button lit (the press was read), lets go after HOLD, and
    (unless last) waits for the next pass to draw it unlit again, so the next
    press cannot fall into the game's 500 ms wait. Returns (press time, lit time).

    quick: for timing a press to its light, the pointer is at the point before
    the button goes down, and the cell alone is read, with no pause between grabs.
    """
    x, y = point or CENTRES[code]
    if quick:
        s.move(x, y)
        time.sleep(0.02)
        look = dict(box=cell_box(code), interval=0)
        origin, step, timeout = CELLS[code], QUICK_STEP, 2.0
    else:
        look, origin, step, timeout = {}, (0, 0), 1, 1.0
    t = s.press(x, y, button)
    seen, _ = s.wait_frame(lambda f: board.cell_state(f, code, origin, step) == 'lit', timeout, **look)
    rest = HOLD - (time.monotonic() - t)
    if rest > 0:
        time.sleep(rest)
    s.release(button)
    s.move(*PARK)
    assert seen, 'a press on %s was not taken (no light)' % NAMES[code]
    if not last:
        back, _ = s.wait_frame(lambda f: board.cell_state(f, code, origin, step) != 'lit', 2.0, **look)
        assert back, '%s stayed lit after its press' % NAMES[code]
    return t, seen


def wait_instructions(s, board, timeout=10):
    """Waits for the instruction image and for the game to be ready for input; returns the frame.

    The first pass also loads the buttons and tones, and a press that begins and
    ends within a pass is never seen, so input waits half a second more.
    """
    t, f = s.wait_frame(lambda f: image_match(f, board.instructions) > 0.98, timeout)
    assert t, 'the instruction image did not show'
    time.sleep(0.5)
    return f


def linux_instructions(board):
    """The Linux build's instruction screen, its pointer at rest at PARK, as a frame."""
    with Session(sound='none') as s:
        t, _ = s.wait_frame(lambda f: image_match(f, board.instructions) > 0.98, 10)
        assert t, 'the Linux build did not show its instruction image'
        time.sleep(0.3)
        return s.grab()


def start_game(s, board, timeout=10):
    """Waits for the instruction image, presses Enter; returns the instruction frame."""
    f = wait_instructions(s, board, timeout)
    s.key('Return')
    return f

def lit_at(samples, t):
    """The buttons lit on the screen at time t, from watch_demonstration samples."""
    now = []
    for ts, lit in samples:
        if ts > t:
            break
        now = lit
    return now


def demonstration_tones(rec, tones, demo):
    """The tone segments heard during a demonstration watched on the screen."""
    # Sound reaches the recording some 50 ms after the screen shows the light;
    # a press right after the prompt sounds later still.
    return rec.segments(tones, demo['lit_at'] - 0.3, demo['dark_at'] + 0.03)


def check_demonstration_sound(rec, tones, demo, seq, duration, tol=0.015):
    """Asserts the demonstration sounded seq, one onset per colour, duration apart.

    Each tone must be the one of the button lit on the screen half a colour after
    its onset. Returns the onset intervals in seconds.
    """
    segs = demonstration_tones(rec, tones, demo)
    heard = [c for c, _, _, _ in segs]
    assert heard == seq, 'heard %s, the screen showed %s' % (
        [NAMES[c] for c in heard], [NAMES[c] for c in seq])
    onsets = [a for _, a, _, _ in segs]
    gaps = list(np.diff(onsets))
    for i, g in enumerate(gaps):
        assert abs(g - duration) <= tol, 'onset %d came %.0f ms after the one before, not %.0f ms' % (
            i + 1, g * 1000, duration * 1000)
    for c, a, _, _ in segs:
        on_screen = lit_at(demo['samples'], a + duration / 2)
        assert on_screen == [c], '%s sounded while the screen showed %s lit' % (
            NAMES[c], [NAMES[x] for x in on_screen])
    return gaps


def play_round(s, board, length, button=1, score=None):
    """Watches a demonstration of length colours and repeats it; returns (seq, demo)."""
    demo = watch_demonstration(s, board, score=score)
    seq, _, _ = decode(demo['samples'], length)
    for i, c in enumerate(seq):
        enter_colour(s, board, c, button=button, last=(i == len(seq) - 1))
    return seq, demo


def press_and_watch(s, board, x, y, button=1, observe=0.75):
    """A held press at (x, y); returns (press time, codes in the order they lit up).

    Frames are read for observe seconds from the press; the pointer goes back to
    its rest position once the button is let go.
    """
    t = s.press(x, y, button)
    order, released = [], False
    while time.monotonic() - t < observe:
        if not released and time.monotonic() - t >= HOLD:
            s.release(button)
            s.move(*PARK)
            released = True
        for c in board.lit_codes(s.grab()):
            if c not in order:
                order.append(c)
        time.sleep(0.003)
    if not released:
        s.release(button)
        s.move(*PARK)
    return t, order
