"""The tone with its light, played into a sound card that keeps real time:
the game's own driver and its short buffer, growing after the card ran dry
once, and a player's allegro.cfg taking over from it."""
import os

import numpy as np
import pytest

import harness as H

# Each case: the player's configuration file (name in HOME, text, or none),
# the buffer the card must be given (frames a period, periods), how far
# behind its light each tone may be heard (ms, lowest and highest), and the
# card's own settings beyond its recording.
CASES = {
    # The game's own driver: four periods of 128 frames, a tone with its
    # light. The library's driver (four of 512) put one 40 ms behind it, and
    # its default (five of 1024) over 100 ms.
    'the game\'s buffer': (None, None, (128, 4), (-15, 15), ''),
    # A card that takes a whole 512 frames at a time, as PipeWire's graph
    # takes its quantum: the game writes just before each take. Writing
    # as soon as there was room put a tone a whole take later.
    'a card taking 512 frames at once': (None, None, (128, 4), (-15, 15), 'block 512;'),
    # The same on a cycle of the card's own, as PipeWire's graph runs, that
    # first takes a stream's frames up to a block after its first write, and
    # then calls its buffer free at once, as PulseAudio's plugin does: the
    # driver counts its rate from that take, or more is queued ahead of
    # every tone (checked in the card's log, below). Its tones are heard a
    # period later than on a card holding only the buffer.
    'a card on its own cycle, freed at once': (None, None, (128, 4), (-15, 15), 'block 512; graph 1;'),
    # A player on a slow machine asks for a larger one, and gets it.
    'allegro.cfg in HOME': ('allegro.cfg', '[sound]\nalsa_fragsize = 2048\nalsa_numfrags = 4\n', (2048, 4),
                            (120, 300), ''),
    # A buffer named in part is left whole to the player and the library:
    # the library's own five periods, not the game's four.
    '.allegrorc, period only': ('.allegrorc', '[sound]\nalsa_fragsize = 1024\n', (1024, 5), (80, 200), ''),
    # So is the number of periods alone: the library's 100 ms over three
    # periods, rounded up to 2048 frames.
    '.allegrorc, periods only': ('.allegrorc', '[sound]\nalsa_numfrags = 3\n', (2048, 3), (80, 300), ''),
    # A driver named is the library's own, with the game's buffer for it.
    'allegro.cfg naming the driver': ('allegro.cfg', '[sound]\ndigi_card = ALSA\n', (512, 4), (-15, 70), ''),
}


def play_rounds(s, board, rounds=2):
    """Starts the game and plays its first rounds (more while every
    demonstration so far was one colour throughout: such a one has no light
    after its first to time a tone by); returns when the game was started
    and the demonstrations watched."""
    p = H.DesktopPlayer(s, board)
    entered = p.start()
    demos = [p.watch_demonstration(3, score=0, quick=True)]
    while len(demos) < rounds or (len(demos) < rounds + 4 and all(len(d.runs) == 1 for d in demos)):
        shown = demos[-1].colours
        for i, c in enumerate(shown):
            p.enter_colour(c, last=(i == len(shown) - 1))
        demos.append(p.watch_demonstration(len(shown) + 1, score=len(demos), quick=True))
    return entered, demos


def heard_after_light(rec, tones, demos):
    """Each demonstration's tones, checked against its colours; returns how
    long after its light each tone was heard (ms)."""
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
    return offsets


@pytest.mark.parametrize('case', list(CASES))
def test_tone_heard_with_its_light(session, board, tones, case):
    name, text, buffer, (lo, hi), card = CASES[case]
    s = session(sound='card', start=False)
    if card:
        set_card(s, card)
    if name:
        with open(os.path.join(s.home, name), 'w') as f:
            f.write(text)
    s.start()
    entered, demos = play_rounds(s, board)
    s.key('Escape')
    assert s.wait_exit(5) == 0
    assert s.card_buffer() == buffer, 'the card was given %s, not %s' % (s.card_buffer(), buffer)
    if 'graph' in card:
        queued = queued_at_takes(s.card_log)
        assert queued, 'the card logged no takes'
        # Held to the card's rate from its first take and writing whole
        # periods, the driver has at most its buffer and one period queued
        # when the card takes; counted from its first write, up to a block more.
        bound = buffer[0] * (buffer[1] + 1)
        most = [max(q) for q in queued]
        H.measured('sound', '%s: most queued at a take, by stream: %s frames' % (case, most))
        assert max(most) <= bound, 'the card held up to %s frames at its takes, by stream, not %d ' \
            '(a buffer and a period)' % (most, bound)
        # That period more than a card holding only the buffer is heard
        # that much later: the card's period at the rate it was given.
        hi += 1000.0 * buffer[0] / int(s.card_events('params')[-1][0])
    offsets = heard_after_light(s.finish_recording(), tones, demos)
    assert offsets, 'one colour throughout every demonstration: no light after the first to time'
    H.measured('sound', '%s: buffer %s, tone after its light %s ms' % (
        case, buffer, ', '.join('%+.0f' % x for x in offsets)))
    assert all(lo <= x <= hi for x in offsets), 'tones heard %s ms after their lights, not %d to %.0f' % (
        ', '.join('%+.0f' % x for x in offsets), lo, hi)
    dry = ['%.0f' % (1000 * t) for t in s.card_dry(entered)]
    assert not dry, 'the card ran dry at %s ms' % ', '.join(dry)


def queued_at_takes(log):
    """The frames a card on a graph's cycle held at each take, by stream."""
    streams = []
    with open(log) as f:
        for line in f:
            kind, *rest = line.split()
            if kind == 'start':
                streams.append([])
            elif kind == 'take' and streams:
                streams[-1].append(int(rest[1]))
    return [q for q in streams if q]


def set_card(s, settings):
    """Gives the session's card settings of its own beyond its recording."""
    rc = os.path.join(s.home, '.asoundrc')
    with open(rc) as f:
        text = f.read()
    with open(rc, 'w') as f:
        f.write(text.replace('type timedsink;', 'type timedsink; %s' % settings))


def test_a_card_run_dry_once_grows_the_buffer_and_the_game_plays_on(session, board, tones):
    # The card holds the game's writer once, past what four short periods
    # cover, as a busy machine waking the sound thread late would.
    s = session(sound='card', start=False)
    set_card(s, 'stall_at 1.5; stall_ms 60;')
    s.start()
    entered, demos = play_rounds(s, board, rounds=3)
    s.key('Escape')
    assert s.wait_exit(5) == 0
    stalls = s.card_events('stall')
    assert len(stalls) == 1, 'the card held the game %d times, not once' % len(stalls)
    dry = s.card_dry(entered)
    # Each opening of the card sets a buffer (the driver's probe, then its start).
    set_ = [(int(p[2]), int(p[3]) // int(p[2])) for p in s.card_events('params')]
    buffers = [b for i, b in enumerate(set_) if not i or b != set_[i - 1]]
    H.measured('sound', 'a card held once: ran dry at %s ms; buffers %s' % (
        ', '.join('%.0f' % (1000 * t) for t in dry), buffers))
    assert len(dry) == 1, 'the card ran dry %d times after one stall' % len(dry)
    assert buffers == [(128, 4), (512, 4)], 'the buffers set were %s, not four periods of 128 frames ' \
        'and, after the underrun, four of 512' % buffers
    # Every demonstration heard in full, with its lights, after as before.
    offsets = heard_after_light(s.finish_recording(), tones, demos)
    assert offsets and all(-15 <= x <= 70 for x in offsets), 'tones heard %s ms after their lights' % (
        ', '.join('%+.0f' % x for x in offsets))
