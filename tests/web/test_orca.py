"""The game played by ear with a real screen reader: Orca speaking through
speech-dispatcher (espeak-ng into ALSA's null device), Chromium shown on an
Xvfb with a window manager, a D-Bus session and an accessibility bus of the
test's own. Keys are real X keys, as a person's, so Orca sees each one first;
no pointer is used and Orca's mode keys never pressed. What Orca said is read
from speech-dispatcher's log: each message's text, with its time."""
import os
import re
import shutil
import subprocess
import threading
import time

import numpy as np
import pytest

import harness as H
from harness import web as W
from harness.screen import NAMES

PACKAGES = 'orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng'
ESPEAK_MODULE = '/usr/lib/speech-dispatcher-modules/sd_espeak-ng'
MISSING = [p for p, there in (('orca', shutil.which('orca')), ('speech-dispatcher', shutil.which('speech-dispatcher')),
                              ('speech-dispatcher-espeak-ng', os.path.exists(ESPEAK_MODULE)),
                              ('xdotool', shutil.which('xdotool'))) if not there]
needs_orca = pytest.mark.skipif(bool(MISSING), reason='needs %s (missing: %s)' % (PACKAGES, ' '.join(MISSING)))

SPEECHD_CONF = '''LogLevel 5
LogDir "{log}"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "en"
Include "/etc/speech-dispatcher/clients/*.conf"
'''

# A line of speech-dispatcher's log at LogLevel 5: "[Fri Jan  1 19:08:22 2027 : 153389] speechd:  17:DATA:|TEXT".
STAMP = re.compile(r'^\[(\w+ \w+ +\d+ [\d:]+ \d+) : (\d+)\] (.*)$')
DATA = re.compile(r'^speechd:\s+(\d+):DATA:\|(.*)$')


def said(lines):
    """[(time.time() seconds, text)] of each message a client asked speech-dispatcher to
    speak: the DATA lines after a SPEAK, up to the lone '.', markup taken out.

    lines: [(when the line was read, line)]. A stamp's microseconds are exact,
    but its seconds are read apart from them, at times a second behind; so a
    line's time is the last one before it was read that has its microseconds."""
    out, message, client = [], None, None
    for read, line in lines:
        m = STAMP.match(line)
        if not m:
            continue
        at = int(read) + int(m.group(2)) / 1e6
        if at > read + 0.01:
            at -= 1
        m = DATA.match(m.group(3))
        if not m:
            continue
        who, data = m.group(1), m.group(2)
        if message is None:
            if data == 'SPEAK':
                message, client = (at, []), who
        elif who == client:
            if data == '.':
                out.append((message[0], re.sub(r'\s+', ' ', re.sub(r'<[^>]*>', '', ' '.join(message[1]))).strip()))
                message = None
            else:
                message[1].append(data)
    return out


