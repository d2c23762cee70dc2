"""The game on a desktop: framed and focused by a window manager (Openbox),
closed from it, and heard through a PulseAudio server of its own."""
import os
import signal
import subprocess
import threading
import time

import numpy as np
import Xlib.error
from Xlib import X, Xatom, Xutil
from Xlib import display as xdisplay
from Xlib.ext import xtest

import harness as H

OUTSIDE = (1000, 750)   # a root position off the game's window and frame


# --------------------------------------------------------------------------
# Desktop parts, each owned by the test that starts it
# --------------------------------------------------------------------------

def start_openbox(s):
    """Starts Openbox on the session's X server, before the game."""
    if s.xd is None:
        s.xd = xdisplay.Display(s.xvfb.display)
        s.root = s.xd.screen().root
    return H.start_openbox(s.xd, s.environment())


def game_window(s, timeout=10):
    """The managed window titled "Four Tones", once the window manager lists it."""
    clients = s.xd.intern_atom('_NET_CLIENT_LIST')

    def find():
        prop = s.root.get_full_property(clients, Xatom.WINDOW)
        for wid in (prop.value if prop else []):
            w = s.xd.create_resource_object('window', wid)
            try:
                if w.get_wm_name() == 'Four Tones':
                    return w
            except Xlib.error.XError:
                pass    # a window that went while the list was read
        return None
    w = H.wait_until(find, timeout, 0.05)
    assert w, 'no window titled "Four Tones" was managed'
    return w


def active_window(s):
    prop = s.root.get_full_property(s.xd.intern_atom('_NET_ACTIVE_WINDOW'), Xatom.WINDOW)
    return prop.value[0] if prop else None


def wmctrl_close(s):
    """Asks the window manager to close the game's window, as its close button does."""
    env = dict(s.environment(), DISPLAY=s.xvfb.display)
    subprocess.run(['wmctrl', '-c', 'Four Tones'], env=env, check=True, timeout=10)
    return time.monotonic()


def framed_game(session):
    """A game started under Openbox, its window found and its position known."""
    s = session(start=False)
    wm = start_openbox(s)
    s.start()
    w = game_window(s)
    corner = s.root.translate_coords(w, 0, 0)
    s.origin = (corner.x, corner.y)
    return s, wm, w


def pixmap_image(s, pixmap):
    """The pixels of an X pixmap: (h, w, 3) RGB at the screen's depth, (h, w) bool for a bitmap."""
    g = pixmap.get_geometry()
    img = pixmap.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff)
    data = np.frombuffer(img.data, dtype=np.uint8)
    if g.depth == 1:
        info = s.xd.display.info
        stride = (g.width + info.bitmap_format_scanline_pad - 1) // info.bitmap_format_scanline_pad \
            * info.bitmap_format_scanline_pad // 8
        order = 'little' if info.bitmap_format_bit_order == X.LSBFirst else 'big'
        bits = np.unpackbits(data[:stride * g.height].reshape(g.height, stride), axis=1, bitorder=order)
        return bits[:, :g.width].astype(bool)
    assert g.depth in (24, 32), 'icon pixmap of depth %d' % g.depth
    return data[:g.width * g.height * 4].reshape(g.height, g.width, 4)[:, :, 2::-1]


