"""Black-box harness for Four Tones: runs the built game in a private X server,
records every sound it plays, drives it with real X input and reads its screen.

Everything a test needs comes from here:

* ``Session``   one game process on its own Xvfb display with its own HOME
                (ALSA config that records to a file, .allegrorc), optional
                command prefix (valgrind, ...), alternative binary, extra env.
* input         ``Session.key``, ``keys``, ``click``, ``move`` (XTest events,
                held long enough for a game that reads levels once a pass).
* screen        ``Session.grab`` (numpy RGB array), ``text_at``/``wait_text``
                (pixel comparison with the library font's own rendering),
                ``Board`` (which buttons are lit), ``save_png``.
* sound         ``Recording`` (timestamped capture) and ``Tones`` (tone
                identification by the dominant frequency of sounds/*.wav).
* playing       ``start_game``, ``watch_demonstration`` + ``decode`` (read a
                demonstration off the screen), ``enter_colour``, ``play_round``,
                ``check_demonstration_sound`` (tones and pace in the recording).

Paths come from the environment ctest sets: FOURTONES_BIN, FOURTONES_RUN_DIR,
BB_RENDER (the font/image helper), BB_SCREENSHOTS (where PNGs go),
BB_MEASUREMENTS (where measured timings are noted).

Timing facts the helpers rely on (measured): the screen shows a change within
about 10 ms, except the first frame after a full clear (up to ~70 ms late); the
recording hears a tone about 55 ms after it starts, with onsets within ~10 ms.
"""
import os
import re
import signal
import struct
import subprocess
import tempfile
import time
import wave
import zlib

import numpy as np
from Xlib import X, XK
from Xlib import display as xdisplay
from Xlib.ext import xtest

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get('FOURTONES_BIN', '')
RUN_DIR = os.environ.get('FOURTONES_RUN_DIR', '')
RENDER = os.environ.get('BB_RENDER', '')
SHOTS = os.environ.get('BB_SCREENSHOTS', '')
MEASUREMENTS = os.environ.get('BB_MEASUREMENTS', '')
READER = os.path.join(HERE, 'bb_reader.py')
PYTHON = '/usr/bin/python3'

WIDTH, HEIGHT = 640, 480
HOLD = 0.1          # seconds a key or button is held: the game reads levels once a pass

# Where the game puts things on its 640x480 window.
CELL_W, CELL_H = 153, 82
CELLS = {1: (150, 145), 2: (303, 145), 3: (150, 227), 4: (303, 227)}   # top-left of each image
NAMES = {1: 'red', 2: 'green', 3: 'blue', 4: 'yellow'}
TONE_FILES = {1: 'one', 2: 'two', 3: 'three', 4: 'four'}
# A point well inside each click area, away from the seam row and the edges.
CENTRES = {1: (226, 186), 2: (393, 186), 3: (226, 268), 4: (393, 268)}
PARK = (620, 20)    # pointer rest position: inside the window, off every text and button
PARK_BOX = (PARK[0] - 2, PARK[1] - 2, 20, 24)   # where the pointer sprite shows when it rests there
PROMPT = ('Now its your turn!', 230, 100)
CORRECT = ("That's correct!", 240, 100)
WRONG = ("Oops!! That's wrong!", 240, 100)
GAMEOVER = ('GAME OVER', 270, 115)
WON = ('CONGRATULATIONS!! YOU WON!!', 250, 100)
RESTARTING = ('RESARTING THE GAME...', 250, 100)
# The one line on the standard error stream when no sound device opens.
NOSOUND = ("fourtones: no sound device could be opened; the game plays on silently "
           "(check that the desktop's sound works, e.g. with aplay)")


def score_text(n):
    """The score line's text and position for a score of n."""
    return ('Score: %d' % n, 15, 450)


# --------------------------------------------------------------------------
# Processes
# --------------------------------------------------------------------------

# Every process a test starts runs under this: the kernel ends it should the
# test itself die first (killed on a timeout, say), so no server outlives it.
OWNED = ['setpriv', '--pdeathsig', 'TERM', '--']


def kill_group(proc, grace=2.0):
    """Ends a process started with start_new_session and everything in its group."""
    if proc is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass


def group_alive(pgid):
    """True while any process of the group pgid is left."""
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


