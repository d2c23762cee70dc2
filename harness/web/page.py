"""One page of one browser: navigation, W3C actions (keys, mouse, touch) at
canvas pixels, the canvas's pictures as the hooks noted them (numpy RGB, page
time in seconds), the page's text, and what the page played (``Sound``).

The canvas is read through the hooks (hooks.js): once an animation frame they
copy it and keep the copy when it differs from the last one, so a test sees
every picture the player saw, stamped with the page's own clock, without
racing the game."""
import base64
import io
import json
import os
import time

import numpy as np
from PIL import Image

from ..config import paths
from ..processes import wait_until
from ..screen import HEIGHT, WIDTH, text_at
from ..sound import Recording
from ..xinput import HOLD

# Every line of the game's words in the page (page/words.js) now:
# [text, left, top, width, height, font size in CSS px].
_WORDS = '''(function () {
    return Array.prototype.map.call(document.querySelectorAll('#words p'), function (p) {
        const r = p.getBoundingClientRect();
        return [p.textContent, r.left, r.top, r.width, r.height, parseFloat(getComputedStyle(p).fontSize)];
    });
})()'''

# Notes each text the words' live region gains, as a reader hears it: a line
# added, or a line's text replaced (the score growing in place).
_LISTEN = '''(function () {
    const heard = window.__heard = [];
    new MutationObserver(function (changes) {
        changes.forEach(function (c) {
            c.addedNodes.forEach(function (n) {
                if (n.nodeName === 'P') heard.push(n.textContent);
                else if (n.nodeType === 3 && n.parentNode && n.parentNode.nodeName === 'P') heard.push(n.textContent);
            });
        });
    }).observe(document.getElementById('words'), {childList: true, subtree: true, characterData: true});
    return true;
})()'''

# W3C key values: \ue006 is the main Enter key (code "Enter"); \ue007 is the
# keypad's (code "NumpadEnter"), which the game does not take; \ue01b on are
# the keypad's digits from 1 (codes "Numpad1" on).
KEYS = dict({'Return': '\ue006', 'KP_Enter': '\ue007', 'Escape': '\ue00c', 'Tab': '\ue004', 'r': 'r',
             'space': ' '}, **{'KP_%d' % n: chr(0xe01a + n) for n in range(1, 10)})


def decode_png(url):
    """RGB array of a PNG data URL."""
    raw = base64.b64decode(url.split(',', 1)[1])
    return np.asarray(Image.open(io.BytesIO(raw)).convert('RGB'))


