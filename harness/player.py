"""One way to play the game, on the desktop and on the page.

A ``Player`` has the verbs a person has: start a game, watch a
demonstration and read its colours, enter a colour, read the message line
and the score, wait for the next picture, press a key, end. ``DesktopPlayer``
drives a game on an X server (a ``Session``, or any ``XScreen`` with
``alive()``); ``PagePlayer`` drives the game's page in a browser (a
``web.Page``). Times are the player's own clock, ``now()``, in seconds: the
host's monotonic clock on the desktop, the page's ``performance.now`` on the
page. What is built on the verbs (``play_round``) is written once, here.

Timing facts the desktop player relies on (measured): the screen shows a
change within about 10 ms, except the first frame after a full clear (up to
~70 ms late). The page player reads the pictures the page's hooks noted, each
stamped with the page's clock, so it never races the game.
"""
import time
from dataclasses import dataclass, field

from .gamefiles import TEXTS
from .processes import wait_until
from .screen import (BOARD_BOX, CELL_H, CELL_W, CELLS, CENTRES, HEIGHT, NAMES, PARK, PROMPT, read_score, score_text,
                     screenshot, text_at, WIDTH)
from .xinput import HOLD

PRESS_WAIT = 0.5    # seconds the game waits with a pressed button lit and sounding

# Quick reads of the board compare every third pixel: plenty to tell lit from unlit.
QUICK_STEP = 3

# The message line's texts, each where the game writes it.
MESSAGES = [(TEXTS[k],) + at for k, at in
            (('prompt', (230, 100)), ('correct', (240, 100)), ('wrong', (240, 100)),
             ('won', (250, 100)), ('restarting', (250, 100)))]


@dataclass
class Demonstration:
    """A demonstration as the player saw it.

    colours       the colour codes decoded (None when no length was given)
    per           seconds each colour was shown
    runs          [(code, start, end)] of the lit spans
    samples       [(time, lit codes)] from the picture before the first lit one to the prompt
    lit_at        when the first colour lit; dark_at when the last went out
    prompt_at     when the turn prompt showed
    first_frame   the first picture with a button lit (None when quick)
    prompt_frame  the picture with the prompt (None when quick)
    seen          how the samples' pictures were taken, for decode (looks or bounds)"""
    colours: list
    per: float
    runs: list
    samples: list = field(repr=False)
    lit_at: float
    dark_at: float
    prompt_at: float
    first_frame: object = field(default=None, repr=False)
    prompt_frame: object = field(default=None, repr=False)
    seen: dict = field(default_factory=dict, repr=False)

    def decode(self, length):
        """The samples decoded as length colours: (sequence, seconds per colour, runs)."""
        return decode(self.samples, length, **self.seen)


@dataclass
class Entry:
    """One colour entered: when it was pressed, when it showed lit, and that picture."""
    pressed_at: float
    lit_at: float
    frame: object = field(default=None, repr=False)


