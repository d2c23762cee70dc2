"""The web game's pace, from the hooks' notes: the play_sample calls a
demonstration made, each timed at the rest that follows it, against
`duration`; a press's pointer event; the game's loop and the page's frame."""

from common import DURATIONS, light_errors, step_ms
from report import BenchError


def asked_pace(calls, duration):
    """Errors (ms) between consecutive tone starts the game asked for, against duration (s)."""
    return [abs((b - a) - duration) * 1000 for a, b in zip(calls, calls[1:])]


def demonstration_calls(page, t0, t1, duration):
    """Page times (s) of the game's play_sample calls in a demonstration of
    `duration` (s) a colour between t0 and t1, and its rests' setTimeout calls."""
    calls, waits = page.tone_calls(t0, t1, duration)
    if not calls:
        raise BenchError('no picture was handed over before a rest of %d ms' % (duration * 1000))
    return calls, waits


def round_pace(page, r):
    """A Round's pace on the canvas (its lights' starts) and as the game asked for it."""
    duration, seq = DURATIONS[r.number] / 1000, r.demo.colours
    calls, waits = demonstration_calls(page, r.start, r.demo.prompt_at, duration)
    if len(calls) != len(seq):
        raise BenchError('round %d: %d rests of %d ms for %d colours' % (r.number, len(calls), DURATIONS[r.number],
                                                                       len(seq)))
    return {'round': r.number, 'seq': seq, 'canvas_ms': light_errors(r.demo.runs, DURATIONS[r.number]),
            'asked_ms': asked_pace(calls, duration), 'timer_ms': asked_pace(waits, duration)}


def pointer_downs(page, entries):
    """The event time (s) of each entry's pointerdown, the first the page saw after the press began."""
    downs = [e for e in page.events() if e[0] == 'pointerdown']
    out = []
    for entry in entries:
        seen = [e[1] for e in downs if e[2] >= entry.pressed_at]
        if not seen:
            raise BenchError('the page saw no pointerdown')
        out.append(seen[0])
    return out


def loop_steps(page, t0, t1):
    """One pass of the game's loop and one frame of the page (ms), between page times t0 and t1."""
    passes = [t / 1000.0 for t in page.js('window.__webtest.passes')]
    ticks = [t / 1000.0 for t in page.js('window.__webtest.ticks')]
    return step_ms(passes, t0, t1), step_ms(ticks, t0, t1)
