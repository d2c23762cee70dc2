"""A whole scripted session of the real binary under valgrind memcheck, on
its own X server with real X input: start, Enter, a round repeated, R,
Escape. No invalid access, no use of uninitialised memory, and no leak but
those tests/valgrind.supp gives to the libraries."""
import os
import re

import realgame as G
from realgame import H

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'valgrind.supp')

# Everything runs some twenty times slower: keys and buttons are held longer
# so that a pass of the game's loop always falls inside them.
H.HOLD = 0.3


def test_a_session_under_memcheck(tmp_path):
    log = tmp_path / 'memcheck.log'
    prefix = ['valgrind', '--tool=memcheck', '--error-exitcode=99', '--track-origins=yes',
              '--leak-check=full', '--show-leak-kinds=definite,indirect,possible',
              '--errors-for-leak-kinds=definite,indirect,possible', '--num-callers=40',
              '--suppressions=' + os.path.abspath(SUPPRESSIONS), '--gen-suppressions=all',
              '--log-file=%s' % log]
    board = G.Board()
    with H.Session(prefix=prefix) as s:
        seq = G.play_first_round(s, board, timeout=60)
        G.press_key(s, 'r', H.HOLD)
        G.wait_instructions(s, board, 30)
        G.press_key(s, 'Escape', H.HOLD)
        rc = s.wait_exit(120)
    text = log.read_text()
    summary = re.findall(r'ERROR SUMMARY: (\d+) errors', text)
    assert summary, 'valgrind wrote no summary:\n' + text[-3000:]
    assert rc == 0 and summary[-1] == '0', 'exit status %s, valgrind found:\n%s' % (rc, text[-6000:])
    assert len(seq) == 3