def decode(samples, length, looks=None, bounds=None):
    """Turns lit-button samples into the demonstrated sequence of length colours.

    Runs of one lit button are cut into entries by their length: the demonstration
    gives every colour the same time, so a run twice as long is the colour twice.

    looks: for each sample, the (start, end) of the screen grab that took its
    picture (the desktop's); a change then came up between the start of the
    grab before and the end of the one that saw it, so a grab that came late
    widens a span's bounds instead of lengthening it. bounds: for each
    sample, the (earliest, latest) time its picture was drawn (the page's:
    after the sample before it, however late the browser took it). With
    neither, each picture carries the time it was drawn. A light seen in the
    first grab is taken to have come up as that grab began. A run holds a count
    of colours when that count fits its bounds within 0.3 colours, and only
    one may fit: when the grabs were too far apart to tell, that is said.
    Returns (sequence, seconds per colour, runs [(code, start, end)]).
    """
    def changed(k):
        """(earliest, latest) time the picture of sample k came up."""
        if bounds is not None:
            return bounds[k]
        if looks is None:
            return samples[k][0], samples[k][0]
        return looks[k - 1 if k else 0][0], looks[k][1]

    runs = []       # [code, first sample, first sample after the run]
    for k, (t, lit) in enumerate(samples):
        assert len(lit) <= 1, 'two buttons lit at once during a demonstration: %s' % lit
        code = lit[0] if lit else None
        if runs and runs[-1][2] is None and runs[-1][0] != code:
            runs[-1][2] = k
        if code is not None and (not runs or runs[-1][2] is not None):
            runs.append([code, k, None])
    assert runs, 'no button was lit during the demonstration'
    if runs[-1][2] is None:     # still lit in the last picture: it ends there
        runs[-1][2] = len(samples) - 1
    spans = [(code, changed(a), changed(b)) for code, a, b in runs]
    # A round's last press stays lit until the next pass redraws the board,
    # just before it demonstrates: a picture in between shows it for a few ms,
    # far less than half of any colour.
    if len(spans) > 1 and spans[0][2][0] - spans[0][1][1] < (spans[-1][2][0] - spans[1][1][1]) / length / 2:
        spans.pop(0)
    # Colours change on one beat: a change a counted number of colours after
    # the first light came up, so each change's bounds are read against it.
    (t0, t1), (z0, z1) = spans[0][1], spans[-1][2]
    per = ((z0 - t1) + (z1 - t0)) / 2 / length
    slack = 0.3 * per
    seq, done = [], 0
    for i, (code, (s0, s1), (e0, e1)) in enumerate(spans):
        if i == len(spans) - 1:
            counts = [length] if length > done else []
        else:
            counts = [c for c in range(done + 1, length) if
                      c * (z0 - t1) / length <= e1 - t0 + slack and c * (z1 - t0) / length >= e0 - t1 - slack]
        assert counts, 'lit span of %.0f to %.0f ms is not a whole number of %.0f ms colours' % (
            (e0 - s1) * 1000, (e1 - s0) * 1000, per * 1000)
        assert len(counts) == 1, 'a lit span of %.0f to %.0f ms may end %s colours in, of %.0f ms: ' \
            'frames were missed, the grabs around its end came %.0f ms apart' % (
                (e0 - s1) * 1000, (e1 - s0) * 1000, ' or '.join(map(str, counts)), per * 1000, (e1 - e0) * 1000)
        n = counts[0] - done
        # On the beat or not, each light is held for whole colours.
        assert e0 - s1 - slack <= n * per <= e1 - s0 + slack, \
            'lit span of %.0f to %.0f ms is not a whole number of %.0f ms colours (by the beat, %d)' % (
                (e0 - s1) * 1000, (e1 - s0) * 1000, per * 1000, n)
        seq += [code] * n
        done = counts[0]
    assert len(seq) == length, 'decoded %d colours, expected %d' % (len(seq), length)
    return seq, per, [(code, s1, e1) for code, (_, s1), (_, e1) in spans]


def lit_at(samples, t):
    """The buttons lit at time t, from a demonstration's samples."""
    now = []
    for ts, lit in samples:
        if ts > t:
            break
        now = lit
    return now


def cell_box(code):
    """The (x, y, w, h) box of one button's cell."""
    return CELLS[code] + (CELL_W, CELL_H)


