"""A robot player reads every demonstration off the screen and wins a whole
game, heard through the tests' own card (in real time, with the game's own
buffer) while another process keeps a core busy."""
import subprocess

import harness as H
from harness import text_at, score_text

ROUNDS = 18     # 3 colours in the first round, 20 in the last
# A card that keeps real time starts each tone on the library's period grid
# (11.6 ms) at the tick of its background thread that mixes it (10 ms): the
# step from one onset to the next, and a press's length, may be off by both.
TOL = 0.025


def test_robot_wins_all_rounds(session, board, tones):
    s = session(sound='card')
    # Sound must not break up on a machine with other work: a core kept busy.
    busy = subprocess.Popen(H.OWNED + ['sh', '-c', 'while :; do :; done'], start_new_session=True)
    try:
        robot_game(s, board, tones)
    finally:
        H.kill_group(busy)


def robot_game(s, board, tones):
    p = H.DesktopPlayer(s, board)
    entered = p.start()
    played = []         # (sequence, demonstration, time "That's correct!" showed)
    for r in range(ROUNDS):
        length = 3 + r
        demo = p.watch_demonstration(length, score=r)
        first = demo.first_frame
        assert text_at(first, *score_text(r)), 'round %d: no "Score: %d" on the board' % (r + 1, r)
        # The previous verdict line is gone before the colours show.
        assert text_at(first, ' ' * 50, 220, 100), 'round %d: the verdict line was not erased' % (r + 1)
        seq = demo.colours
        for i, c in enumerate(seq):
            p.enter_colour(c, last=(i == length - 1))
        if r < ROUNDS - 1:
            seen, f = s.wait_text(*H.CORRECT, 3)
            assert seen, 'round %d: no "That\'s correct!" after a right repetition' % (r + 1)
            assert text_at(f, *score_text(r)), 'the score changed before the verdict'
            if r == 0:
                H.screenshot('correct.png', f)
        else:
            seen = None
        played.append((seq, demo, seen))

    won_at, f = s.wait_text(*H.WON, 3)
    assert won_at, 'no congratulation after the twentieth colour'
    # The congratulation is alone on a black screen.
    assert H.black_except(f, [H.text_box(*H.WON)]) == 0, 'the winning screen is not black around the text'
    H.screenshot('won.png', f)
    assert s.wait_exit(5) == 0
    won_for = s.ended_at - won_at
    assert 0.95 <= won_for <= 1.5, 'the game ended %.0f ms after the congratulation' % (won_for * 1000)

    rec = s.finish_recording()
    dry = ['%.1f' % t for t in s.card_dry(entered)]
    assert not dry, 'the sound broke up: the card ran dry at %s s' % ', '.join(dry)
    lines, failed = [], []
    for r, (seq, demo, _) in enumerate(played):
        duration = 1.0 - 0.025 * r
        try:
            gaps = H.check_demonstration_sound(rec, tones, demo, seq, duration, tol=TOL)
        except AssertionError as e:
            failed.append('round %d: %s' % (r + 1, e))
            continue
        lines.append('round %2d (%2d colours, expected %4.0f ms): onset intervals mean %.1f ms, min %.1f, max %.1f' % (
            r + 1, len(seq), duration * 1000, 1000 * sum(gaps) / len(gaps), 1000 * min(gaps), 1000 * max(gaps)))
    assert not failed, '\n'.join(failed)
    # "That's correct!" stays up for a second before the next demonstration.
    for r in range(ROUNDS - 1):
        shown = played[r + 1][1].lit_at - played[r][2]
        assert 0.95 <= shown <= 1.3, 'round %d: next demonstration %.0f ms after the verdict' % (r + 1, shown * 1000)
    # Every press of the last round was cut at 500 ms.
    presses = rec.segments(tones, played[-1][1].prompt_at, won_at + 0.3)
    assert [c for c, _, _, _ in presses] == played[-1][0]
    for c, _, _, l in presses:
        assert abs(l - 0.5) <= TOL, 'a press of %s sounded %.0f ms' % (H.NAMES[c], l * 1000)
    lines.append('last round presses: %s ms' % ', '.join('%.0f' % (l * 1000) for _, _, _, l in presses))
    lines.append('won screen up %.0f ms before exit' % (won_for * 1000))
    for line in lines:
        H.measured('robot', line)
