"""The game's screen: where it puts things, image files, texts in the library
font, and which buttons are lit."""
import os
import struct
import subprocess
import zlib

import numpy as np

from .gamefiles import COLOURS, INSTRUCTIONS, LIT, TEXTS, UNLIT
from .config import paths

WIDTH, HEIGHT = 640, 480

# Where the game puts things on its 640x480 window.
CELL_W, CELL_H = 153, 82
CELLS = {1: (150, 145), 2: (303, 145), 3: (150, 227), 4: (303, 227)}   # top-left of each image
NAMES = COLOURS
# A point well inside each click area, away from the seam row and the edges.
CENTRES = {1: (226, 186), 2: (393, 186), 3: (226, 268), 4: (393, 268)}
# The four cells together, as (x, y, w, h).
BOARD_BOX = (CELLS[1][0], CELLS[1][1], 2 * CELL_W, 2 * CELL_H)
PARK = (620, 20)    # pointer rest position: inside the window, off every text and button
PARK_BOX = (PARK[0] - 2, PARK[1] - 2, 20, 24)   # where the pointer sprite shows when it rests there
PROMPT = (TEXTS['prompt'], 230, 100)
CORRECT = (TEXTS['correct'], 240, 100)
WRONG = (TEXTS['wrong'], 240, 100)
GAMEOVER = (TEXTS['gameover'], 270, 115)
WON = (TEXTS['won'], 250, 100)
RESTARTING = (TEXTS['restarting'], 250, 100)
NOSOUND = TEXTS['nosound']


def score_text(n):
    """The score line's text and position for a score of n."""
    return (TEXTS['score'] % n, 15, 450)


def read_score(frame):
    """The number the score line shows in frame, or None when it shows no score.

    The library font is eight pixels a character: the line's words are
    matched whole, then its digits one cell at a time, up to a blank cell."""
    words, x, y = score_text(0)
    words = words[:-1]
    if not text_at(frame, words, x, y):
        return None
    x += text_mask(words).shape[1]
    digits = ''
    while True:
        found = [d for d in '0123456789' if text_at(frame, d, x, y)]
        if not found:
            break
        digits += found[0]
        x += text_mask(found[0]).shape[1]
    return int(digits) if digits and text_at(frame, ' ', x, y) else None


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
        out = subprocess.run([paths().render, 'text', text], check=True, stdout=subprocess.PIPE).stdout
        _text_cache[text] = _parse_ppm(out)[:, :, 0] > 127
    return _text_cache[text]


def load_image(path):
    """RGB array of an image file as the library loads it at 32 bits per pixel."""
    path = os.path.abspath(path)
    if path not in _image_cache:
        out = subprocess.run([paths().render, 'image', path], check=True, stdout=subprocess.PIPE).stdout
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


SVG_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'packaging', 'fourtones.svg')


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


def screenshot(name, rgb):
    """Saves rgb as name in the screenshots folder (nothing when there is none)."""
    if paths().screenshots:
        save_png(os.path.join(paths().screenshots, name), rgb)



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
    """The four buttons' normal and lit images, to tell which are lit on the screen.

    run_dir is the folder holding images/ (default: the installed paths'
    run_dir); load reads an image file into an RGB array (default: as the
    library loads it, through bb_render)."""

    def __init__(self, run_dir=None, load=None):
        run_dir = run_dir or paths().run_dir
        load = load or load_image
        self.normal, self.lit = {}, {}
        for code in NAMES:
            self.normal[code] = load(os.path.join(run_dir, UNLIT[code])).astype(np.int16)
            self.lit[code] = load(os.path.join(run_dir, LIT[code])).astype(np.int16)
        self.instructions = load(os.path.join(run_dir, INSTRUCTIONS))
        self._thinned = {1: (self.normal, self.lit)}

    def _images(self, step):
        if step not in self._thinned:
            self._thinned[step] = tuple({c: im[::step, ::step] for c, im in images.items()}
                                        for images in (self.normal, self.lit))
        return self._thinned[step]

    def cell_state(self, frame, code, origin=(0, 0), step=1):
        """'lit', 'normal' or None (neither) for one button.

        frame is the window from its corner, or a part of it whose corner is
        at origin in the window; with step, only every step-th pixel of each
        row and column is compared (quicker, and plenty to tell lit from unlit)."""
        normal, lit = self._images(step)
        x, y = CELLS[code][0] - origin[0], CELLS[code][1] - origin[1]
        box = frame[y:y + CELL_H:step, x:x + CELL_W:step].astype(np.int16)
        dl = np.abs(box - lit[code]).mean()
        dn = np.abs(box - normal[code]).mean()
        best, d = ('lit', dl) if dl < dn else ('normal', dn)
        # The pointer sprite may cover a little of a cell; anything else is not this image.
        return best if d < 6 else None

    def lit_codes(self, frame, origin=(0, 0), step=1):
        """Sorted list of the colour codes whose lit image the frame shows."""
        return [c for c in NAMES if self.cell_state(frame, c, origin, step) == 'lit']

    def shows_board(self, frame):
        """True when all four buttons are drawn (lit or not)."""
        return all(self.cell_state(frame, c) is not None for c in NAMES)

    def shows_instructions(self, frame):
        """True when the frame shows the instruction image."""
        return image_match(frame, self.instructions) > 0.98