class Player:
    """The verbs of play, on one game; subclasses say how to look and press.

    board is the screen.Board whose images tell the buttons' states. since is
    the time of the player's last key or entry: a watch starts from there."""

    name = 'player'
    drawn_between = False   # whether a look is when its picture was drawn

    def __init__(self, board):
        self.board = board
        self.since = None
        self.instructions = None    # the last instruction picture start() saw

    # -- what each driver provides ------------------------------------------

    def now(self):
        """The player's clock, in seconds."""
        raise NotImplementedError

    def picture(self):
        """The game's whole 640x480 picture now, as an RGB array."""
        raise NotImplementedError

    def wait_frame(self, pred, timeout, since=None):
        """Waits for a picture (shown at or after since) for which pred is true;
        returns (time, frame), or (None, the last picture)."""
        raise NotImplementedError

    def key(self, name, hold=HOLD):
        """Holds one key (X keysym names: 'Return', 'Escape', 'r') for hold seconds;
        returns the time just before it went down."""
        raise NotImplementedError

    def end(self, timeout=5):
        """Escape, then waits until the game has ended; True when it has."""
        raise NotImplementedError

    def _pictures(self, since, timeout, quick):
        """Yields (time, frame or None, lit codes, turn prompt shown, look) until
        timeout; look is the (start, end) of the look that took the picture, or
        where drawn_between, the (earliest, latest) time it was drawn."""
        raise NotImplementedError

    def _press(self, code, x, y, button, kind, hold, quick):
        """Puts a pointer down at window pixel (x, y) (code's button there); returns the time just before."""
        raise NotImplementedError

    def _let_go(self, pressed_at, button, kind, hold):
        """Lets the pointer of _press go, hold seconds after it went down;
        returns when it did, on the player's clock (None: within _press)."""

    def _wait_cell(self, code, lit, timeout, since, quick):
        """Waits until code's cell shows lit (or, lit False, anything but lit); (time, frame)."""
        raise NotImplementedError

    def alive(self):
        """False once the game can be seen to have ended."""
        return True

    # -- the verbs ----------------------------------------------------------

    def start(self, timeout=20):
        """Waits for the instruction picture and for the game to take input, then
        presses Enter; returns Enter's time.

        The first pass also loads the buttons and tones, and a press that begins
        and ends within a pass may be its only one, so input waits half a second more."""
        self.wait_instructions(timeout)
        return self.key('Return')

    def wait_instructions(self, timeout=20):
        """Waits for the instruction picture, then half a second for input to be taken; returns it."""
        t, f = self.wait_frame(self.board.shows_instructions, timeout, self.since)
        assert t is not None, 'the instruction image did not show in %s within %d s' % (self.name, timeout)
        self.instructions = f
        time.sleep(0.5)
        return f

    def watch_demonstration(self, length, score=0, timeout=40, quick=False, since=None):
        """Follows a demonstration until the turn prompt shows; returns a Demonstration
        whose colours are decoded as length colours (length None: not decoded).

        Pictures count from the first that shows "Score: score" (score None: from
        the first): after a right repetition the last press stays lit until the
        next pass, and the score line is what tells that pass has begun.

        quick: each look reads the board alone at every third pixel, and the
        prompt only once no button is lit, so that desktop times are good to a
        millisecond or two; first_frame and prompt_frame are then None."""
        since = self.since if since is None else since
        deadline = time.monotonic() + timeout
        before = None
        if score is not None:
            seen, f = self.wait_frame(lambda f: text_at(f, *score_text(score)), min(timeout, 5), since)
            assert seen is not None, 'no "Score: %d" showed in %s' % (score, self.name)
            # The score is drawn just before the colours: none came up before the
            # last grab without it began.
            unmet = getattr(getattr(self, 'screen', None), 'unmet', None)
            if unmet:
                before = ((unmet[1], []), unmet)
            since = seen
        # The picture before the first lit one is kept: the light came up after it was taken.
        samples, looks, first = [], [], None
        for t, f, lit, prompt, look in self._pictures(since, deadline - time.monotonic(), quick):
            if lit and not samples and before and before[1]:
                samples.append(before[0])
                looks.append(before[1])
            if lit or samples:
                samples.append((t, lit))
                looks.append(look)
                if lit and first is None:
                    first = f
            else:
                before = ((t, lit), look)
            if prompt:
                lit_times = [s for s, l in samples if l]
                dark = [s for s, l in samples if not l and lit_times and s > lit_times[-1]]
                colours = per = runs = None
                seen = {} if None in looks else {'bounds' if self.drawn_between else 'looks': looks}
                if length is not None:
                    colours, per, runs = decode(samples, length, **seen)
                return Demonstration(colours, per, runs, samples, lit_times[0] if lit_times else None,
                                     dark[0] if dark else t, t, first, f, seen)
        raise AssertionError('no turn prompt within %.0f s in %s (game alive: %s)' % (
            timeout, self.name, self.alive()))

    def enter_colour(self, code, last=False, point=None, quick=False, button=1, kind='mouse', hold=HOLD):
        """Presses one button's area and waits until the game has taken the press;
        returns an Entry.

        Waits to see the button lit (the press was read), lets go after hold
        seconds, and (unless last) waits for a pass to draw it unlit again, so
        the next press cannot fall into the game's 500 ms wait. point: where to
        press (default the button's middle); button: 1 left, 2 middle, 3 right;
        kind: 'mouse', or on the page 'touch', 'pen', 'finger', or no pointer:
        'key' (the digit of code on the focused game), 'keypad' (the keypad's
        digit of code there), 'space' (Space on the
        focused control, code's colour control). quick: for
        timing a press to its light, the cell alone is read, with no pause."""
        x, y = point or CENTRES[code]
        t = self._press(code, x, y, button, kind, hold, quick)
        self.since = t
        lit, f = self._wait_cell(code, True, 3.0, t, quick)
        released = self._let_go(t, button, kind, hold)
        if lit is None:
            whole = f is not None and f.shape[:2] == (HEIGHT, WIDTH)
            if whole:
                screenshot('%s-unlit-press.png' % self.name, f)
            raise AssertionError('a %s press on %s was not taken in %s (no light; lit: %s)' % (
                kind, NAMES[code], self.name, [NAMES[c] for c in self.board.lit_codes(f)] if whole else '?'))
        if not last:
            back, _ = self._wait_cell(code, False, 3.0, lit, quick)
            assert back is not None, '%s stayed lit after its press in %s' % (NAMES[code], self.name)
            # Let go past the game's half-second wait (held on, or late on a
            # loaded machine), the press counts again, as it does for a
            # player holding on: the button lights again after the pass
            # between. It is watched for that long once unlit, so that no
            # next press falls into the second wait. The game may hear the
            # release late too: a quarter of a second is allowed for that.
            if released is not None and released - t > PRESS_WAIT / 2:
                again, _ = self._wait_cell(code, True, PRESS_WAIT, back, quick)
                if again is not None:
                    back, _ = self._wait_cell(code, False, 3.0, again, quick)
                    assert back is not None, '%s stayed lit after its press in %s' % (NAMES[code], self.name)
        return Entry(t, lit, f)

    def status(self, frame=None):
        """The message line's text (the turn prompt, a verdict, the congratulation,
        the restart notice) in frame or the picture now; None when it shows none."""
        f = self.picture() if frame is None else frame
        for text, x, y in MESSAGES:
            if text_at(f, text, x, y):
                return text
        return None

    def score(self, frame=None):
        """The score line's number in frame or the picture now; None when there is none."""
        return read_score(self.picture() if frame is None else frame)

    def wait_status(self, text, timeout, since=None):
        """Waits for the message line to show text; (time, frame) or (None, last picture)."""
        return self.wait_frame(lambda f: self.status(f) == text, timeout, self.since if since is None else since)

    # -- built on the verbs -------------------------------------------------

    def play_round(self, length, score=0, **entry):
        """Watches a demonstration of length colours and enters it back; returns the Demonstration."""
        demo = self.watch_demonstration(length, score=score)
        for i, c in enumerate(demo.colours):
            self.enter_colour(c, last=(i == length - 1), **entry)
        return demo


