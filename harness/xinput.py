"""Real X input (XTest) and screen grabs on one X server."""
import re
import subprocess
import time

import numpy as np
from Xlib import X, XK
from Xlib.ext import xtest

from .screen import HEIGHT, WIDTH, text_at, text_box

HOLD = 0.1          # seconds a key or button is held: the game reads levels once a pass

class XScreen:
    """Real X input (XTest) and screen reads on one X server, for a window
    whose corner stands at origin on the root. Needs xd (the Xlib display
    connection), root and origin; waits also alive(), the game's."""

    origin = (0, 0)

    # -- input --------------------------------------------------------------

    def _keycode(self, name):
        return self.xd.keysym_to_keycode(XK.string_to_keysym(name))

    def move(self, x, y):
        """Moves the pointer to window pixel (x, y), the window's corner being at origin."""
        xtest.fake_input(self.xd, X.MotionNotify, x=x + self.origin[0], y=y + self.origin[1])
        self.xd.sync()

    def key_down(self, *names):
        """Puts the named keys (X keysym names, e.g. 'Return', 'Escape', 'r') down, in order."""
        for n in names:
            xtest.fake_input(self.xd, X.KeyPress, self._keycode(n))
        self.xd.sync()

    def key_up(self, *names):
        """Lets the named keys go, in order."""
        for n in names:
            xtest.fake_input(self.xd, X.KeyRelease, self._keycode(n))
        self.xd.sync()

    def keys(self, names, hold=HOLD):
        """Holds the named keys together for hold seconds, then lets go of them, the last first."""
        self.key_down(*names)
        time.sleep(hold)
        self.key_up(*reversed(names))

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

    def alive(self):
        """True while the game whose window this is runs."""
        return True

    def text_at(self, text, x, y, frame=None):
        """True when frame shows text at (x, y); without a frame, a grab of the text's box alone."""
        if frame is not None:
            return text_at(frame, text, x, y)
        bx, by, w, h = text_box(text, x, y)
        return text_at(self.grab(bx, by, w, h), text, 0, 0)

    def wait_frame(self, pred, timeout, box=None, interval=0.003):
        """Grabs frames (of box (x, y, w, h) alone, if given) until pred(frame)
        is true; returns (time, frame) or (None, last frame), sooner should the game end.
        unmet is then the (start, end) of the last look for which pred was false (None: none was)."""
        deadline = time.monotonic() + timeout
        self.unmet = None
        while True:
            began = time.monotonic()
            f = self.grab() if box is None else self.grab(*box)
            now = time.monotonic()
            if pred(f):
                return now, f
            self.unmet = (began, now)
            if now > deadline or not self.alive():
                return None, f
            if interval:
                time.sleep(interval)

    def wait_text(self, text, x, y, timeout):
        """Waits until text shows at (x, y); returns (time seen, frame) or (None, last frame)."""
        return self.wait_frame(lambda f: text_at(f, text, x, y), timeout)
