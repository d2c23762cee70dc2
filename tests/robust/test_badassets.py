"""Damaged asset files against the real binary: each is named once on
standard error with what is wrong, in one message with the folder and what to do, the game plays on without it (a round
where the screen allows reading it) and quits with status 0. (Every file and every kind of damage is tried
in-process by Robust.EachDamagedAssetIsNamedOnceAndTheGamePlaysOnWithoutIt.)"""
import os
import shutil
import struct
import time

import pytest

import realgame as G
from realgame import H


def cut_half(b):
    return b[:len(b) // 2]


def huge_sizes(b):
    # 16000x16000 in the header of a 4 kB file: the library would allocate
    # 1.7 GB and fill it for seconds before the first pass could end.
    b = bytearray(b)
    struct.pack_into('<HH', b, 8, 15999, 15999)
    struct.pack_into('<H', b, 66, 16000)
    return bytes(b)


def png(b):
    return bytes.fromhex('89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a73000000124944415478da'
                         '63f8cf0004ff41e8ffffff001fee05fb97ae1c510000000049454e44ae426082')


def lying_length(b):
    b = bytearray(b)
    struct.pack_into('<I', b, 40, 2 * len(b))
    return bytes(b)


def eight_bit(b):
    # The same tone as 8-bit unsigned samples, which the library plays as well.
    pcm = struct.unpack('<%dh' % ((len(b) - 44) // 2), b[44:])
    data = bytes((s >> 8) + 128 for s in pcm)
    head = bytearray(b[:44])
    rate = struct.unpack_from('<I', b, 24)[0]
    struct.pack_into('<IHHIIHH', head, 16, 16, 1, 1, rate, rate, 1, 8)
    struct.pack_into('<I', head, 40, len(data))
    struct.pack_into('<I', head, 4, 36 + len(data))
    return bytes(head) + data


HINT = ('fourtones: start it in the folder that holds images/ and sounds/: ./scripts/play from a source tree, '
        'the command fourtones where it is installed; rebuilding or reinstalling puts good copies there')

# A button without its unlit image keeps its lit one on the screen once shown
# (nothing is drawn over it), so with those the sequence can't be read off
# the screen: there the game is only seen to start and take Enter.
CASES = [
    ('images/instructions.pcx', cut_half, 'it is cut off, or its header gives a bigger picture than the file holds', True),
    ('images/red.pcx', huge_sizes, 'it is cut off, or its header gives a bigger picture than the file holds', False),
    ('images/green.pcx', png, 'it is not a PCX image', False),
    ('sounds/one.wav', lying_length, 'it is cut off, or its header gives more sound than the file holds', True),
    ('sounds/four.wav', eight_bit, None, True),
]


@pytest.mark.parametrize('name,damage,problem,whole', CASES, ids=[c[0] + ':' + c[1].__name__ for c in CASES])
def test_a_damaged_file_is_named_and_the_game_plays_on(tmp_path, name, damage, problem, whole):
    folder = os.path.realpath(str(tmp_path))
    for asset in G.ASSETS:
        os.makedirs(os.path.join(folder, os.path.dirname(asset)), exist_ok=True)
        shutil.copy(os.path.join(H.paths().run_dir, asset), os.path.join(folder, asset))
    path = os.path.join(folder, name)
    with open(path, 'rb') as f:
        good = f.read()
    with open(path, 'wb') as f:
        f.write(damage(good))

    board = G.Board(H.paths().run_dir)
    with H.Session(cwd=folder) as s:
        started = time.monotonic()
        if problem:
            said = H.wait_until(lambda: len(G.game_lines(s)) >= 2 and s.stderr().splitlines(), 10)
            assert said, 'nothing said about %s; standard error:\n%s' % (name, s.stderr())
            # The folder once, the file with what is wrong, what to do.
            assert said == ["fourtones: can't use these of the game's files in %s, and goes on without them:" % folder,
                            '  %s: %s' % (name, problem), HINT], s.stderr()
        bad_instructions = name == 'images/instructions.pcx'
        if bad_instructions:
            time.sleep(1.0)
            assert not board.shows_instructions(s.grab())
        else:
            G.wait_instructions(s, board)
        # The first pass loads everything: it must not hold up the game.
        assert time.monotonic() - started < 8
        if whole:
            G.play_first_round(s, board, instructions=not bad_instructions)
        else:
            G.press_key(s, 'Return', H.HOLD)
            assert s.wait_frame(lambda f: board.lit_codes(f), 5)[0], 'no demonstration after Enter'
            time.sleep(3.2)  # keys are read once the demonstration is over
        if name == 'sounds/four.wav':
            pressed = H.DesktopPlayer(s, board).enter_colour(4).pressed_at
        G.press_key(s, 'Escape', H.HOLD)
        G.clean_exit(s, 10)
        assert len(G.game_lines(s)) == (2 if problem else 0), s.stderr()
        if name == 'sounds/four.wav':
            heard = s.finish_recording().segments(H.Tones(H.paths().run_dir), pressed - 0.1, pressed + 1.0)
            assert [c for c, _, _, _ in heard] == [4], 'the 8-bit tone was not heard: %s' % heard