class LogFollower(threading.Thread):
    """Reads a log as it grows, noting when each line was read."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path, self.lines, self.stopping = path, [], False

    def run(self):
        f, rest = None, ''
        while not self.stopping:
            if f is None and os.path.exists(self.path):
                f = open(self.path, errors='replace')
            chunk = f.read() if f else ''
            if chunk:
                now = time.time()
                rest += chunk
                *whole, rest = rest.split('\n')
                self.lines.extend((now, line) for line in whole)
            else:
                time.sleep(0.005)
        if f:
            f.close()

    def stop(self):
        self.stopping = True
        self.join(5)


class OrcaDesktop:
    """A desktop a screen reader's user has: X with Openbox, a session bus, the
    accessibility bus with assistive technology on, speech-dispatcher and Orca
    with its default settings, in a home of its own. close() ends every process
    it started, by pid."""

    def __init__(self, root):
        self.procs, self.xvfb, self.xd = [], None, None
        home, run, conf, self.logdir = (os.path.join(root, d) for d in ('home', 'run', 'speechd', 'log'))
        for d in (home, run, conf, self.logdir):
            os.makedirs(d, exist_ok=True)
        os.chmod(run, 0o700)
        with open(os.path.join(conf, 'speechd.conf'), 'w') as f:
            f.write(SPEECHD_CONF.format(log=self.logdir))
        self.log = LogFollower(os.path.join(self.logdir, 'speech-dispatcher.log'))
        self.log.start()
        try:
            bus = H.start(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.procs.append(bus)
            self.env = {'DBUS_SESSION_BUS_ADDRESS': bus.stdout.readline().strip(), 'HOME': home,
                        'XDG_CONFIG_HOME': os.path.join(home, '.config'), 'XDG_DATA_HOME': os.path.join(home, '.local'),
                        'XDG_CACHE_HOME': os.path.join(home, '.cache'), 'XDG_RUNTIME_DIR': run}
            self.xvfb = H.Xvfb('1280x1024x24')
            # Chromium joins the accessibility bus only where a desktop says assistive technology is on.
            self.env.update(DISPLAY=self.xvfb.display, ACCESSIBILITY_ENABLED='1')
            env = self.environ()
            from Xlib import display
            self.xd = display.Display(self.xvfb.display)
            # Orca follows the active window, which a window manager makes.
            self.procs.append(H.start_openbox(self.xd, env))
            self.procs.append(H.start(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'], env=env,
                                      stderr=subprocess.DEVNULL))
            H.wait_until(lambda: subprocess.run(
                ['dbus-send', '--session', '--dest=org.a11y.Bus', '/org/a11y/bus',
                 'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled',
                 'variant:boolean:true'], env=env, stderr=subprocess.DEVNULL).returncode == 0, 10, 0.1)
            self.procs.append(H.start(['speech-dispatcher', '-s', '-t', '0', '-C', conf], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            assert H.wait_until(lambda: os.path.exists(os.path.join(run, 'speech-dispatcher', 'speechd.sock')),
                                20, 0.05), 'speech-dispatcher did not start'
            # Orca runs one to a user: it will not start beside another, and
            # --replace kills every other one of the user's, the tester's own
            # reader too. Alone in process namespaces of its own, it sees none.
            self.procs.append(H.start(['unshare', '--user', '--map-root-user', '--pid', '--fork', '--mount-proc',
                                       '--kill-child', 'orca'], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
            assert H.wait_until(lambda: any('Screen reader on' in t for _, t in self.said()), 30, 0.1), \
                'Orca did not speak'
        except BaseException:
            self.close()
            raise

    def environ(self):
        env = dict(os.environ, **self.env)
        env.pop('NO_AT_BRIDGE', None)
        return env

    def key(self, name):
        """Presses and releases one X key (xdotool's names: Return, 1, r, Escape)."""
        subprocess.run(['xdotool', 'key', name], env=self.environ(), check=True)

    def said(self):
        return said(list(self.log.lines))

    def close(self):
        for p in reversed(self.procs):
            H.end_tree(p)
        self.procs = []
        self.log.stop()
        if self.xd:
            self.xd.close()
            self.xd = None
        if self.xvfb:
            self.xvfb.stop()
            self.xvfb = None


def headed_chromium(desktop):
    """Chromium shown on the desktop's X server, its accessibility on; returns a Page."""
    saved = dict(os.environ)
    os.environ.update(desktop.environ())
    os.environ.pop('NO_AT_BRIDGE', None)
    try:
        return W.chromium(args=['--force-renderer-accessibility'], headless=False)
    finally:
        os.environ.clear()
        os.environ.update(saved)


def said_since(desktop, t0, wanted=None, timeout=0):
    """What was said at or after t0 (time.time()); waits up to timeout for a message holding wanted."""
    def now():
        got = [(t, s) for t, s in desktop.said() if t >= t0]
        return got if wanted is None or any(wanted in s for _, s in got) else None
    return H.wait_until(now, timeout, 0.1) or [(t, s) for t, s in desktop.said() if t >= t0]


def press(p, desktop, code):
    """Types a colour's digit and waits until the game has lit and redrawn that colour."""
    t = p.now()
    desktop.key(str(code))
    lit, _ = p.wait_frame(lambda f: p.board.cell_state(f, code) == 'lit', 5, t)
    assert lit is not None, 'the key %d did not reach the game (Orca said: %s)' % (code, desktop.said()[-3:])
    p.wait_frame(lambda f: p.board.cell_state(f, code) != 'lit', 5, lit)


def demonstration_said(demo, heard, wall, frame):
    """The colour names said while the demonstration showed its colours, as
    [(colour index, name, seconds after that colour lit)]; a name counts for the
    colour lit when it was said (a frame's early stamp allowed)."""
    starts = [demo.lit_at + i * demo.per for i in range(len(demo.colours))] + [demo.dark_at]
    out = []
    for t, s in heard:
        if s.replace(' again', '') not in NAMES.values():
            continue
        at = t - wall
        for i in range(len(demo.colours)):
            if starts[i] - frame <= at < starts[i + 1]:
                out.append((i, s, at - starts[i]))
    return out


@needs_orca
def test_a_round_played_by_ear_and_lost(server, board, tmp_path):
    desktop = OrcaDesktop(str(tmp_path))
    try:
        page = headed_chromium(desktop)
        try:
            p = H.PagePlayer(page, board)
            opened = time.time()
            p.open(server.url())
            p.wait_instructions()
            # The page clock's zero on the wall clock, as speech-dispatcher stamps.
            wall = page.js('performance.timeOrigin') / 1000.0
            greeting = said_since(desktop, opened, 'Four Tones game', 10)
            time.sleep(1.0)
            greeting = said_since(desktop, opened)

            # R on the instruction screen reaches the game too: it restarts.
            restarted = time.time()
            desktop.key('r')
            assert H.RESTARTING[0] in [s for _, s in said_since(desktop, restarted, H.RESTARTING[0], 5)], \
                'R did not reach the game: Orca said %s' % said_since(desktop, restarted)
            time.sleep(1.5)
            demos = []
            since = p.now()
            desktop.key('Return')
            demos.append(p.watch_demonstration(3, since=since))
            for code in demos[0].colours:
                press(p, desktop, code)
            t, _ = p.wait_status(H.CORRECT[0], 5)
            assert t is not None, 'the round played by ear was not cleared'
            demos.append(p.watch_demonstration(4, score=1, since=t))
            wrong = demos[1].colours[0] % 4 + 1
            for code in [wrong] + demos[1].colours[1:]:
                press(p, desktop, code)
            assert H.wait_until(p.ended, 10, 0.1), 'the game did not end after a wrong round'
            heard = said_since(desktop, opened, 'Final score', 10)
            frames = [t for t, _ in page.seen]
            # Play again, from the keyboard: the reader starts on the game, once.
            again = time.time()
            desktop.key('Return')
            said_since(desktop, again, 'Four Tones game', 15)
            time.sleep(1.5)
            anew = said_since(desktop, again)
            # And Esc ends the new game.
            quitting = time.time()
            desktop.key('Escape')
            ended = said_since(desktop, quitting, 'has ended', 10)
            everything = said_since(desktop, opened)
        finally:
            page.close()
    finally:
        desktop.close()

    transcript = ['%+7.3f %s' % (t - opened, s) for t, s in everything]
    H.measured('orca', 'what Orca said over one game (seconds from the page\'s opening):\n  ' + '\n  '.join(transcript))
    texts = [s for _, s in heard]
    texts_anew = [s for _, s in anew]

    # On focus: the game, by its name and how to play it, once; nothing of the loading note.
    assert [s for _, s in greeting if 'Four Tones game' in s] != [], 'the game was not named on focus: %s' % greeting
    assert sum('Four Tones game' in s for s in texts) == 1, 'the game was named other than once: %s' % transcript
    assert sum('repeat them with the keys 1 to 4' in s for s in texts) == 1, \
        'how to play was said other than once: %s' % transcript
    assert not any('Loading Four Tones' in s for s in texts), 'the hidden loading note was said: %s' % transcript

    # The colours by name, in the order shown, each said while it was the colour lit.
    gaps = [b - a for a, b in zip(frames, frames[1:]) if b - a > 0]
    frame = sorted(gaps)[len(gaps) // 2] if gaps else 1 / 60
    for demo in demos:
        named = demonstration_said(demo, heard, wall, frame)
        H.measured('orca', 'a demonstration of %s, %.0f ms a colour: said %s' % (
            [NAMES[c] for c in demo.colours], demo.per * 1000, [(n, '%+.0f ms' % (d * 1000)) for _, n, d in named]))
        # A colour lit twice in a row is said the second time with "again", a third time without.
        wanted, again = [], False
        for i, c in enumerate(demo.colours):
            again = i > 0 and demo.colours[i - 1] == c and not again
            wanted.append(NAMES[c] + (' again' if again else ''))
        assert [(i, n) for i, n, _ in named] == list(enumerate(wanted)), \
            'shown %s, said %s while they showed (transcript: %s)' % (
                [NAMES[c] for c in demo.colours], named, transcript)
        # Soon enough for the shortest colour the game shows, a twentieth round's 525 ms.
        late = [(n, d) for _, n, d in named if d >= 0.5]
        assert not late, '%s said 500 ms or more after its colour lit' % late

    # Each verdict once, in order, and the loss's "GAME OVER" once after the
    # right round's: Orca says the two lines of the loss, drawn together, in
    # either order (measured: now and then "GAME OVER" first).
    verdicts = [s for s in texts if s in (H.CORRECT[0], H.WRONG[0])]
    assert verdicts == [H.CORRECT[0], H.WRONG[0]], 'the verdicts said: %s' % verdicts
    lines = [s for s in texts if s in (H.CORRECT[0], H.GAMEOVER[0])]
    assert lines == [H.CORRECT[0], H.GAMEOVER[0]], 'the verdicts and "%s" said: %s' % (H.GAMEOVER[0], lines)
    ends = [s for s in texts if 'has ended' in s]
    assert len(ends) == 1 and 'Final score: 1' in ends[0], 'the end note said: %s' % ends
    assert texts.index(ends[0]) > max(texts.index(H.WRONG[0]), texts.index(H.GAMEOVER[0])), \
        'the end note came before the loss: %s' % transcript

    # After Play again, a new game in the same page: the focus moving onto
    # the game names it once, with no page read through nor stale note.
    assert sum('Four Tones game' in s for s in texts_anew) == 1, 'after Play again Orca said: %s' % texts_anew
    assert sum('repeat them with the keys 1 to 4' in s for s in texts_anew) == 1, \
        'after Play again how to play was said other than once: %s' % texts_anew
    stale = [s for s in texts_anew if 'Loading Four Tones' in s or 'heading level' in s or 'has ended' in s]
    assert not stale, 'after Play again Orca also said %s (all: %s)' % (stale, texts_anew)
    assert any('has ended' in s for _, s in ended), 'Esc did not end the game: Orca said %s' % ended


# Notes every buffer the page starts playing, with its page time: [time, rate, samples].
_STARTS = '''(function () {
    const started = window.__started = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function () {
        const b = this.buffer;
        started.push([performance.now() / 1000, b.sampleRate, Array.from(b.getChannelData(0).subarray(0, 8192))]);
        return start.apply(this, arguments);
    };
    return true;
})()'''


def test_the_tones_are_learned_without_an_entry(chromium, server, board, tones):
    """Headless: on the instruction screen the page's control plays each colour's
    tone, each as its name is said; the game is not pressed, so the first round
    is then cleared by exactly its own three entries."""
    p = H.PagePlayer(chromium, board).open(server.url())
    p.wait_instructions()
    chromium.listen()
    chromium.js(_STARTS)
    chromium.js('(function(){window.__said = []; new MutationObserver(function (c) { c.forEach(function (m) {'
                ' m.addedNodes.forEach(function (n) { window.__said.push([performance.now() / 1000, n.textContent]); });'
                ' }); }).observe(document.getElementById("spoken"), {childList: true}); return true;})()')
    chromium.js('(document.getElementById("learn").scrollIntoView(), 0)')
    assert not chromium.js('document.getElementById("learn").disabled'), 'the tones cannot be heard on the instruction screen'
    chromium.press_at(*chromium.centre('#learn'))
    assert H.wait_until(lambda: len(chromium.js('window.__started')) >= 4, 8, 0.1), \
        'the page played %d tones' % len(chromium.js('window.__started'))
    started, said_at = chromium.js('window.__started'), chromium.js('window.__said')
    heard = [min(tones.freq, key=lambda c: abs(tones.freq[c] - H.dominant_frequency(np.array(x[2048:]), rate)))
             for _, rate, x in started]
    assert heard == [1, 2, 3, 4], 'the tones played were those of %s' % [NAMES[c] for c in heard]
    assert [s for _, s in said_at] == [NAMES[c] for c in (1, 2, 3, 4)], 'said with the tones: %s' % said_at
    for (ts, _, _), (tn, name) in zip(started, said_at):
        assert 0 <= ts - tn < 0.5, '%s was said %.0f ms from its tone' % (name, (ts - tn) * 1000)
    # The game saw none of it: the first round takes its three entries and no more.
    chromium.js('(document.getElementById("canvas").focus(), 0)')
    demo = p.watch_demonstration(3, since=p.key('Return'))
    assert chromium.js('document.getElementById("learn").disabled'), 'the tones control stayed on in play'
    for i, c in enumerate(demo.colours):
        p.enter_colour(c, kind='key', hold=0.05, last=i == 2)
    t, _ = p.wait_status(H.CORRECT[0], 5)
    assert t is not None, 'the round after the tones was not cleared (page words: %s)' % chromium.words()