class Page:
    """The game's page in one browser; times are the page's clock, in seconds."""

    def __init__(self, browser, link, name):
        self.browser = browser
        self.link = link
        self.name = name
        self.seen = []          # (time, frame) of every picture the hooks noted, in order
        self.sampled = {}       # a picture's time: that of the sample before it

    def close(self):
        self.browser.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def open(self, url):
        """Navigates to url and waits for the page's load."""
        self.seen, self.sampled = [], {}
        self.link.navigate(url)

    def js(self, expr):
        return self.link.js(expr)

    def cdp(self, method, params=None):
        return self.link.cdp(method, params)

    def now(self):
        """The page's clock (performance.now) in seconds."""
        return self.js('performance.now()') / 1000.0

    def text(self):
        """What the page shows as text."""
        return self.js('document.body.innerText')

    def screenshot(self, name):
        """Saves the whole viewport, page and canvas, as name in the screenshots folder."""
        shots = paths().screenshots
        if shots:
            os.makedirs(shots, exist_ok=True)
            with open(os.path.join(shots, name), 'wb') as f:
                f.write(self.link.screenshot())

    def view(self):
        """The viewport as the player sees it, page and canvas: (RGB array, device
        pixels per CSS pixel)."""
        if self.name == 'webkit':
            # WebKitWebDriver's snapshot waited for ever once the game sat in the
            # player's turn, until a pointer moved: to the view's corner, off every
            # text and button.
            self.link.perform([{'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                                'actions': [{'type': 'pointerMove', 'x': 0, 'y': 0, 'origin': 'viewport',
                                             'duration': 0}]}])
        rgb = np.asarray(Image.open(io.BytesIO(self.link.screenshot())).convert('RGB')).astype(int)
        return rgb, rgb.shape[1] / self.js('window.innerWidth')

    # -- the game's words, as the page shows them over the canvas -------------

    def words(self):
        """Each line of the game's words now, top to bottom: [(text, (left, top, width, height), font px)]."""
        return [(t, (x, y, w, h), px) for t, x, y, w, h, px in self.js(_WORDS)]

    def wait_words(self, wanted, timeout):
        """Waits until the words' texts are exactly wanted (a list, top to bottom); returns the texts."""
        def now():
            return [t for t, _, _ in self.words()]
        got = wait_until(lambda: now() == list(wanted), timeout, 0.02)
        return list(wanted) if got else now()

    def listen(self):
        """From now on, notes what the words' live region gains, in order (read with heard)."""
        self.js(_LISTEN)

    def heard(self):
        return self.js('window.__heard || []')

    # -- the canvas ---------------------------------------------------------

    def frames(self):
        """The pictures noted since the last call: [(time, RGB array)], also kept in seen."""
        taken = self.js('window.__webtest.takeFrames()')
        new = [(t / 1000.0, decode_png(u)) for t, u, _ in taken]
        self.sampled.update((t / 1000.0, before / 1000.0) for t, _, before in taken)
        self.seen += new
        return new

    def came_up(self, t):
        """(earliest, latest) page time the picture noted at t was drawn: after the
        sample before it."""
        return self.sampled.get(t, t), t

    def grab(self):
        """The canvas now, as an RGB array."""
        return decode_png(self.js('window.__webtest.grab()')[1])

    def pictures(self, since=None, timeout=0):
        """Yields (time, frame) of every noted picture from page time since on,
        those already noted first, then new ones as they come, for timeout seconds."""
        deadline, i = time.monotonic() + timeout, 0
        while True:
            while i < len(self.seen):
                t, f = self.seen[i]
                i += 1
                if since is None or t >= since:
                    yield t, f
            if time.monotonic() > deadline:
                return
            if not self.frames():
                time.sleep(0.05)

    def wait_frame(self, pred, timeout, since=None):
        """Waits for a noted picture (at or after page time since) for which pred is true;
        returns (time, frame), or (None, the last picture)."""
        for t, f in self.pictures(since, timeout):
            if pred(f):
                return t, f
        return None, (self.seen[-1][1] if self.seen else self.grab())

    def wait_text(self, text, x, y, timeout, since=None):
        """Waits for text at (x, y) in the library font; (time, frame) or (None, frame)."""
        return self.wait_frame(lambda f: text_at(f, text, x, y), timeout, since)

    def canvas_rect(self):
        """The canvas's box in the viewport: (left, top, width, height)."""
        r = self.js('(function(){const r = document.querySelector("canvas").getBoundingClientRect();'
                    'return [r.left, r.top, r.width, r.height];})()')
        return tuple(r)

    def at(self, x, y):
        """Viewport point of canvas pixel (x, y), wherever and however large the canvas is shown."""
        left, top, w, h = self.canvas_rect()
        # The pixel's middle, floored: actions take whole CSS pixels.
        return int(left + (x + 0.5) * w / WIDTH), int(top + (y + 0.5) * h / HEIGHT)

    # -- input (W3C actions: the browser makes real, trusted events) ---------

    def key(self, name, hold=HOLD):
        """Key down, a pause of hold seconds, key up."""
        k = KEYS.get(name, name)
        self.link.perform([{'type': 'key', 'id': 'keyboard', 'actions': [
            {'type': 'keyDown', 'value': k}, {'type': 'pause', 'duration': int(hold * 1000)},
            {'type': 'keyUp', 'value': k}]}])

    def tab_until(self, test, limit=24):
        """Presses Tab until test (a JS expression on the focused element e) holds."""
        for _ in range(limit):
            if self.js('(function(e){return !!(e && (%s));})(document.activeElement)' % test):
                return
            self.key('Tab', hold=0.02)
        raise AssertionError('Tab never reached %s' % test)

    def click(self, x, y, hold=HOLD, kind='mouse', button=0):
        """A press of hold seconds at canvas pixel (x, y) by a mouse, pen or touch pointer
        (W3C actions), or a finger on an emulated touch screen (kind 'finger', Chromium);
        returns the page time just before it."""
        if kind == 'finger':
            return self.touch(*self.at(x, y), hold=hold)
        return self.press_at(*self.at(x, y), hold=hold, kind=kind, button=button)

    def press_at(self, vx, vy, hold=HOLD, kind='mouse', button=0):
        """A press of hold seconds at viewport point (vx, vy); returns the page time just before it."""
        t = self.now()
        self.link.perform([{'type': 'pointer', 'id': kind, 'parameters': {'pointerType': kind}, 'actions': [
            {'type': 'pointerMove', 'x': int(vx), 'y': int(vy), 'origin': 'viewport', 'duration': 0},
            {'type': 'pointerDown', 'button': button},
            {'type': 'pause', 'duration': int(hold * 1000)},
            {'type': 'pointerUp', 'button': button}]}])
        return t

    def box(self, selector):
        """An element's box in the viewport: (left, top, width, height), None if there is none."""
        return self.js('(function(){const e = document.querySelector(%s); if (!e) return null;'
                       'const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];})()'
                       % json.dumps(selector))

    def centre(self, selector):
        """The middle of an element's box, in whole viewport pixels."""
        b = self.box(selector)
        assert b, 'the page has no %s' % selector
        return int(b[0] + b[2] / 2), int(b[1] + b[3] / 2)

    # -- a phone (Chromium's DevTools protocol) -------------------------------

    def phone(self, width, height, ratio=3.0, mobile=True):
        """Emulates a screen of width x height CSS pixels at ratio device pixels each, with touch."""
        self.cdp('Emulation.setDeviceMetricsOverride', {'width': width, 'height': height,
                                                         'deviceScaleFactor': ratio, 'mobile': mobile})
        self.cdp('Emulation.setTouchEmulationEnabled', {'enabled': mobile, 'maxTouchPoints': 5})

    def touch(self, vx, vy, hold=HOLD):
        """A finger down at viewport point (vx, vy) for hold seconds, then lifted, as a touch
        screen sends it; returns the page time just before it."""
        t = self.now()
        self.cdp('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': vx, 'y': vy}]})
        time.sleep(hold)
        self.cdp('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
        return t

    def move(self, x, y):
        """Moves the mouse to canvas pixel (x, y)."""
        vx, vy = self.at(x, y)
        self.link.perform([{'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'}, 'actions': [
            {'type': 'pointerMove', 'x': vx, 'y': vy, 'origin': 'viewport', 'duration': 0}]}])

    def events(self):
        """The input events the page saw: [(type, event time s, page time s, key or pointer kind)]."""
        return [(e[0], e[1] / 1000.0, e[2] / 1000.0, e[3]) for e in self.js('window.__webtest.events')]

    # -- sound ----------------------------------------------------------------

    def sound(self):
        """Everything the page played so far, as a Sound."""
        return Sound(self.js('window.__webtest.rate'), self.js('window.__webtest.takeAudio()'))

    def dropouts(self):
        """The worklet's reports of frames it played as silence for want of a block:
        [(context time (s) at their arrival, frames so far)]."""
        return [(at, n) for _, at, n in self.js('window.__webtest.dropouts')]

    def sound_ready(self):
        """Page time (s) from which the page could first sound: its audio context
        running and the game's node at work (a worklet given its first blocks);
        None while either is still to come."""
        running, node = self.js('[window.__webtest.running, window.__webtest.node]')
        return None if running is None or node is None else max(running, node) / 1000.0

    def timer_lateness(self, t0, t1):
        """The most the page's own timers fired late between page times t0 and t1 (s)."""
        late = [ms for due, ms in self.js('window.__webtest.late') if t0 * 1000 <= due <= t1 * 1000]
        return max(late, default=0.0) / 1000.0

    def frame_period(self, t0, t1):
        """The median time (s) between the page's animation frames from t0 to t1."""
        ticks = [t for t in self.js('window.__webtest.ticks') if t0 * 1000 <= t <= t1 * 1000]
        return float(np.median(np.diff(ticks))) / 1000.0 if len(ticks) > 1 else 0.0

    def tone_calls(self, t0, t1, duration):
        """Page times (s) at which the game started the tones of a demonstration
        between page times t0 and t1, duration (s) a colour; also its rests' times
        (rest_calls). Empty when no rest handed a picture over."""
        waits = [t / 1000.0 for t, ms in self.js('window.__webtest.waits')
                 if t0 <= t / 1000.0 <= t1 and duration * 1000 - 20 <= ms <= duration * 1000]
        presents = [t / 1000.0 for t in self.js('window.__webtest.presents')]
        return rest_calls(waits, presents, 0.02), waits