class DesktopPlayer(Player):
    """The game on an X server: screen grabs and XTest input through screen, a
    Session or any XScreen with alive() (the Windows game under Wine)."""

    name = 'desktop'

    def __init__(self, screen, board):
        super().__init__(board)
        self.screen = screen

    def now(self):
        return time.monotonic()

    def alive(self):
        return self.screen.alive()

    def picture(self):
        return self.screen.grab()

    def wait_frame(self, pred, timeout, since=None, box=None, interval=0.003):
        """Grabs pictures (of box (x, y, w, h) alone, if given) until pred is
        true; since is always past, each grab being of the screen now."""
        return self.screen.wait_frame(pred, timeout, box, interval)

    def key(self, name, hold=HOLD):
        t = time.monotonic()
        self.since = t
        self.screen.key(name, hold)
        return t

    def end(self, timeout=5):
        self.key('Escape')
        return self.screen.wait_exit(timeout) is not None

    def _pictures(self, since, timeout, quick):
        deadline, seen_lit = time.monotonic() + timeout, False
        while True:
            began = time.monotonic()
            if quick:
                t = began
                board = self.screen.grab(*BOARD_BOX)
                done = time.monotonic()
                lit = self.board.lit_codes(board, BOARD_BOX[:2], QUICK_STEP)
                f, prompt = None, seen_lit and not lit and self.screen.text_at(*PROMPT)
            else:
                f = self.screen.grab()
                t = done = time.monotonic()
                lit, prompt = self.board.lit_codes(f), text_at(f, *PROMPT)
            seen_lit = seen_lit or bool(lit)
            yield t, f, lit, prompt, (began, done)
            if t > deadline or not self.screen.alive():
                return
            if not quick:
                time.sleep(0.002)

    def _press(self, code, x, y, button, kind, hold, quick):
        assert kind == 'mouse', 'the desktop has a mouse, not a %s' % kind
        if quick:
            # The pointer is there before the button goes down: the time is the press's alone.
            self.screen.move(x, y)
            time.sleep(0.02)
        return self.screen.press(x, y, button)

    def _let_go(self, pressed_at, button, kind, hold):
        rest = hold - (time.monotonic() - pressed_at)
        if rest > 0:
            time.sleep(rest)
        self.screen.release(button)
        released = time.monotonic()
        self.screen.move(*PARK)
        return released

    def _wait_cell(self, code, lit, timeout, since, quick):
        def state(f):
            return (self.board.cell_state(f, code, origin, step) == 'lit') == lit
        if quick:
            origin, step, look = CELLS[code], QUICK_STEP, dict(box=cell_box(code), interval=0)
        else:
            origin, step, look = (0, 0), 1, {}
        return self.wait_frame(state, timeout, since, **look)


