"""What the benchmarks read from the sound a game played: its tones as the
harness's Recording finds them (`Recording.segments`, the same analysis the
tests judge the sound by), the pace of a demonstration as heard, a press's
tone, and the frames a sound node cut out of a tone."""
from typing import NamedTuple, Optional

import numpy as np

import harness as H
from report import BenchError


class Tone(NamedTuple):
    """One tone heard: its colour, its onset, and where the sound stopped
    (None when the next tone took over without a silence)."""
    code: int
    onset: float
    stop: Optional[float]


def heard(rec, tones):
    """Every tone in a recording (a harness Recording, or anything with its
    samples, times and rate), in time order: [Tone]."""
    segs = rec.segments(tones)
    out = []
    for k, (code, onset, end, _) in enumerate(segs):
        nxt = segs[k + 1][1] if k + 1 < len(segs) else None
        out.append(Tone(code, float(onset), None if end == nxt else float(end)))
    return out


def heard_pace(tones_heard, seq, t0, t1, duration):
    """The colours of one demonstration (seq, between t0 and t1, `duration`
    ms each) as heard: [(code, onset, length ms, error ms)]; a colour lasts
    from its onset to the next one, the last to where it stopped."""
    ev = [t for t in tones_heard if t0 <= t.onset <= t1]
    codes = [t.code for t in ev]
    if codes != seq:
        raise BenchError('heard %s during a demonstration of %s' % (codes, seq))
    out = []
    for k, t in enumerate(ev):
        end = ev[k + 1].onset if k + 1 < len(ev) else t.stop
        if end is None:
            raise BenchError('the last colour of a demonstration never stopped')
        ms = 1000 * (end - t.onset)
        out.append((t.code, t.onset, ms, ms - duration))
    return out


def press_tone(tones_heard, code, t0, t1):
    """The one tone heard within [t0, t1], which must be `code` and stop
    before another starts: its Tone."""
    ev = [t for t in tones_heard if t0 <= t.onset <= t1]
    if len(ev) != 1 or ev[0].code != code or ev[0].stop is None:
        raise BenchError('the tone of a press on %s was not heard alone (%s)' % (H.NAMES[code], ev))
    return ev[0]


def first_onset(tones_heard, code, t0, t1):
    """The onset of the first tone heard within [t0, t1] when it is `code`, else None."""
    for t in tones_heard:
        if t0 <= t.onset <= t1:
            return t.onset if t.code == code else None
    return None


def cut_frames(samples, rate, loud=0.05):
    """Frames of digital silence that begin where the sound was loud (above
    `loud` of its loudest) and after which it comes back: a sound node that
    had nothing to give. A tone that ends decays first."""
    x = np.abs(samples)
    if not len(x) or x.max() == 0:
        return 0
    is_loud = x > loud * x.max()
    zero = x == 0
    frames, i, n, lead = 0, 0, len(x), max(1, rate // 2000)
    while i < n:
        if zero[i] and i >= lead and is_loud[i - lead:i].any():
            j = i
            while j < n and zero[j]:
                j += 1
            if j - i >= 16 and j < n:       # a run that the sound comes back after
                frames += j - i
            i = j
        else:
            i += 1
    return frames
