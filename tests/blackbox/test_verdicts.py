"""Judging: a wrong repetition ends the game; entries made on the instruction image count."""
import harness as H
from harness import text_at, image_match


def test_wrong_repetition_ends_the_game(session, board, tones):
    s = session()
    p = H.DesktopPlayer(s, board)
    p.start()
    demo = p.watch_demonstration(3)
    seq = demo.colours
    entries = [seq[0] % 4 + 1] + seq[1:]          # the first colour wrong
    for i, c in enumerate(entries[:2]):
        p.enter_colour(c)
        # Nothing is judged before there are as many entries as colours.
        f = s.grab()
        assert text_at(f, *H.PROMPT) and not text_at(f, *H.WRONG), 'judged after %d entries' % (i + 1)
    p.enter_colour(entries[2], last=True)
    seen, f = s.wait_text(*H.WRONG, 2)
    assert seen, 'no "Oops!! That\'s wrong!" after a wrong repetition'
    assert text_at(f, *H.GAMEOVER), 'no "GAME OVER" under the verdict'
    # The prompt was erased first: nothing of it is left around the verdict.
    assert text_at(f, ' ' * 2, 224, 100) and text_at(f, ' ' * 26, 400, 100)
    H.screenshot('wrong.png', f)
    assert s.wait_exit(5) == 0
    shown = s.ended_at - seen
    assert 1.95 <= shown <= 2.4, 'the window closed %.0f ms after the verdict' % (shown * 1000)
    H.measured('verdicts', 'loss verdict to exit: %.0f ms' % (shown * 1000))
    rec = s.finish_recording()
    presses = rec.segments(tones, demo.prompt_at, seen + 0.2)
    assert [c for c, _, _, _ in presses] == entries, 'the presses did not sound their own tones'


def test_entries_on_the_instruction_image_are_judged(session, board, tones):
    s = session()
    p = H.DesktopPlayer(s, board)
    p.wait_instructions()
    for i in range(3):
        p.enter_colour(1, last=(i == 2))
    verdict, f = s.wait_frame(lambda f: text_at(f, *H.WRONG) or text_at(f, *H.CORRECT), 2)
    assert verdict, 'three entries on the instruction image were not judged'
    if text_at(f, *H.WRONG):
        assert text_at(f, *H.GAMEOVER)
        # The loss is written over the instruction image, which stays otherwise
        # (but for the last press, still lit).
        rest = f.copy()
        rest[96:124] = board.instructions[96:124]
        x, y = H.CELLS[1]
        rest[y:y + H.CELL_H, x:x + H.CELL_W] = board.instructions[y:y + H.CELL_H, x:x + H.CELL_W]
        assert image_match(rest, board.instructions) > 0.99
        H.screenshot('wrong-on-instructions.png', f)
        assert s.wait_exit(5) == 0
        H.measured('verdicts', 'three reds on the instruction image: judged wrong')
    else:
        # They matched the hidden sequence: the next round shows four colours.
        t, _ = s.wait_frame(lambda f: not text_at(f, *H.CORRECT), 3)
        assert t
        s.key('Return')
        demo = p.watch_demonstration(4, score=1)
        assert demo.colours[:3] == [1, 1, 1]
        H.measured('verdicts', 'three reds on the instruction image: judged right, four colours followed')
