"""The first screens: instructions, Enter, the first demonstration, the turn prompt."""
import harness as H
from harness import text_at, image_match, score_text


def test_instructions_then_three_colours_then_turn(session, board, tones):
    s = session()
    t, f = s.wait_frame(lambda f: image_match(f, board.instructions) > 0.98, 10)
    assert t, 'the instruction image did not show'
    H.screenshot('instructions.png', f)
    # The image stays alone: no score, no prompt while it is up.
    t_more, f = s.wait_frame(lambda f: image_match(f, board.instructions) < 0.98, 0.5)
    assert t_more is None, 'the instruction image did not stay up'
    assert not text_at(f, *score_text(0))
    assert not text_at(f, *H.PROMPT)

    p = H.DesktopPlayer(s, board)
    p.key('Return')
    demo = p.watch_demonstration(3)
    first = demo.first_frame
    assert board.shows_board(first), 'the board is not drawn in full'
    assert text_at(first, *score_text(0)), 'no "Score: 0" during the first demonstration'
    assert len(board.lit_codes(first)) == 1
    assert not text_at(first, *H.PROMPT), 'the prompt showed before the demonstration ended'
    H.screenshot('demonstration.png', first)

    seq = demo.colours
    turn = demo.prompt_frame
    assert board.lit_codes(turn) == [] and board.shows_board(turn)
    assert text_at(turn, *score_text(0))
    H.screenshot('turn.png', turn)
    # Outside the board and the two texts the screen is black.
    assert H.black_except(turn, [(150, 145, 306, 164), H.text_box(*H.PROMPT),
                                 H.text_box(*score_text(0)), H.PARK_BOX]) == 0

    s.key('Escape')
    assert s.wait_exit(3) == 0
    assert s.stderr() == '', 'a start with sound is quiet, but:\n' + s.stderr()
    rec = s.finish_recording()
    gaps = H.check_demonstration_sound(rec, tones, demo, seq, 1.0)
    H.measured('start', 'first demonstration %s, onset intervals %s ms' % (
        [H.NAMES[c] for c in seq], ', '.join('%.1f' % (g * 1000) for g in gaps)))

