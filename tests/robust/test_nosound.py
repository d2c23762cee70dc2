"""No sound device, and one that refuses to open: the game keeps the same
pace, every colour of a demonstration lit for its second, and says so in
one line of its own."""
import pytest

import realgame as G
from realgame import H

# ALSA's own configuration, with a default device on a card that isn't there:
# opening it fails.
REFUSING = '''</usr/share/alsa/alsa.conf>
pcm.!default { type hw; card 7; device 0 }
ctl.!default { type hw; card 7 }
'''


@pytest.mark.parametrize('device', ['none', 'refusing'])
def test_the_pace_without_sound(tmp_path, device):
    if device == 'none':
        kw = {'sound': 'none'}
    else:
        conf = tmp_path / 'refusing.conf'
        conf.write_text(REFUSING)
        kw = {'sound': 'system', 'env': {'ALSA_CONFIG_PATH': str(conf)}}
    board = G.Board()
    with H.Session(**kw) as s:
        G.wait_instructions(s, board)
        G.press_key(s, 'Return', H.HOLD)
        seq, per, runs = G.watch(s, board, 3)
        G.press_key(s, 'Escape', H.HOLD)
        G.clean_exit(s, 10)
        assert s.stderr().splitlines() == [H.NOSOUND], s.stderr()
    total = runs[-1][2] - runs[0][1]
    assert 2.90 <= total <= 3.05, 'three colours took %.0f ms' % (total * 1000)
    # The first light is seen a little late; every later one is exact.
    for code, a, b in runs[1:]:
        n = round(b - a)
        assert abs((b - a) - n) <= 0.03, '%s lit for %.0f ms' % (H.NAMES[code], (b - a) * 1000)
    H.measured('robust', 'sound device %s: 3 colours in %.0f ms, lit spans %s ms' % (
        device, total * 1000, ', '.join('%.0f' % ((b - a) * 1000) for _, a, b in runs)))