# What the page says once the game has ended (Escape, a loss, a win).
ENDED = 'the game has ended'
AGAIN = 'play again'


class PagePlayer(Player):
    """The game's page in a browser (a web.Page): the pictures its hooks noted,
    on the page's clock, and W3C input the browser makes into trusted events."""

    name = 'page'
    drawn_between = True

    def __init__(self, page, board):
        super().__init__(board)
        self.page = page
        self.name = page.name

    def open(self, url):
        """Loads the game's page from url; returns self."""
        self.page.open(url)
        self.since = None
        return self

    def now(self):
        return self.page.now()

    def picture(self):
        return self.page.grab()

    def wait_frame(self, pred, timeout, since=None):
        return self.page.wait_frame(pred, timeout, since)

    def key(self, name, hold=HOLD):
        t = self.page.now()
        self.since = t
        self.page.key(name, hold)
        return t

    def ended(self):
        """True when the page says the game has ended and offers another."""
        text = self.page.text().lower()
        return ENDED in text and AGAIN in text

    def alive(self):
        return not self.ended()

    def end(self, timeout=5):
        self.key('Escape')
        return bool(wait_until(self.ended, timeout, 0.1))

    def _pictures(self, since, timeout, quick):
        # The last light may go out in the very picture that shows the prompt.
        for t, f in self.page.pictures(since, timeout):
            yield t, f, self.board.lit_codes(f), text_at(f, *PROMPT), self.page.came_up(t)

    def _press(self, code, x, y, button, kind, hold, quick):
        # The whole press, down, held and up, is one action: it returns once done.
        if kind in ('key', 'keypad', 'space'):
            t = self.page.now()
            self.page.key({'key': str(code), 'keypad': 'KP_%d' % code, 'space': 'space'}[kind], hold)
            return t
        return self.page.click(x, y, hold=hold, kind=kind, button=button - 1)

    def _wait_cell(self, code, lit, timeout, since, quick):
        return self.wait_frame(lambda f: (self.board.cell_state(f, code) == 'lit') == lit, timeout, since)