class Xvfb:
    """A private X server on the first free display (Xvfb -displayfd picks it)."""

    def __init__(self, screen='1024x768x24'):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            OWNED + ['Xvfb', '-displayfd', str(w), '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(w)
        buf = b''
        deadline = time.monotonic() + 20
        while not buf.endswith(b'\n'):
            if time.monotonic() > deadline:
                os.close(r)
                self.stop()
                raise RuntimeError('Xvfb did not report a display')
            chunk = os.read(r, 16)
            if not chunk:
                os.close(r)
                self.stop()
                raise RuntimeError('Xvfb exited before it was ready')
            buf += chunk
        os.close(r)
        self.display = ':' + buf.decode().strip()

    def stop(self):
        """Ends the server; safe to call twice."""
        kill_group(self.proc)
        self.proc = None


def start_openbox(xd, env=None):
    """Starts Openbox on the X server of xd (an Xlib display connection);
    returns its process, in a group of its own, once it manages windows."""
    env = dict(env or os.environ, DISPLAY=xd.get_display_name())
    root = xd.screen().root
    wm = subprocess.Popen(OWNED + ['openbox', '--sm-disable'], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    check = xd.intern_atom('_NET_SUPPORTING_WM_CHECK')
    if not wait_until(lambda: root.get_full_property(check, X.AnyPropertyType), 20, 0.05):
        kill_group(wm)
        raise AssertionError('Openbox did not start')
    # Openbox announces itself a little before it manages windows; a window
    # mapped in between stays unmapped.
    time.sleep(1.0)
    return wm


# --------------------------------------------------------------------------
# Images: PPM from the helper, PNG out
# --------------------------------------------------------------------------

def _parse_ppm(data):
    parts = data.split(maxsplit=4)
    assert parts[0] == b'P6', 'helper output is not a PPM image'
    w, h = int(parts[1]), int(parts[2])
    pix = parts[4] if len(parts) > 4 else b''
    return np.frombuffer(pix[:w * h * 3], dtype=np.uint8).reshape(h, w, 3)


_text_cache = {}
_image_cache = {}


def text_mask(text):
    """Boolean mask (h, w) of the default font's rendering of text; cached per string."""
    if text not in _text_cache:
        out = subprocess.run([RENDER, 'text', text], check=True, stdout=subprocess.PIPE).stdout
        _text_cache[text] = _parse_ppm(out)[:, :, 0] > 127
    return _text_cache[text]


def load_image(path):
    """RGB array of an image file as the library loads it at 32 bits per pixel."""
    path = os.path.abspath(path)
    if path not in _image_cache:
        out = subprocess.run([RENDER, 'image', path], check=True, stdout=subprocess.PIPE).stdout
        _image_cache[path] = _parse_ppm(out)
    return _image_cache[path]


def save_png(path, rgb):
    """Writes an RGB array as a PNG file (no imaging library needed)."""
    h, w, _ = rgb.shape
    raw = b''.join(b'\0' + rgb[y].tobytes() for y in range(h))

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))

    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


SVG_ICON = os.path.join(HERE, '..', '..', 'packaging', 'fourtones.svg')


def svg_rgba(width, height):
    """RGBA array of the game's desktop icon drawn at width x height."""
    png = subprocess.run(['rsvg-convert', '-w', str(width), '-h', str(height), SVG_ICON],
                         check=True, stdout=subprocess.PIPE).stdout
    raw = subprocess.run(['convert', 'png:-', '-depth', '8', 'rgba:-'], input=png,
                         check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype=np.uint8).reshape(height, width, 4)


def icon_mismatch(rgb, alpha, tol=2):
    """What keeps an icon (RGB and alpha arrays) from being the desktop icon
    drawn at its size, in words; None when it is. Edge pixels the SVG only
    partly covers may go either way."""
    h, w = alpha.shape
    ref = svg_rgba(w, h)
    solid, clear = ref[:, :, 3] == 255, ref[:, :, 3] == 0
    holes, blots = solid & (alpha != 255), clear & (alpha != 0)
    if holes.any() or blots.any():
        return '%d pixels are see-through where the icon is solid, %d not clear where it is clear' % (
            holes.sum(), blots.sum())
    off = np.abs(rgb.astype(int) - ref[:, :, :3].astype(int)).max(axis=2)
    if (off[solid] > tol).any():
        return '%d solid pixels differ by up to %d levels' % ((off[solid] > tol).sum(), off[solid].max())
    return None


def frame_of(root, w):
    """The top-level window that holds w (its frame, under a window manager)."""
    while True:
        parent = w.query_tree().parent
        if parent == root:
            return w
        w = parent


def net_wm_icons(xd, window):
    """The icons a window offers in _NET_WM_ICON: [(rgb, alpha)], largest first."""
    from Xlib import Xatom
    prop = window.get_full_property(xd.intern_atom('_NET_WM_ICON'), Xatom.CARDINAL)
    data = np.array(prop.value if prop else [], dtype=np.uint64).astype(np.uint32)
    icons = []
    while len(data) >= 2:
        w, h = int(data[0]), int(data[1])
        argb = data[2:2 + w * h].reshape(h, w)
        data = data[2 + w * h:]
        rgb = np.stack([(argb >> s) & 0xff for s in (16, 8, 0)], axis=2).astype(np.uint8)
        icons.append((rgb, (argb >> 24).astype(np.uint8)))
    return sorted(icons, key=lambda i: -i[1].size)


