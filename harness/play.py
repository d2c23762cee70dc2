"""What only the desktop game offers beyond the player's verbs: a cell read
alone, held presses watched, the Linux build's instruction screen, and what
the recording heard during a demonstration.

The recording hears a tone about 55 ms after it starts, with onsets within ~10 ms.
"""
import time

import numpy as np

from .player import QUICK_STEP, cell_box, lit_at
from .screen import CELLS, NAMES, PARK, image_match
from .session import Session
from .xinput import HOLD


def cell_lit(s, board, code):
    """True when a quick grab of one button's cell alone shows it lit."""
    return board.cell_state(s.grab(*cell_box(code)), code, CELLS[code], QUICK_STEP) == 'lit'


def linux_instructions(board):
    """The Linux build's instruction screen, its pointer at rest at PARK, as a frame."""
    with Session(sound='none') as s:
        t, _ = s.wait_frame(lambda f: image_match(f, board.instructions) > 0.98, 10)
        assert t, 'the Linux build did not show its instruction image'
        time.sleep(0.3)
        return s.grab()


def demonstration_tones(rec, tones, demo):
    """The tone segments heard during a demonstration watched on the screen."""
    # Sound reaches the recording some 50 ms after the screen shows the light;
    # a press right after the prompt sounds later still.
    return rec.segments(tones, demo.lit_at - 0.3, demo.dark_at + 0.03)


def check_demonstration_sound(rec, tones, demo, seq, duration, ahead=0.0, tol=None):
    """Asserts the demonstration sounded seq, one onset per colour, duration apart,
    to within the recording's slack there (rec.slack: the step the sound came
    in, ahead (a card's period), and the recording's own lateness), or to tol where given.

    Each tone must be the one of the button lit on the screen half a colour after
    its onset. Returns the onset intervals in seconds.
    """
    if tol is None:
        tol = rec.slack(demo.lit_at - 0.3, demo.dark_at + 0.03, ahead)
    segs = demonstration_tones(rec, tones, demo)
    heard = [c for c, _, _, _ in segs]
    assert heard == seq, 'heard %s, the screen showed %s' % (
        [NAMES[c] for c in heard], [NAMES[c] for c in seq])
    onsets = [a for _, a, _, _ in segs]
    gaps = list(np.diff(onsets))
    for i, g in enumerate(gaps):
        assert abs(g - duration) <= tol, 'onset %d came %.0f ms after the one before, not %.0f ms ' \
            '(the recording\'s slack %.1f ms)' % (i + 1, g * 1000, duration * 1000, tol * 1000)
    for c, a, _, _ in segs:
        on_screen = lit_at(demo.samples, a + duration / 2)
        assert on_screen == [c], '%s sounded while the screen showed %s lit' % (
            NAMES[c], [NAMES[x] for x in on_screen])
    return gaps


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
