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
    p = H.DesktopPlayer(s, board)
    if where == 'turn':
        p.start()
        p.watch_demonstration(3)
    else:
        p.wait_instructions()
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
    p = H.DesktopPlayer(s, board)
    p.start()
    p.play_round(3)
    assert s.wait_text(*H.CORRECT, 3)[0]
    demo = p.watch_demonstration(4, score=1)  # round 2, at 975 ms a colour
    assert text_at(demo.first_frame, *score_text(1))
    s.key('r')
    shown, f = watch_restart(s, board)
    H.screenshot('restart.png', f)
    # The first frame after a full clear reaches the screen up to ~70 ms late.
    assert 0.85 <= shown <= 1.3, 'restart message shown %.0f ms' % (shown * 1000)
    s.key('Return')
    again = p.watch_demonstration(3)
    assert text_at(again.first_frame, *score_text(0)), 'the new game does not start at "Score: 0"'
    seq = again.colours
    s.key('Escape')
    assert s.wait_exit(3) == 0
    rec = s.finish_recording()
    gaps = H.check_demonstration_sound(rec, tones, again, seq, 0.975)
    H.measured('keys', 'restart message up %.0f ms; new game onset intervals %s ms' % (
        shown * 1000, ', '.join('%.1f' % (g * 1000) for g in gaps)))


def test_escape_and_r_together_start_a_new_game(session, board):
    s = session()
    p = H.DesktopPlayer(s, board)
    p.start()
    p.watch_demonstration(3)
    s.keys(['Escape', 'r'])
    shown, _ = watch_restart(s, board)
    # The game goes on, in instruction mode, and takes Enter.
    assert s.wait_frame(lambda f: not image_match(f, board.instructions) > 0.98, 1.5)[0] is None
    assert s.alive(), 'Escape and R together ended the game'
    s.key('Return')
    demo = p.watch_demonstration(3)
    assert text_at(demo.first_frame, *score_text(0))
    s.key('Escape')
    assert s.wait_exit(3) == 0
