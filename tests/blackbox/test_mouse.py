"""The mouse: click areas and their edges, the seam row, the gap, the three buttons."""
import time

import pytest

import harness as H
from harness import text_at, image_match

RED, GREEN, BLUE, YELLOW = 1, 2, 3, 4
LEFT, MIDDLE, RIGHT = 1, 2, 3

# (what, x, y, button, colours that light and sound, in order)
PRESSES = [
    ('red centre', 226, 186, LEFT, [RED]),
    ('red top-left corner', 150, 145, RIGHT, [RED]),
    ('red right edge', 303, 186, LEFT, [RED]),
    ('gap left edge', 304, 186, LEFT, []),
    ('gap middle', 316, 186, LEFT, []),
    ('gap right edge', 329, 186, RIGHT, []),
    ('green left edge', 330, 186, LEFT, [GREEN]),
    ('green right edge', 456, 186, RIGHT, [GREEN]),
    ('right of green', 457, 186, LEFT, []),
    ('left of red', 149, 186, LEFT, []),
    ('above red', 226, 144, LEFT, []),
    ('left seam row', 226, 227, LEFT, [RED, BLUE]),
    ('right seam row', 393, 227, RIGHT, [GREEN, YELLOW]),
    ('blue bottom edge', 226, 309, LEFT, [BLUE]),
    ('below blue', 226, 310, LEFT, []),
    ('yellow bottom-right corner', 456, 309, LEFT, [YELLOW]),
    ('middle button on red', 226, 186, MIDDLE, []),
    ('middle button on yellow', 393, 268, MIDDLE, []),
]


def test_click_areas(session, board, tones):
    """Every press lights and sounds exactly the buttons whose area holds it, each for 500 ms."""
    s = session()
    H.DesktopPlayer(s, board).wait_instructions()
    seen = []
    for what, x, y, button, expect in PRESSES:
        t, order = H.press_and_watch(s, board, x, y, button, observe=0.3 + 0.5 * max(1, len(expect)))
        seen.append((what, t, order, expect))
        if expect:
            # Forget the entries: R starts a new game on the instruction image.
            assert s.wait_frame(lambda f: not board.lit_codes(f), 2)[0]
            s.key('r')
            assert s.wait_frame(lambda f: image_match(f, board.instructions) > 0.98, 3)[0]
            time.sleep(0.05)
    s.key('Escape')
    assert s.wait_exit(3) == 0
    rec = s.finish_recording()
    wrong, lengths = [], []
    for what, t, order, expect in seen:
        heard = rec.segments(tones, t - 0.05, t + 0.15 + 0.5 * max(1, len(expect)))
        codes = [c for c, _, _, _ in heard]
        if order != expect or codes != expect:
            wrong.append('%s: lit %s, sounded %s, expected %s' % (
                what, [H.NAMES[c] for c in order], [H.NAMES[c] for c in codes], [H.NAMES[c] for c in expect]))
        for c, _, _, l in heard:
            lengths.append(l)
            if abs(l - 0.5) > 0.02:
                wrong.append('%s: the %s tone sounded %.0f ms' % (what, H.NAMES[c], l * 1000))
    assert not wrong, '\n'.join(wrong)
    H.measured('mouse', 'press tone lengths: %s ms' % ', '.join('%.0f' % (l * 1000) for l in lengths))


def test_ignored_presses_make_no_entry(session, board):
    """Presses in the gap or with the middle button are no entries; the right button's are."""
    s = session()
    p = H.DesktopPlayer(s, board)
    p.start()
    seq = p.watch_demonstration(3).colours
    H.press_and_watch(s, board, 316, 186, LEFT, observe=0.6)
    H.press_and_watch(s, board, *H.CENTRES[seq[0]], MIDDLE, observe=0.6)
    assert text_at(s.grab(), *H.PROMPT)
    for i, c in enumerate(seq):
        p.enter_colour(c, button=RIGHT if i == 1 else LEFT, last=(i == 2))
    seen, f = s.wait_frame(lambda f: text_at(f, *H.CORRECT) or text_at(f, *H.WRONG), 2)
    assert seen and text_at(f, *H.CORRECT), 'the right repetition was not judged right'


@pytest.mark.parametrize('x, pair', [(226, [RED, BLUE]), (393, [GREEN, YELLOW])])
def test_seam_press_is_two_entries(session, board, x, pair):
    """A press on the seam row enters the upper colour, then the lower one."""
    s = session()
    p = H.DesktopPlayer(s, board)
    p.start()
    seq = p.watch_demonstration(3).colours
    _, order = H.press_and_watch(s, board, x, 227, LEFT, observe=1.3)
    assert order == pair
    f = s.grab()
    assert text_at(f, *H.PROMPT), 'judged after one press'
    p.enter_colour(seq[2], last=True)
    seen, f = s.wait_frame(lambda f: text_at(f, *H.CORRECT) or text_at(f, *H.WRONG), 2)
    assert seen, 'a seam press and one more were not judged as three entries'
    assert text_at(f, *H.CORRECT) == (seq[:2] == pair), 'judged %s for %s then %s against %s' % (
        'right' if text_at(f, *H.CORRECT) else 'wrong', [H.NAMES[c] for c in pair],
        H.NAMES[seq[2]], [H.NAMES[c] for c in seq])
