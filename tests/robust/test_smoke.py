"""The real binary, start to end, in the few ways a session can go: a round
cleared, a restart, Escape; a loss. Run on the sanitizer build, these are
where a memory error, a leak at exit or undefined behaviour would show."""
import realgame as G
from realgame import H


def test_a_round_a_restart_and_escape():
    board = G.Board()
    with H.Session() as s:
        G.play_first_round(s, board)
        G.press_key(s, 'r', H.HOLD)
        G.wait_instructions(s, board)
        G.press_key(s, 'Return', H.HOLD)
        G.watch(s, board, 3)
        G.press_key(s, 'Escape', H.HOLD)
        G.clean_exit(s, 10)
        assert G.game_lines(s) == []


def test_a_loss_ends_the_game():
    board = G.Board()
    with H.Session() as s:
        G.wait_instructions(s, board)
        G.press_key(s, 'Return', H.HOLD)
        seq, _, _ = G.watch(s, board, 3)
        G.enter(s, board, [c % 4 + 1 for c in seq])
        G.clean_exit(s, 10)
        assert G.game_lines(s) == []
