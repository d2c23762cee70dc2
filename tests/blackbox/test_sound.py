"""The tone with its light, played into a sound card that keeps real time:
the game's own short buffer, and a player's allegro.cfg taking over from it."""
import os

import numpy as np
import pytest

import harness as H

# Each case: the player's configuration file (name in HOME, text, or none),
# the buffer the card must be given (frames a period, periods), and how far
# behind its light each tone may be heard (ms, lowest and highest).
CASES = {
    # The game's own driver: four periods of 128 frames, a tone with its
    # light. The library's driver (four of 512) put one 40 ms behind it, and
    # its default (five of 1024) over 100 ms.
    'the game\'s buffer': (None, None, (128, 4), (-15, 15)),
    # A player on a slow machine asks for a larger one, and gets it.
    'allegro.cfg in HOME': ('allegro.cfg', '[sound]\nalsa_fragsize = 2048\nalsa_numfrags = 4\n', (2048, 4),
                            (120, 300)),
    # A buffer named in part is left whole to the player and the library:
    # the library's own five periods, not the game's four.
    '.allegrorc, period only': ('.allegrorc', '[sound]\nalsa_fragsize = 1024\n', (1024, 5), (80, 200)),
}


@pytest.mark.parametrize('case', list(CASES))
def test_tone_heard_with_its_light(session, board, tones, case):
    name, text, buffer, (lo, hi) = CASES[case]
    s = session(sound='card', start=False)
    if name:
        with open(os.path.join(s.home, name), 'w') as f:
            f.write(text)
    s.start()
    p = H.DesktopPlayer(s, board)
    entered = p.start()
    # Two demonstrations, and more while every one so far was one colour
    # throughout: such a one has no light after its first to time a tone by.
    demos = [p.watch_demonstration(3, score=0, quick=True)]
    while len(demos) < 2 or (len(demos) < 6 and all(len(d.runs) == 1 for d in demos)):
        shown = demos[-1].colours
        for i, c in enumerate(shown):
            p.enter_colour(c, last=(i == len(shown) - 1))
        demos.append(p.watch_demonstration(len(shown) + 1, score=len(demos), quick=True))
    s.key('Escape')
    assert s.wait_exit(5) == 0
    assert s.card_buffer() == buffer, 'the card was given %s, not %s' % (s.card_buffer(), buffer)
    rec = s.finish_recording()
    offsets = []
    for demo in demos:
        seq, per, runs = demo.colours, demo.per, demo.runs
        # The first press follows at once: the demonstration is its first tones.
        segs = rec.segments(tones, demo.lit_at - 0.1, demo.dark_at + 0.5)[:len(seq)]
        assert [c for c, _, _, _ in segs] == seq, 'heard %s for %s' % ([c for c, _, _, _ in segs], seq)
        # Where each colour's light reached the screen. The first of a
        # demonstration shows late (the whole board is redrawn with it), so
        # the tones are held against the lights after it.
        k = 0
        for code, a, b in runs:
            if k:
                offsets.append(1000 * (segs[k][1] - a))
            k += max(1, int(round((b - a) / per)))
    assert offsets, 'one colour throughout every demonstration: no light after the first to time'
    H.measured('sound', '%s: buffer %s, tone after its light %s ms' % (
        case, buffer, ', '.join('%+.0f' % x for x in offsets)))
    assert all(lo <= x <= hi for x in offsets), 'tones heard %s ms after their lights, not %d to %d' % (
        ', '.join('%+.0f' % x for x in offsets), lo, hi)
    dry = ['%.0f' % (1000 * t) for t in s.card_dry(entered)]
    assert not dry, 'the card ran dry at %s ms' % ', '.join(dry)