def screenshot(name, rgb):
    """Saves rgb as BB_SCREENSHOTS/name (nothing when no folder is configured)."""
    if SHOTS:
        save_png(os.path.join(SHOTS, name), rgb)


def measured(name, text):
    """Appends a line of measured values to BB_MEASUREMENTS/name.txt (and prints it)."""
    print('%s: %s' % (name, text))
    if MEASUREMENTS:
        os.makedirs(MEASUREMENTS, exist_ok=True)
        with open(os.path.join(MEASUREMENTS, name + '.txt'), 'a') as f:
            f.write(text + '\n')


def text_mismatch(frame, text, x, y):
    """Pixels in the text's box that differ from white-on-black rendering of text at (x, y)."""
    mask = text_mask(text)
    h, w = mask.shape
    box = frame[y:y + h, x:x + w].astype(np.int16)
    if box.shape[:2] != mask.shape:
        return mask.size
    white = (box > 200).all(axis=2)
    black = (box < 56).all(axis=2)
    return int(np.count_nonzero(mask & ~white) + np.count_nonzero(~mask & ~black))


def text_at(frame, text, x, y, tolerance=0):
    """True when frame shows text at (x, y) in the library font, white on opaque black."""
    return text_mismatch(frame, text, x, y) <= tolerance


def black_except(frame, boxes):
    """Count of non-black pixels of frame outside the given (x, y, w, h) boxes."""
    keep = np.ones(frame.shape[:2], dtype=bool)
    for x, y, w, h in boxes:
        keep[y:y + h, x:x + w] = False
    return int(np.count_nonzero((frame > 8).any(axis=2) & keep))


def outside(box):
    """A (480, 640) mask that is False inside box (x, y, w, h)."""
    keep = np.ones((HEIGHT, WIDTH), dtype=bool)
    x, y, w, h = box
    keep[y:y + h, x:x + w] = False
    return keep


def text_box(text, x, y):
    """The (x, y, w, h) box that text occupies at (x, y)."""
    h, w = text_mask(text).shape
    return (x, y, w, h)


def image_match(frame, image, x=0, y=0, tol=24):
    """Fraction of image's pixels that frame shows (within tol per channel) at (x, y)."""
    h, w, _ = image.shape
    box = frame[y:y + h, x:x + w].astype(np.int16)
    if box.shape != image.shape:
        return 0.0
    return float(np.count_nonzero((np.abs(box - image) <= tol).all(axis=2))) / (w * h)


class Board:
    """The four buttons' normal and lit images, to tell which are lit on the screen."""

    def __init__(self, run_dir=None):
        run_dir = run_dir or RUN_DIR
        self.normal, self.lit = {}, {}
        for code, name in NAMES.items():
            self.normal[code] = load_image(os.path.join(run_dir, 'images', name + '.pcx')).astype(np.int16)
            self.lit[code] = load_image(os.path.join(run_dir, 'images', name + 'h.pcx')).astype(np.int16)
        self.instructions = load_image(os.path.join(run_dir, 'images', 'instructions.pcx'))

    def cell_state(self, frame, code):
        """'lit', 'normal' or None (neither) for one button in a full-window frame."""
        x, y = CELLS[code]
        box = frame[y:y + CELL_H, x:x + CELL_W].astype(np.int16)
        dl = np.abs(box - self.lit[code]).mean()
        dn = np.abs(box - self.normal[code]).mean()
        best, d = ('lit', dl) if dl < dn else ('normal', dn)
        # The pointer sprite may cover a little of a cell; anything else is not this image.
        return best if d < 6 else None

    def lit_codes(self, frame):
        """Sorted list of the colour codes whose lit image the frame shows."""
        return [c for c in NAMES if self.cell_state(frame, c) == 'lit']

    def shows_board(self, frame):
        """True when all four buttons are drawn (lit or not)."""
        return all(self.cell_state(frame, c) is not None for c in NAMES)


# --------------------------------------------------------------------------
# Sound
# --------------------------------------------------------------------------

def _dominant_frequency(samples, rate):
    x = samples - samples.mean()
    spec = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    k = int(np.argmax(spec[1:])) + 1
    if 1 <= k < len(spec) - 1:      # parabolic refinement of the peak
        a, b, c = np.log(spec[k - 1:k + 2] + 1e-12)
        k = k + 0.5 * (a - c) / (a - 2 * b + c)
    return k * rate / len(x)


def read_wav(path):
    """(mono float samples, rate) of a PCM WAV file."""
    with wave.open(path) as w:
        n, ch, width, rate = w.getnframes(), w.getnchannels(), w.getsampwidth(), w.getframerate()
        raw = w.readframes(n)
    if width == 1:
        a = np.frombuffer(raw, dtype=np.uint8).astype(np.float64) - 128.0
    else:
        a = np.frombuffer(raw, dtype='<i2').astype(np.float64)
    return a.reshape(-1, ch).mean(axis=1), rate


