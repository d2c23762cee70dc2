"""The game's surroundings: no X display, no assets in the working folder, no sound device."""
import os
import tempfile
import time

import pytest

import harness as H
from harness import score_text

ASSETS = H.ASSETS


def unused_display():
    """A display name no X server answers on."""
    n = 917
    while os.path.exists('/tmp/.X11-unix/X%d' % n) or os.path.exists('/tmp/.X%d-lock' % n):
        n += 1
    return ':%d' % n


@pytest.mark.parametrize('display', [None, 'unused'])
def test_no_display(session, display):
    env = {} if display is None else {'DISPLAY': unused_display()}
    s = session(display=False, env=env, sound='none')
    rc = s.wait_exit(10)
    assert rc == 255, 'exit status %s (negative: a signal)' % rc
    assert 'fourtones: no display could be opened; ' in s.stderr()
    assert not os.path.exists(s.xmessage_log), 'an error box was opened'


def test_missing_assets(session):
    with tempfile.TemporaryDirectory(prefix='fourtones-empty-') as empty:
        cwd = os.path.realpath(empty)
        s = session(cwd=cwd)
        # The buttons and tones load with the first pass: one message for them all,
        # the folder once, every file on one line, what to do.
        said = H.wait_until(lambda: s.stderr() if 'fourtones: start it' in s.stderr() else None, 5)
        assert said, 'warnings seen: %s' % s.stderr()
        lines = said.splitlines()
        assert lines[0] == "fourtones: can't use these of the game's files in %s, and goes on without them:" % cwd
        assert lines[1] == '  not there: ' + ', '.join(ASSETS), lines[1]
        assert lines[2].startswith('fourtones: start it in the folder that holds images/ and sounds/: '
                                   './scripts/play from a source tree, the command fourtones where it is installed')
        assert len(lines) == 3 and said.count(cwd) == 1, said
        time.sleep(0.5)
        assert s.alive()
        # Without its pictures the game still plays: a score, a silent round, the prompt.
        s.key('Return')
        seen, f = s.wait_text(*score_text(0), 3)
        assert seen, 'no score after Enter without images'
        assert s.wait_text(*H.PROMPT, 6)[0], 'no turn prompt without images and tones'
        s.key('Escape')
        assert s.wait_exit(3) == 0
        assert s.stderr().count('not there') == 1, 'files were tried again'


# Each case: the session's sound, and the player's .allegrorc (or none).
NO_SOUND = {
    'no device at all': ('none', None),
    # The game's driver and then the library's try the device named, and
    # neither finds it: the same one line and the same silent play.
    'the device named is missing': ('card', '[sound]\nalsa_device = nosuchcard\n'),
}


@pytest.mark.parametrize('case', list(NO_SOUND))
def test_no_sound_device(session, board, case):
    sound, allegrorc = NO_SOUND[case]
    s = session(sound=sound, start=False)
    if allegrorc:
        with open(os.path.join(s.home, '.allegrorc'), 'w') as f:
            f.write(allegrorc)
    s.start()
    p = H.DesktopPlayer(s, board)
    p.start()
    demo = p.watch_demonstration(3)
    seq, runs = demo.colours, demo.runs
    # The screen shows each light a little late only at the very start.
    total = runs[-1][2] - runs[0][1]
    assert 2.88 <= total <= 3.05, 'three colours took %.0f ms without sound' % (total * 1000)
    spans = []
    for code, a, b in runs[1:]:
        n = round(b - a)
        spans.append(b - a)
        assert abs((b - a) - n) <= 0.03, 'a light of %s lasted %.0f ms' % (H.NAMES[code], (b - a) * 1000)
    s.key('Escape')
    assert s.wait_exit(3) == 0
    # One line of the game's own, and nothing of the sound library's.
    assert s.stderr().splitlines() == [H.NOSOUND], s.stderr()
    H.measured('environment', 'no sound device: demonstration %.0f ms for 3 colours (%s), later lights %s ms' % (
        total * 1000, ' '.join(H.NAMES[c] for c in seq), ', '.join('%.0f' % (x * 1000) for x in spans) or 'none'))
