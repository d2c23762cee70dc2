"""Play, written once and run on the desktop game and on the page: a round
watched and cleared, the next one longer and quicker, and a wrong colour's
verdict ending the game."""
import pytest

import harness as H

BOTH = pytest.mark.parametrize('player', ['desktop', 'page'], indirect=True)


@BOTH
def test_a_round_cleared_then_a_wrong_colour_loses(player):
    player.start()
    first = player.play_round(3, score=0)
    assert abs(first.per - 1.0) < 0.05, 'each colour was lit %.0f ms, not 1000' % (first.per * 1000)
    assert player.status(first.prompt_frame) == H.TEXTS['prompt'] and player.score(first.prompt_frame) == 0
    t, f = player.wait_status(H.TEXTS['correct'], 5)
    assert t is not None, 'no "That\'s correct!" after a right repetition (shows %r)' % player.status(f)
    assert player.score(f) == 0, 'the score changed before the verdict'

    # The next round goes on with the same colours, one more, a little quicker.
    second = player.watch_demonstration(4, score=1)
    assert second.colours[:3] == first.colours
    assert abs(second.per - 0.975) < 0.05, 'each colour was lit %.0f ms, not 975' % (second.per * 1000)
    assert player.score(second.prompt_frame) == 1

    # Nothing is judged before there are as many entries as colours.
    entries = [second.colours[0] % 4 + 1] + second.colours[1:]
    for c in entries[:-1]:
        entry = player.enter_colour(c)
        assert player.board.lit_codes(entry.frame) == [c], 'a press on %s lit %s' % (
            H.NAMES[c], [H.NAMES[x] for x in player.board.lit_codes(entry.frame)])
        assert player.status() == H.TEXTS['prompt'], 'judged after %d entries' % (entries.index(c) + 1)
    player.enter_colour(entries[-1], last=True)
    t, f = player.wait_status(H.TEXTS['wrong'], 5)
    assert t is not None, 'no "Oops!! That\'s wrong!" after a wrong colour (shows %r)' % player.status(f)
    assert H.text_at(f, *H.GAMEOVER), 'no "GAME OVER" under the verdict'
    H.screenshot('play-%s-lost.png' % player.name, f)
    assert H.wait_until(lambda: not player.alive(), 10, 0.1), 'the game did not end after the loss'
