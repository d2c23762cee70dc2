"""Playing the real game binary for the robustness tests: start it, read its
demonstrations off the screen and repeat them, with nothing but its own image
files to compare with. The X server, the input, the sound capture and the
process come from the harness (harness/)."""
import time

import numpy as np

import harness as H

ASSETS = H.ASSETS

# What the sanitizers print when they find something.
SANITIZER_REPORTS = ('ERROR: AddressSanitizer', 'ERROR: LeakSanitizer', 'runtime error:', 'SUMMARY: ')


def read_pcx(path):
    """RGB array of a run-length PCX file, 256-colour or 24-bit, decoded as the library decodes it."""
    data = open(path, 'rb').read()
    w = data[8] + 256 * data[9] - (data[4] + 256 * data[5]) + 1
    h = data[10] + 256 * data[11] - (data[6] + 256 * data[7]) + 1
    planes, perplane = data[65], data[66] + 256 * data[67]
    assert planes in (1, 3), '%s is neither a 256-colour nor a 24-bit PCX' % path
    out = np.zeros((h, perplane * planes), dtype=np.uint8)
    pos = 128
    for y in range(h):
        x = 0
        while x < perplane * planes:
            c = data[pos]
            pos += 1
            n = 1
            if c >= 0xC0:
                n, c = c & 0x3F, data[pos]
                pos += 1
            n = min(n, perplane * planes - x)
            out[y, x:x + n] = c
            x += n
    if planes == 1:
        # The palette follows the picture; the library shows each stored level as it is.
        assert data[-769] == 12, '%s has no 256-colour palette' % path
        palette = np.frombuffer(data[-768:], dtype=np.uint8).reshape(256, 3)
        return palette[out[:, :w]]
    return np.stack([out[:, p * perplane:p * perplane + w] for p in range(3)], axis=2)


def Board(run_dir=None):
    """The harness's Board, from the image files alone (no library to load them)."""
    return H.Board(run_dir, load=read_pcx)


def clean_exit(s, timeout):
    """Waits for the game to end; asserts status 0 and no sanitizer report."""
    rc = s.wait_exit(timeout)
    err = s.stderr()
    for word in SANITIZER_REPORTS:
        assert word not in err, 'a sanitizer report:\n' + err[-4000:]
    assert rc == 0, 'exit status %s; standard error ends:\n%s' % (rc, err[-4000:])
    return err


def game_lines(s):
    """The lines the game itself wrote to standard error."""
    return [l for l in s.stderr().splitlines() if l.startswith('fourtones:')]


def wait_instructions(s, board, timeout=15):
    return H.DesktopPlayer(s, board).wait_instructions(timeout)


def watch(s, board, length, timeout=15, quiet=0.5):
    """Follows a demonstration from its first lit button until no button has
    been lit for `quiet` seconds; returns harness.decode's (sequence, seconds
    per colour, runs)."""
    t, _ = s.wait_frame(lambda f: board.lit_codes(f), timeout)
    assert t, 'no button lit within %d s' % timeout
    samples, last_lit = [], time.monotonic()
    while time.monotonic() - last_lit < quiet:
        assert time.monotonic() - t < 25 * length, 'a button stays lit'
        f = s.grab()
        now = time.monotonic()
        lit = board.lit_codes(f)
        samples.append((now, lit))
        if lit:
            last_lit = now
        assert s.alive(), 'the game ended during a demonstration'
        time.sleep(0.002)
    return H.decode(samples, length)


def enter(s, board, colours):
    """Presses the colours one after another, each seen lit before the next."""
    for i, c in enumerate(colours):
        H.DesktopPlayer(s, board).enter_colour(c, last=(i == len(colours) - 1))


def press_key(s, name, hold):
    """Holds a key (the pointer first parked in the window, where focus is)."""
    s.move(*H.PARK)
    s.key(name, hold)


def score_box(frame):
    """The pixels of the score line, drawn at the start of every pass after
    the instruction image."""
    return frame[450:458, 15:111].copy()


def play_first_round(s, board, timeout=15, instructions=True):
    """The instruction image (unless it can't show), Enter, the three colours
    watched and repeated, and the four of the next round seen; returns the
    first round's sequence."""
    if instructions:
        wait_instructions(s, board, timeout)
    press_key(s, 'Return', H.HOLD)
    seq, _, _ = watch(s, board, 3, timeout)
    before = score_box(s.grab())
    enter(s, board, seq)
    # The next pass draws the new score before it demonstrates.
    t, _ = s.wait_frame(lambda f: not np.array_equal(score_box(f), before), timeout)
    assert t, 'the score did not change after the round was repeated'
    nxt, _, _ = watch(s, board, 4, timeout)
    assert nxt[:3] == seq, 'the next round does not go on with the same colours'
    return seq
