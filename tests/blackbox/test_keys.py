"""Keys: Escape quits, R restarts (keeping the pace reached), both together restart."""
import time

import pytest

import harness as H
from harness import text_at, image_match, score_text


def on_instructions(board):
    return lambda f: image_match(f, board.instructions) > 0.98


@pytest.mark.parametrize('where', ['instructions', 'turn'])
def test_escape_quits_at_once(session, board, where):
    s = session()
    if where == 'turn':
        H.start_game(s, board)
        H.watch_demonstration(s, board)
    else:
        H.wait_instructions(s, board)
    t = time.monotonic()
    s.key('Escape')
    assert s.wait_exit(3) == 0
    took = s.ended_at - t
    assert took < 1.0, 'Escape took %.0f ms to end the game' % (took * 1000)
    H.measured('keys', 'Escape on %s: exit 0 after %.0f ms' % (where, took * 1000))


def watch_restart(s, board):
    """Follows the restart message until the instruction image; returns (seconds shown, frame)."""
    seen, f = s.wait_text(*H.RESTARTING, 2)
    assert seen, 'no restart message'
    assert H.black_except(f, [H.text_box(*H.RESTARTING)]) == 0, 'the restart message is not alone on black'
    back, _ = s.wait_frame(on_instructions(board), 3)
    assert back, 'the instruction image did not come back after the restart'
    return back - seen, f


def test_restart_keeps_the_pace(session, board, tones):
    s = session()
    H.start_game(s, board)
    H.play_round(s, board, 3)
    assert s.wait_text(*H.CORRECT, 3)[0]
    demo = H.watch_demonstration(s, board, score=1)  # round 2, at 975 ms a colour
    assert text_at(demo['first_frame'], *score_text(1))
    s.key('r')
    shown, f = watch_restart(s, board)
    H.screenshot('restart.png', f)
    # The first frame after a full clear reaches the screen up to ~70 ms late.
    assert 0.85 <= shown <= 1.3, 'restart message shown %.0f ms' % (shown * 1000)
    s.key('Return')
    again = H.watch_demonstration(s, board)
    assert text_at(again['first_frame'], *score_text(0)), 'the new game does not start at "Score: 0"'
    seq, _, _ = H.decode(again['samples'], 3)
    s.key('Escape')
    assert s.wait_exit(3) == 0
    rec = s.finish_recording()
    gaps = H.check_demonstration_sound(rec, tones, again, seq, 0.975)
    H.measured('keys', 'restart message up %.0f ms; new game onset intervals %s ms' % (
        shown * 1000, ', '.join('%.1f' % (g * 1000) for g in gaps)))


def test_escape_and_r_together_start_a_new_game(session, board):
    s = session()
    H.start_game(s, board)
    H.watch_demonstration(s, board)
    s.keys(['Escape', 'r'])
    shown, _ = watch_restart(s, board)
    # The game goes on, in instruction mode, and takes Enter.
    assert s.wait_frame(lambda f: not image_match(f, board.instructions) > 0.98, 1.5)[0] is None
    assert s.alive(), 'Escape and R together ended the game'
    s.key('Return')
    demo = H.watch_demonstration(s, board)
    assert text_at(demo['first_frame'], *score_text(0))
    H.decode(demo['samples'], 3)
    s.key('Escape')
    assert s.wait_exit(3) == 0