class PulseServer:
    """A PulseAudio daemon of the test's own with a null sink, recorded from its monitor.

    The null sink hands its monitor nothing while no stream plays into it, so
    a stream of silence keeps it running from the start: then the recording's
    sample positions are times.
    """

    FORMAT = ['--raw', '--format=s16le', '--rate=44100', '--channels=1']

    def __init__(self, s):
        self.procs = []
        self.runtime = os.path.join(s.tmp.name, 'pulse-runtime')
        os.makedirs(self.runtime, mode=0o700)
        self.env = dict(s.environment(), XDG_RUNTIME_DIR=self.runtime)
        self.env.pop('DISPLAY', None)
        self.server = self._start(
            ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit',
             '-L', 'module-null-sink sink_name=fourtones rate=44100 channels=1',
             '-L', 'module-native-protocol-unix'],
            stderr=open(os.path.join(s.tmp.name, 'pulse.log'), 'wb'))
        up = H.wait_until(lambda: subprocess.run(['pactl', 'info'], env=self.env, capture_output=True)
                          .returncode == 0, 10, 0.1)
        if not up:
            self.stop()
            raise AssertionError('PulseAudio did not start')
        self._start(['pacat', '-d', 'fourtones'] + self.FORMAT + ['/dev/zero'])
        self.recorder = self._start(['parec', '-d', 'fourtones.monitor', '--latency-msec=10'] + self.FORMAT,
                                    stdout=subprocess.PIPE)
        self.chunks = []
        threading.Thread(target=self._read, daemon=True).start()
        # The recording takes a second or so to flow.
        if not H.wait_until(lambda: len(self.samples()[0]) > 4410, 10, 0.05):
            self.stop()
            raise AssertionError('nothing could be recorded from the null sink')
        # The game's ALSA default goes to this server.
        with open(os.path.join(s.home, '.asoundrc'), 'w') as f:
            f.write('pcm.!default pulse\nctl.!default pulse\n')
        s.extra_env['XDG_RUNTIME_DIR'] = self.runtime

    def _start(self, argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
        p = subprocess.Popen(H.OWNED + argv, env=self.env, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                             start_new_session=True)
        self.procs.append(p)
        return p

    def _read(self):
        while True:
            b = os.read(self.recorder.stdout.fileno(), 65536)
            if not b:
                return
            self.chunks.append(b)

    def samples(self):
        data = b''.join(self.chunks)
        return np.frombuffer(data[:len(data) // 2 * 2], dtype='<i2').astype(np.float64), 44100

    def kill_server(self):
        os.killpg(self.server.pid, signal.SIGKILL)

    def stop(self):
        for p in reversed(self.procs):
            H.kill_group(p)


def onsets(x, rate, frame=0.005):
    """Start times (s) of the tones in a recording, each with its first 300 ms."""
    n = int(rate * frame)
    env = np.sqrt((x[:len(x) // n * n].reshape(-1, n) ** 2).mean(axis=1))
    loud = env > max(env.max() * 0.1, 50)
    # A tone starts where the recording turns loud after 100 ms of quiet.
    starts = [i for i in range(len(loud)) if loud[i] and not loud[max(0, i - 20):i].any()]
    return [(i * frame, x[i * n:i * n + int(0.3 * rate)]) for i in starts]


# --------------------------------------------------------------------------
# Tests
# --------------------------------------------------------------------------

def test_under_openbox_framed_focused_played_and_closed(session, board):
    s, wm, w = framed_game(session)
    try:
        frame = H.frame_of(s.root, w)
        fg, wg = frame.get_geometry(), w.get_geometry()
        assert frame != w and fg.width >= wg.width and fg.height > wg.height, 'the window has no frame'
        assert (wg.width, wg.height) == (640, 480)
        assert active_window(s) in (w.id, frame.id), 'the game is not focused'
        p = H.DesktopPlayer(s, board)
        p.wait_instructions()
        H.screenshot('openbox-instructions.png', s.grab())

        # Keys reach it with the pointer off its window.
        xtest.fake_input(s.xd, X.MotionNotify, x=OUTSIDE[0], y=OUTSIDE[1])
        s.xd.sync()
        p.key('Return')
        p.watch_demonstration(3)
        p.enter_colour(1, last=True)
        H.screenshot('openbox-press.png', s.grab())

        closed = wmctrl_close(s)
        assert s.wait_exit(5) == 0
        H.measured('desktop', 'openbox: frame %dx%d, closed by wmctrl in %.0f ms' % (
            fg.width, fg.height, (s.ended_at - closed) * 1000))
        assert s.stderr() == '', s.stderr()
    finally:
        H.kill_group(wm)


def test_the_window_carries_the_games_class_and_icon(session, board):
    s, wm, w = framed_game(session)
    try:
        # Desktops group the window under the menu entry whose StartupWMClass this is.
        assert w.get_wm_class() == ('fourtones', 'Fourtones')
        hints = w.get_wm_hints()
        assert hints and hints.flags & Xutil.IconPixmapHint and hints.flags & Xutil.IconMaskHint, \
            'the window names no icon'
        rgb = pixmap_image(s, hints.icon_pixmap)
        opaque = pixmap_image(s, hints.icon_mask)
        assert rgb.shape[:2] == opaque.shape
        problem = H.icon_mismatch(rgb, opaque.astype(np.uint8) * 255)
        assert problem is None, 'the window icon is not the game\'s: ' + problem
        H.screenshot('openbox-icon.png', np.where(opaque[:, :, None], rgb, 255).astype(np.uint8))
        # The framed window, with the icon Openbox draws in its title bar.
        H.DesktopPlayer(s, board).wait_instructions()
        fg = H.frame_of(s.root, w).get_geometry()
        H.screenshot('openbox-framed.png', s.grab(fg.x - s.origin[0], fg.y - s.origin[1], fg.width, fg.height))
        H.measured('desktop', 'window icon %dx%d, class %s' % (rgb.shape[1], rgb.shape[0], w.get_wm_class()))
    finally:
        H.kill_group(wm)


def test_closing_during_a_demonstration_ends_the_game_within_a_second(session, board):
    s, wm, w = framed_game(session)
    try:
        H.DesktopPlayer(s, board).start()
        seen, _ = s.wait_frame(lambda f: board.lit_codes(f), 5)
        assert seen, 'the demonstration did not start'
        # Three colours of a second each are still to come; a closed window
        # must not wait for them.
        closed = wmctrl_close(s)
        assert s.wait_exit(5) == 0
        took = s.ended_at - closed
        H.measured('desktop', 'closed during a demonstration: ended %.0f ms later' % (took * 1000))
        assert took <= 1.0, 'the game ended %.0f ms after the close request' % (took * 1000)
    finally:
        H.kill_group(wm)


def cpu_over(pid, seconds):
    """The share of a core the process used over the next `seconds`."""
    a, t = H.cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (H.cpu_seconds(pid) - a) / (time.monotonic() - t)


def test_through_pulseaudio_and_on_when_the_server_dies(session, board, tones):
    s = session(sound='system', start=False)
    pulse = PulseServer(s)
    try:
        s.start()
        p = H.DesktopPlayer(s, board)
        p.start()
        seq = p.watch_demonstration(3).colours
        time.sleep(0.5)
        x, rate = pulse.samples()
        heard = onsets(x, rate)
        assert len(heard) == 3, 'heard %d tones through PulseAudio' % len(heard)
        gaps = np.diff([t for t, _ in heard])
        assert all(abs(g - 1.0) <= 0.03 for g in gaps), 'tones %s ms apart' % (gaps * 1000).round()
        for (t, part), code in zip(heard, seq):
            f = H.dominant_frequency(part, rate)
            nearest = min(tones.freq, key=lambda c: abs(tones.freq[c] - f))
            assert nearest == code, 'heard %s while %s was lit' % (H.NAMES[nearest], H.NAMES[code])
        assert s.stderr() == '', s.stderr()
        # The player's turn with the server there, for what a turn costs.
        assert s.wait_text(*H.PROMPT, 6)[0], 'no turn prompt'
        served = cpu_over(s.proc.pid, 2)

        # The server dies during the next game's demonstration: the game plays on.
        s.key('r')
        p.wait_instructions()
        s.key('Return')
        seen, _ = s.wait_frame(lambda f: board.lit_codes(f), 5)
        assert seen, 'the second demonstration did not start'
        pulse.kill_server()
        assert s.wait_text(*H.PROMPT, 6)[0], 'no turn prompt after the sound server died'
        assert s.alive()
        # Without its server the sound waits between tries: the turn costs
        # what it did with the server there, not a core spent retrying.
        gone = cpu_over(s.proc.pid, 2)
        assert gone <= 2 * served, 'the turn took %.1f%% of a core without the server, %.1f%% with it' % (
            100 * gone, 100 * served)
        s.key('Escape')
        assert s.wait_exit(5) == 0
        H.measured('desktop', 'pulseaudio: onsets %s ms apart; the turn %.1f%% of a core with the server, '
                   '%.1f%% without' % (', '.join('%.0f' % (g * 1000) for g in gaps), 100 * served, 100 * gone))
    finally:
        pulse.stop()
