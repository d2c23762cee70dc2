"""The pictures at 8, 16 and 24 bits per pixel: the same game on desktops of
each depth, the screens compared with the 24-bit one."""
import time

import numpy as np
import pytest

import harness as H

# Largest change a channel may show against 24 bits: at 16 bits the depth's own
# rounding (5 bits of red and blue, steps of about 8 levels); at 8 bits the
# images' shared palette is the colour map, so little more than the map's rounding.
FEW = {8: 2, 16: 5}
DEPTHS = (24,) + tuple(FEW)


def without_pointer(frame):
    """The frame as 16-bit values with the pointer's rest place blanked."""
    f = frame.astype(np.int16)
    x, y, w, h = H.PARK_BOX
    f[y:y + h, x:x + w] = 0
    return f


def cell(frame, code):
    x, y = H.CELLS[code]
    return frame[y:y + H.CELL_H, x:x + H.CELL_W].astype(np.int16)


def luma(a):
    return float((0.299 * a[:, :, 0] + 0.587 * a[:, :, 1] + 0.114 * a[:, :, 2]).mean())


def pictures(depth, board):
    """What one game shows on a desktop of this depth: the instruction screen,
    the unlit board at the turn prompt, and every button lit (from the
    demonstration, the rest pressed in the player's turn)."""
    with H.Session(screen='1024x768x%d' % depth) as s:
        t, inst = s.wait_frame(lambda f: H.image_match(f, board.instructions) > 0.98, 10)
        if t:
            # The first pass also loads the buttons, and at 8 bits the palette
            # they bring stays in force; a key pressed before is lost.
            time.sleep(0.5)
            inst = s.grab()
        H.screenshot('depth%d-instructions.png' % depth, inst)
        assert t, 'the instruction image did not show at %d bits' % depth
        s.key('Return')
        demo = H.DesktopPlayer(s, board).watch_demonstration(3)
        first = demo.first_frame
        assert first is not None, 'no button was seen lit in the demonstration at %d bits' % depth
        lit = {board.lit_codes(first)[0]: first}
        H.screenshot('depth%d-demonstration.png' % depth, demo.first_frame)
        H.screenshot('depth%d-board.png' % depth, demo.prompt_frame)
        rest = [c for c in H.NAMES if c not in lit]
        # At most three presses, so the game judges at most once, after the last.
        for code in rest:
            s.press(*H.CENTRES[code])
            seen, lit[code] = s.wait_frame(lambda f: board.cell_state(f, code) == 'lit', 1.0)
            s.release()
            s.move(*H.PARK)
            assert seen, 'a press on %s did not light it at %d bits' % (H.NAMES[code], depth)
            s.wait_frame(lambda f: board.cell_state(f, code) != 'lit', 2.0)
        every = demo.prompt_frame.copy()   # the board with all four lit, to look at
        for code, f in lit.items():
            x, y = H.CELLS[code]
            every[y:y + H.CELL_H, x:x + H.CELL_W] = f[y:y + H.CELL_H, x:x + H.CELL_W]
        H.screenshot('depth%d-all-lit.png' % depth, every)
        return {'instructions': inst, 'board': demo.prompt_frame, 'lit': lit}


@pytest.fixture(scope='module')
def shown(board):
    return {d: pictures(d, board) for d in DEPTHS}


@pytest.mark.parametrize('depth', sorted(FEW))
def test_screens_as_at_24_bits(shown, depth):
    got, want = shown[depth], shown[24]
    worst = {}
    for name in ('instructions', 'board'):
        worst[name] = int(np.abs(without_pointer(got[name]) - without_pointer(want[name])).max())
    for code, name in H.NAMES.items():
        worst[name + ' lit'] = int(np.abs(cell(got['lit'][code], code) - cell(want['lit'][code], code)).max())
        worst[name] = int(np.abs(cell(got['board'], code) - cell(want['board'], code)).max())
    H.measured('depths', '%d bits against 24, largest channel change: %s' % (
        depth, ', '.join('%s %d' % kv for kv in worst.items())))
    far = {k: v for k, v in worst.items() if v > FEW[depth]}
    assert not far, 'at %d bits these differ from 24 bits by more than %d levels: %s' % (depth, FEW[depth], far)


@pytest.mark.parametrize('depth', DEPTHS)
def test_each_button_lights_up_plainly(shown, depth):
    for code, name in H.NAMES.items():
        unlit, lit = luma(cell(shown[depth]['board'], code)), luma(cell(shown[depth]['lit'][code], code))
        assert lit >= 1.3 * unlit, '%s at %d bits: lit %.0f, unlit %.0f mean brightness' % (name, depth, lit, unlit)