def rest_calls(waits, presents, lead, gap_if_none=None):
    """The moments of the play_sample calls of a demonstration's rests.

    The game starts each tone and at once rests. The port's rest first hands
    the screen to the canvas (converting it, then one putImageData) and then
    sleeps with one setTimeout, both noted by the hooks, with no yield in
    between: each rest's putImageData, the last within `lead` before its
    setTimeout, is its tone's moment plus the same conversion. A colour
    shown twice in a row hands nothing over; its call is its setTimeout less
    the other rests' median gap (`gap_if_none` when no rest handed a picture
    over, or none at all). All in one unit, the waits' and the presents'."""
    handed = [max([p for p in presents if w - lead <= p <= w], default=None) for w in waits]
    gaps = [w - p for w, p in zip(waits, handed) if p is not None]
    if not gaps and gap_if_none is None:
        return []
    gap = float(np.median(gaps)) if gaps else gap_if_none
    return [p if p is not None else w - gap for w, p in zip(waits, handed)]


class Sound:
    """The page's output, block by block: samples on the audio context's clock,
    with the page time at which each block was handed over."""

    def __init__(self, rate, blocks):
        self.rate = rate
        self.samples = np.zeros(0)
        self.times = np.zeros(0)
        self.block = self.behind = 0.0
        if not blocks:
            return
        pcm = [np.frombuffer(base64.b64decode(data), dtype='<i2').astype(np.float64) for _, _, _, data in blocks]
        self.samples = np.concatenate(pcm)
        # Each frame dated by its count from the first block's time: the
        # recorder hears every frame, but blocks that waited for a busy page
        # all come stamped with the time of the last of them.
        self.times = blocks[0][0] + np.arange(len(self.samples)) / rate
        # The recorder's block, and how far ahead of the context's clock at
        # its arrival it dates what it heard.
        self.block = float(np.median([len(x) for x in pcm])) / rate
        self.behind = float(np.median([play_at - now for play_at, _, now, _ in blocks]))

    def join_dropouts(self, segs, dropouts):
        """segs (from segments) with each tone that a dropout split heard as one:
        two pieces of one colour in a row, digital silence between them, while
        the worklet's count of frames played for want of a block rose (dropouts,
        Page.dropouts). A count arrives once the page's thread is free again,
        which is when the dropout ends, and the dropout lasted as many frames
        as were counted. The recorder runs on that thread too: held, it hears
        its last two blocks again, so what it heard over the dropout and up to
        two of its blocks either side of it is that dropout's. Returns (segs,
        joins): joins [(colour, gap's start, gap in s, frames counted then)]."""
        rises, before = [], 0
        for at, n in dropouts:
            if n > before:
                at += self.behind
                # The counts of one dropout come a render quantum apart, together once the page is free.
                if rises and at - rises[-1][0] <= self.block:
                    rises[-1] = (at, rises[-1][1] + n - before)
                else:
                    rises.append((at, n - before))
            before = max(before, n)
        near = 2 * self.block
        out, joins = [], []
        for seg in segs:
            if out and seg[0] == out[-1][0]:
                code, onset, end, _ = out[-1]
                i0, i1 = np.searchsorted(self.times, [end, seg[1]])
                quiet = i1 > i0 and np.abs(self.samples[i0:i1]).max() <= 1
                counted = sum(n for at, n in rises if at - n / self.rate - near <= seg[1] and end <= at + near)
                if quiet and counted:
                    joins.append((code, end, seg[1] - end, counted))
                    out[-1] = (code, onset, seg[2], seg[2] - onset)
                    continue
            out.append(seg)
        return out, joins

    def segments(self, tones, t0=None, t1=None):
        """Tones heard (on the context's clock), as the black-box recording finds them."""
        rec = Recording('')
        rec.rate, rec.samples, rec.times = self.rate, self.samples, self.times
        return rec.segments(tones, t0, t1)
