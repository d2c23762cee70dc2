"""The desktop benchmark's sessions: the game or the baseline on a display of
its own whose root is white, and the time from exec to a first picture."""
import os
import time

import numpy as np

import harness as H
import probe as probe_notes
from report import BenchError


def new_session(binary, run_dir, prefix=(), probe=None, log=None):
    """A harness session, not yet started, on a display whose root is white, so
    that a black window can be told from the root; with `probe`, the program
    notes its tone calls in `log`."""
    env = probe_notes.environment(probe, log) if probe else {}
    s = H.Session(binary=binary, cwd=run_dir, prefix=prefix, env=env, start=False)
    try:
        s.connect()
        s.root.change_attributes(background_pixel=s.xd.screen().white_pixel)
        s.root.clear_area(0, 0, 0, 0)
        s.xd.sync()
        s.move(*H.PARK)
    except BaseException:
        s.close()
        raise
    return s


class Picture:
    """A picture the window should show, checked quickly on a few rows first."""

    def __init__(self, rgb, rows):
        self.rgb = rgb.astype(np.int16)
        self.rows = rows
        self.row_pixels = self.rgb[rows]

    def rows_match(self, s):
        got = np.stack([s.grab(0, r, H.WIDTH, 1)[0] for r in self.rows]).astype(np.int16)
        return (np.abs(got - self.row_pixels) <= 24).all(axis=2).mean() > 0.98

    def whole_match(self, s):
        return H.image_match(s.grab(), self.rgb) > 0.98


def picture_rows(rgb):
    """One row from each third of the picture, the one with most non-black pixels."""
    busy = (rgb.max(axis=2) > 40).sum(axis=1)
    thirds = np.array_split(np.arange(rgb.shape[0]), 3)
    return [int(t[np.argmax(busy[t])]) for t in thirds]


def start_and_time(s, picture, timeout=20):
    """Starts the program; returns (ms to the window, ms to `picture`) from exec."""
    s.start()
    t0, window_at = s.started_at, None
    deadline = t0 + timeout
    while True:
        ta = time.monotonic()
        top = s.grab(0, 0, H.WIDTH, 1)
        if window_at is None and (top < 250).any(axis=1).mean() > 0.99:
            window_at = ta
        if picture.rows_match(s) and picture.whole_match(s):
            if window_at is None:
                window_at = ta
            return 1000 * (window_at - t0), 1000 * (ta - t0)
        if ta > deadline or not s.alive():
            raise BenchError('%s showed no first picture within %d s (alive: %s)\n%s'
                             % (os.path.basename(s.binary), timeout, s.alive(), s.stderr()[-800:]))