class Tones:
    """The four tones' dominant frequencies, learned from the game's own sounds/*.wav."""

    def __init__(self, run_dir=None):
        run_dir = run_dir or RUN_DIR
        self.freq = {}
        for code, name in TONE_FILES.items():
            x, rate = read_wav(os.path.join(run_dir, 'sounds', name + '.wav'))
            # Judge the steady middle of the tone, not its attack or release.
            mid = x[len(x) // 4: 3 * len(x) // 4] if len(x) > 400 else x
            self.freq[code] = _dominant_frequency(mid, rate)


class Recording:
    """What the game played, as ALSA's file plugin handed it to bb_reader.py.

    ``load()`` parses the capture; afterwards ``rate``, ``samples`` (mono float)
    and ``times`` (monotonic arrival time of each sample frame) are set.
    """

    def __init__(self, path):
        self.path = path
        self.rate = None
        self.samples = np.zeros(0)
        self.times = np.zeros(0)

    def load(self):
        """Parses every complete record written so far; returns self."""
        try:
            with open(self.path, 'rb') as f:
                data = f.read()
        except FileNotFoundError:
            data = b''
        stamps, chunks, pos = [], [], 0
        while pos + 12 <= len(data):
            t, n = struct.unpack_from('<dI', data, pos)
            if pos + 12 + n > len(data):
                break
            chunks.append(data[pos + 12:pos + 12 + n])
            stamps.append((t, n))
            pos += 12 + n
        stream = b''.join(chunks)
        if len(stream) < 44 or stream[:4] != b'RIFF':
            return self
        # Walk the RIFF chunks to 'fmt ' and 'data'.
        off, fmt, data_off = 12, None, None
        while off + 8 <= len(stream):
            cid, size = stream[off:off + 4], struct.unpack_from('<I', stream, off + 4)[0]
            if cid == b'fmt ':
                fmt = struct.unpack_from('<HHIIHH', stream, off + 8)
            if cid == b'data':
                data_off = off + 8
                break
            off += 8 + size
        if fmt is None or data_off is None:
            return self
        channels, self.rate, bits = fmt[1], fmt[2], fmt[5]
        assert bits == 16, 'recording is not 16-bit'
        frame_bytes = 2 * channels
        nframes = (len(stream) - data_off) // frame_bytes
        pcm = np.frombuffer(stream[data_off:data_off + nframes * frame_bytes], dtype='<i2')
        self.samples = pcm.reshape(-1, channels).astype(np.float64).mean(axis=1)
        # Each frame's time: its chunk's arrival, less what followed it in that chunk.
        ends = np.cumsum([n for _, n in stamps]) - data_off
        arrive = np.array([t for t, _ in stamps])
        idx = np.arange(nframes)
        last_byte = data_off + (idx + 1) * frame_bytes - 1
        ci = np.searchsorted(np.cumsum([n for _, n in stamps]), last_byte, side='right')
        ci = np.minimum(ci, len(stamps) - 1)
        after = (ends[ci] - (idx + 1) * frame_bytes) / frame_bytes
        # A chunk that came late may carry a backlog; keep time running forward.
        self.times = np.maximum.accumulate(arrive[ci] - np.maximum(after, 0) / self.rate)
        return self

    def segments(self, tones, t0=None, t1=None):
        """Tones heard between t0 and t1: a list of (code, onset, end, seconds).

        The tones start with a sharp attack and then decay, so an onset is a jump
        of the 1 ms level by more than 12 dB over the level just before it; a
        repeated colour is two onsets even without a pause.  A tone ends at the
        next onset or where the signal falls to digital silence.  Its colour is
        the learned frequency that the first 40 ms project on most strongly.
        """
        if self.rate is None or len(self.samples) == 0:
            return []
        i0 = 0 if t0 is None else int(np.searchsorted(self.times, t0))
        i1 = len(self.times) if t1 is None else int(np.searchsorted(self.times, t1))
        x, tt = self.samples[i0:i1], self.times[i0:i1]
        blk = max(1, self.rate // 1000)
        nb = len(x) // blk
        if nb < 20:
            return []
        rms = np.sqrt((x[:nb * blk].reshape(nb, blk) ** 2).mean(axis=1))
        bt = tt[:nb * blk:blk]
        # Level over the 2..12 ms before each block.
        pad = np.concatenate([np.zeros(12), rms])
        before = np.lib.stride_tricks.sliding_window_view(pad, 11)[:nb].max(axis=1)
        loud = 0.2 * rms.max()
        cand = (rms > loud) & (rms > 4 * before)
        onsets = []
        for i in np.flatnonzero(cand):
            if onsets and i - onsets[-1] < 30:
                continue
            # Back up to the first block of the attack.
            j = i
            while j > 0 and rms[j - 1] > 0.05 * rms[i] and rms[j - 1] > 2 * before[i] and i - j < 5:
                j -= 1
            onsets.append(j)
        silent = rms < 0.5
        segs = []
        codes = sorted(tones.freq)
        for k, j in enumerate(onsets):
            stop = onsets[k + 1] if k + 1 < len(onsets) else nb
            quiet = np.flatnonzero(silent[j:stop])
            e = j + quiet[0] if len(quiet) else stop
            a = j * blk + blk
            w = x[a:a + int(0.04 * self.rate)]
            n = np.arange(len(w)) / self.rate
            win = np.hanning(len(w))
            power = [abs(np.dot(w * win, np.exp(-2j * np.pi * tones.freq[c] * n))) for c in codes]
            code = codes[int(np.argmax(power))]
            end = bt[e] if e < nb else tt[-1]
            segs.append((code, bt[j], end, end - bt[j]))
        return segs


# --------------------------------------------------------------------------
# The game session
# --------------------------------------------------------------------------

ASOUNDRC = '''pcm.!default {
    type plug
    slave { pcm "cap"; format S16_LE }
}
pcm.cap {
    type file
    slave.pcm "null"
    file "|%s %s %s"
    format "wav"
}
'''

FAKE_XMESSAGE = '''#!/bin/sh
# Stands in for xmessage so an error box never waits for a click.
printf '%%s\\n' "$*" >> %s
'''


def wait_until(pred, timeout, interval=0.005):
    """Calls pred until it returns something true or timeout seconds pass; returns the last value."""
    deadline = time.monotonic() + timeout
    while True:
        v = pred()
        if v or time.monotonic() > deadline:
            return v
        time.sleep(interval)


class XScreen:
    """Real X input (XTest) and screen reads on one X server, for a window
    whose corner stands at origin on the root. Needs xd (the Xlib display
    connection), root and origin."""

    origin = (0, 0)

    # -- input --------------------------------------------------------------

    def _keycode(self, name):
        return self.xd.keysym_to_keycode(XK.string_to_keysym(name))

    def move(self, x, y):
        """Moves the pointer to window pixel (x, y), the window's corner being at origin."""
        xtest.fake_input(self.xd, X.MotionNotify, x=x + self.origin[0], y=y + self.origin[1])
        self.xd.sync()

    def keys(self, names, hold=HOLD):
        """Holds the named keys (X keysym names, e.g. 'Return', 'Escape', 'r') together, then lets go."""
        codes = [self._keycode(n) for n in names]
        for c in codes:
            xtest.fake_input(self.xd, X.KeyPress, c)
        self.xd.sync()
        time.sleep(hold)
        for c in reversed(codes):
            xtest.fake_input(self.xd, X.KeyRelease, c)
        self.xd.sync()

    def key(self, name, hold=HOLD):
        """Holds one key for hold seconds."""
        self.keys([name], hold)

    def press(self, x, y, button=1):
        """Moves to (x, y) and presses a mouse button (1 left, 2 middle, 3 right); returns the time."""
        self.move(x, y)
        xtest.fake_input(self.xd, X.ButtonPress, button)
        self.xd.sync()
        return time.monotonic()

    def release(self, button=1):
        """Lets go of a mouse button."""
        xtest.fake_input(self.xd, X.ButtonRelease, button)
        self.xd.sync()

    def click(self, x, y, button=1, hold=HOLD):
        """A press of hold seconds at (x, y); returns the time it began."""
        t = self.press(x, y, button)
        time.sleep(hold)
        self.release(button)
        return t

    # -- screen -------------------------------------------------------------

    def grab(self, x=0, y=0, w=WIDTH, h=HEIGHT):
        """RGB numpy array (h, w, 3) of the window area, the window's corner being at origin."""
        scr = self.xd.screen()
        if scr.root_depth != 24:
            # Raw image data is in the visual's own format (colour indices at 8
            # bits, packed fields at 15 and 16), so ImageMagick reads it. At 8
            # bits the game's window has a colour map of its own, which only
            # -descend uses (the root's map gives other colours); with it,
            # import returns the whole screen at 16 bits a channel, whatever -crop and -depth say.
            ppm = subprocess.run(['import', '-display', self.xd.get_display_name(), '-window', 'root', '-descend', 'ppm:-'],
                                 check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            head = re.match(rb'P6\s+(\d+)\s+(\d+)\s+(\d+)\s', ppm)
            sw, sh, top = (int(v) for v in head.groups())
            a = np.frombuffer(ppm, dtype='>u2' if top > 255 else np.uint8, count=sw * sh * 3, offset=head.end())
            x0, y0 = x + self.origin[0], y + self.origin[1]
            a = np.round(a.reshape(sh, sw, 3)[y0:y0 + h, x0:x0 + w] * (255.0 / top))
            return a.astype(np.uint8)
        img = self.root.get_image(x + self.origin[0], y + self.origin[1], w, h, X.ZPixmap, 0xffffffff)
        a = np.frombuffer(img.data, dtype=np.uint8).reshape(h, w, 4)
        return a[:, :, 2::-1]       # BGRX -> RGB



class Session(XScreen):
    """One game process, alone on its own X server, recorded and driven.

    Arguments (all optional):
      binary   the game executable (default FOURTONES_BIN)
      cwd      working directory (default FOURTONES_RUN_DIR, where images/ and sounds/ are)
      prefix   command prefix, e.g. ['valgrind', '--error-exitcode=99']
      env      extra environment variables (override the harness's own)
      display  False: no X server, DISPLAY unset
      sound    'record' (ALSA file plugin capture), 'none' (an ALSA config with
               no usable device), or 'system' (leave ALSA alone)
      start    False: only prepare; call start() yourself
      screen   Xvfb's screen geometry and depth (grab reads any depth)
    Use as a context manager or call close(); close() always kills the game's
    process group and the X server, whatever happened.
    """

    def __init__(self, binary=None, cwd=None, prefix=(), env=None, display=True,
                 sound='record', start=True, screen='1024x768x24'):
        self.binary = binary or BIN
        self.cwd = cwd or RUN_DIR
        self.prefix = list(prefix)
        self.extra_env = dict(env or {})
        self.tmp = tempfile.TemporaryDirectory(prefix='fourtones-bb-')
        self.home = os.path.join(self.tmp.name, 'home')
        os.makedirs(self.home)
        self.stdout_path = os.path.join(self.tmp.name, 'stdout')
        self.stderr_path = os.path.join(self.tmp.name, 'stderr')
        self.xmessage_log = os.path.join(self.tmp.name, 'xmessage.log')
        self.recording = Recording(os.path.join(self.tmp.name, 'capture'))
        self.sound = sound
        self.xvfb = None
        self.xd = None
        self.proc = None
        self.started_at = None
        self.ended_at = None
        # Where the game window's corner is on the root; a window manager moves it.
        self.origin = (0, 0)
        try:
            if display:
                self.xvfb = Xvfb(screen)
            self._write_home()
            if start:
                self.start()
        except BaseException:
            self.close()
            raise

    def _write_home(self):
        with open(os.path.join(self.home, '.allegrorc'), 'w') as f:
            # A 10 ms mixing period keeps the null device's capture at real time.
            f.write('[sound]\nalsa_fragsize = 440\n')
        if self.sound == 'record':
            with open(os.path.join(self.home, '.asoundrc'), 'w') as f:
                f.write(ASOUNDRC % (PYTHON, READER, self.recording.path))
        elif self.sound == 'none':
            with open(os.path.join(self.tmp.name, 'nosound.conf'), 'w') as f:
                f.write('# no devices at all\n')
        bindir = os.path.join(self.tmp.name, 'bin')
        os.makedirs(bindir)
        xm = os.path.join(bindir, 'xmessage')
        with open(xm, 'w') as f:
            f.write(FAKE_XMESSAGE % self.xmessage_log)
        os.chmod(xm, 0o755)
        self.bindir = bindir

    def environment(self):
        """The environment the game runs with."""
        env = dict(os.environ)
        for k in ('DISPLAY', 'ALSA_CONFIG_PATH', 'XAUTHORITY'):
            env.pop(k, None)
        env['HOME'] = self.home
        env['PATH'] = self.bindir + ':' + env.get('PATH', '/usr/bin:/bin')
        if self.xvfb:
            env['DISPLAY'] = self.xvfb.display
        if self.sound == 'none':
            env['ALSA_CONFIG_PATH'] = os.path.join(self.tmp.name, 'nosound.conf')
        env.update(self.extra_env)
        return env

    def start(self):
        """Starts the game (its own process group) and, with a display, parks the pointer in its window."""
        if self.xvfb and self.xd is None:
            self.xd = xdisplay.Display(self.xvfb.display)
            self.root = self.xd.screen().root
            self.move(*PARK)
        self.started_at = time.monotonic()
        with open(self.stdout_path, 'wb') as out, open(self.stderr_path, 'wb') as err:
            self.proc = subprocess.Popen(OWNED + self.prefix + [self.binary], cwd=self.cwd, env=self.environment(),
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                         start_new_session=True)
        return self

    def close(self):
        """Kills the game's process group and the X server; always safe."""
        if self.proc is not None:
            kill_group(self.proc)
        if self.xd is not None:
            try:
                self.xd.close()
            except Exception:
                pass
            self.xd = None
        if self.xvfb is not None:
            self.xvfb.stop()
            self.xvfb = None
        self.tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- process ----------------------------------------------------------

    def alive(self):
        """True while the game process runs."""
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout):
        """Waits for the game to end; returns its status (None if still running) and notes the time."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.002)
        if self.proc.returncode is not None and self.ended_at is None:
            self.ended_at = time.monotonic()
        return self.proc.returncode

    def finish_recording(self, timeout=5):
        """After the game ended: waits for its recorder to drain, then loads the capture."""
        wait_until(lambda: not group_alive(self.proc.pid), timeout, 0.02)
        return self.recording.load()

    def stderr(self):
        """What the game wrote to standard error so far."""
        with open(self.stderr_path, 'rb') as f:
            return f.read().decode(errors='replace')

    def text_at(self, text, x, y, frame=None):
        """True when the screen (or frame) shows text at (x, y)."""
        return text_at(self.grab() if frame is None else frame, text, x, y)

    def wait_text(self, text, x, y, timeout):
        """Waits until text shows at (x, y); returns (time seen, frame) or (None, last frame)."""
        deadline = time.monotonic() + timeout
        while True:
            f = self.grab()
            now = time.monotonic()
            if text_at(f, text, x, y):
                return now, f
            if now > deadline or not self.alive():
                return None, f
            time.sleep(0.003)

    def wait_frame(self, pred, timeout):
        """Grabs frames until pred(frame) is true; returns (time, frame) or (None, last frame)."""
        deadline = time.monotonic() + timeout
        while True:
            f = self.grab()
            now = time.monotonic()
            if pred(f):
                return now, f
            if now > deadline or not self.alive():
                return None, f
            time.sleep(0.003)


# --------------------------------------------------------------------------
# Playing
# --------------------------------------------------------------------------

def watch_demonstration(s, board, timeout=40, score=None):
    """Follows a demonstration on the screen until the turn prompt shows.

    With score given, frames are taken only once "Score: score" shows: after a
    right repetition the last press stays lit until the next pass, and the
    score line is the only thing on the screen that tells that pass has begun.
    Returns a dict: 'samples' [(time, lit codes)], 'first_frame' (the first frame
    with a button lit), 'prompt_frame', 'prompt_at', 'lit_at' (first lit time),
    'dark_at' (when the last light went out).
    """
    if score is not None:
        seen, f = s.wait_text(*score_text(score), 5)
        assert seen, 'no "Score: %d" showed' % score
    samples, first, deadline = [], None, time.monotonic() + timeout
    while True:
        f = s.grab()
        now = time.monotonic()
        if text_at(f, *PROMPT):
            lit_times = [t for t, lit in samples if lit]
            dark = [t for t, lit in samples if not lit and lit_times and t > lit_times[-1]]
            return {'samples': samples, 'first_frame': first, 'prompt_frame': f, 'prompt_at': now,
                    'lit_at': lit_times[0] if lit_times else None,
                    'dark_at': dark[0] if dark else now}
        lit = board.lit_codes(f)
        if lit or samples:
            samples.append((now, lit))
            if lit and first is None:
                first = f
        if now > deadline or not s.alive():
            raise AssertionError('no turn prompt within %.0f s (game alive: %s)' % (timeout, s.alive()))
        time.sleep(0.002)


def decode(samples, length):
    """Turns lit-button samples into the demonstrated sequence of length colours.

    Runs of one lit button are cut into entries by their length: the demonstration
    gives every colour the same time, so a run twice as long is the colour twice.
    Returns (sequence, seconds per colour, runs [(code, start, end)]).
    """
    runs = []
    for t, lit in samples:
        assert len(lit) <= 1, 'two buttons lit at once during a demonstration: %s' % lit
        if not lit:
            continue
        if runs and runs[-1][0] == lit[0]:
            runs[-1][2] = t
        else:
            if runs:
                runs[-1][2] = t
            runs.append([lit[0], t, t])
    assert runs, 'no button was lit during the demonstration'
    # A round's last press stays lit until the next pass redraws the board,
    # just before it demonstrates: a grab in between sees it for a few ms,
    # far less than any colour is shown.
    if len(runs) > 1 and runs[0][2] - runs[0][1] < 0.1:
        runs.pop(0)
    # The last run ends with the first sample after it that shows no button lit.
    after = [t for t, lit in samples if t > runs[-1][1] and not lit]
    if after:
        runs[-1][2] = after[0]
    per = (runs[-1][2] - runs[0][1]) / length
    seq = []
    for code, a, b in runs:
        n = int(round((b - a) / per))
        assert n >= 1 and abs((b - a) / per - n) < 0.3, \
            'lit span of %.0f ms is not a whole number of %.0f ms colours' % ((b - a) * 1000, per * 1000)
        seq += [code] * n
    assert len(seq) == length, 'decoded %d colours, expected %d' % (len(seq), length)
    return seq, per, [tuple(r) for r in runs]


def enter_colour(s, board, code, button=1, last=False, point=None):
    """Presses one button's area and waits until the game has taken the press.

    Waits to see the button lit (the press was read), lets go after HOLD, and
    (unless last) waits for the next pass to draw it unlit again, so the next
    press cannot fall into the game's 500 ms wait. Returns (press time, lit time).
    """
    x, y = point or CENTRES[code]
    t = s.press(x, y, button)
    seen, _ = s.wait_frame(lambda f: board.cell_state(f, code) == 'lit', 1.0)
    rest = HOLD - (time.monotonic() - t)
    if rest > 0:
        time.sleep(rest)
    s.release(button)
    s.move(*PARK)
    assert seen, 'a press on %s was not taken (no light)' % NAMES[code]
    if not last:
        back, _ = s.wait_frame(lambda f: board.cell_state(f, code) != 'lit', 2.0)
        assert back, '%s stayed lit after its press' % NAMES[code]
    return t, seen


def wait_instructions(s, board, timeout=10):
    """Waits for the instruction image and for the game to be ready for input; returns the frame.

    The first pass also loads the buttons and tones, and a press that begins and
    ends within a pass is never seen, so input waits half a second more.
    """
    t, f = s.wait_frame(lambda f: image_match(f, board.instructions) > 0.98, timeout)
    assert t, 'the instruction image did not show'
    time.sleep(0.5)
    return f


def linux_instructions(board):
    """The Linux build's instruction screen, its pointer at rest at PARK, as a frame."""
    with Session(sound='none') as s:
        t, _ = s.wait_frame(lambda f: image_match(f, board.instructions) > 0.98, 10)
        assert t, 'the Linux build did not show its instruction image'
        time.sleep(0.3)
        return s.grab()


def start_game(s, board, timeout=10):
    """Waits for the instruction image, presses Enter; returns the instruction frame."""
    f = wait_instructions(s, board, timeout)
    s.key('Return')
    return f

def lit_at(samples, t):
    """The buttons lit on the screen at time t, from watch_demonstration samples."""
    now = []
    for ts, lit in samples:
        if ts > t:
            break
        now = lit
    return now


def demonstration_tones(rec, tones, demo):
    """The tone segments heard during a demonstration watched on the screen."""
    # Sound reaches the recording some 50 ms after the screen shows the light;
    # a press right after the prompt sounds later still.
    return rec.segments(tones, demo['lit_at'] - 0.3, demo['dark_at'] + 0.03)


def check_demonstration_sound(rec, tones, demo, seq, duration, tol=0.015):
    """Asserts the demonstration sounded seq, one onset per colour, duration apart.

    Each tone must be the one of the button lit on the screen half a colour after
    its onset. Returns the onset intervals in seconds.
    """
    segs = demonstration_tones(rec, tones, demo)
    heard = [c for c, _, _, _ in segs]
    assert heard == seq, 'heard %s, the screen showed %s' % (
        [NAMES[c] for c in heard], [NAMES[c] for c in seq])
    onsets = [a for _, a, _, _ in segs]
    gaps = list(np.diff(onsets))
    for i, g in enumerate(gaps):
        assert abs(g - duration) <= tol, 'onset %d came %.0f ms after the one before, not %.0f ms' % (
            i + 1, g * 1000, duration * 1000)
    for c, a, _, _ in segs:
        on_screen = lit_at(demo['samples'], a + duration / 2)
        assert on_screen == [c], '%s sounded while the screen showed %s lit' % (
            NAMES[c], [NAMES[x] for x in on_screen])
    return gaps


def play_round(s, board, length, button=1, score=None):
    """Watches a demonstration of length colours and repeats it; returns (seq, demo)."""
    demo = watch_demonstration(s, board, score=score)
    seq, _, _ = decode(demo['samples'], length)
    for i, c in enumerate(seq):
        enter_colour(s, board, c, button=button, last=(i == len(seq) - 1))
    return seq, demo


def press_and_watch(s, board, x, y, button=1, observe=0.75):
    """A held press at (x, y); returns (press time, codes in the order they lit up).

    Frames are read for observe seconds from the press; the pointer goes back to
    its rest position once the button is let go.
    """
    t = s.press(x, y, button)
    order, released = [], False
    while time.monotonic() - t < observe:
        if not released and time.monotonic() - t >= HOLD:
            s.release(button)
            s.move(*PARK)
            released = True
        for c in board.lit_codes(s.grab()):
            if c not in order:
                order.append(c)
        time.sleep(0.003)
    if not released:
        s.release(button)
        s.move(*PARK)
    return t, order
