"""What a screen reader on Linux gets of the game: Chromium shown on an Xvfb of
its own, with a D-Bus session and the AT-SPI bus of its own and a reader said to
be on, and a listener on that bus as Orca listens (atspi_listen.py). Over a round
played from the keyboard, the texts inserted into the page's polite live region
are the game's own, each once, in order; with the colours' names turned off,
nothing else."""
import json
import os
import subprocess
import threading
import time

import harness as H
from harness import web as W

HERE = os.path.dirname(os.path.abspath(__file__))


class ReaderDesktop:
    """A session bus, the accessibility bus with a reader on, an X server and
    the listener; everything started here is ended by close()."""

    def __init__(self):
        self.procs, self.heard, self.xvfb = [], [], None
        self.env = {}
        try:
            bus = H.start(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.procs.append(bus)
            self.env['DBUS_SESSION_BUS_ADDRESS'] = bus.stdout.readline().strip()
            self.xvfb = H.Xvfb('1280x1024x24')
            # Chromium joins the accessibility bus only where a desktop says assistive technology is on.
            self.env.update(DISPLAY=self.xvfb.display, ACCESSIBILITY_ENABLED='1')
            env = dict(os.environ, **self.env)
            env.pop('NO_AT_BRIDGE', None)
            self.procs.append(H.start(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'], env=env,
                                      stderr=subprocess.DEVNULL))
            time.sleep(1)
            subprocess.run(['dbus-send', '--session', '--dest=org.a11y.Bus', '/org/a11y/bus',
                            'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled',
                            'variant:boolean:true'], check=True, env=env)
            listener = H.start(['/usr/bin/python3', os.path.join(HERE, 'atspi_listen.py')], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.procs.append(listener)
            threading.Thread(target=lambda: [self.heard.append(json.loads(line)) for line in listener.stdout],
                             daemon=True).start()
        except BaseException:
            self.close()
            raise

    def close(self):
        for p in reversed(self.procs):
            H.end_tree(p)
        self.procs = []
        if self.xvfb:
            self.xvfb.stop()
            self.xvfb = None


def headed_chromium(desktop):
    """Chromium shown on the desktop's X server, its accessibility on; returns a Page."""
    saved = {k: os.environ.get(k) for k in list(desktop.env) + ['NO_AT_BRIDGE']}
    os.environ.update(desktop.env)
    os.environ.pop('NO_AT_BRIDGE', None)
    try:
        args = ['--force-renderer-accessibility']
        return W.chromium(args=args, headless=False)
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v


def test_a_screen_reader_hears_each_text_of_a_round_once(server, board):
    desktop = ReaderDesktop()
    try:
        page = headed_chromium(desktop)
        try:
            p = H.PagePlayer(page, board).open(server.url())
            p.wait_instructions()
            # The colours' names off, as for a player who wants the tones alone: the region tells the texts only.
            page.js('(document.getElementById("naming").scrollIntoView(), 0)')
            page.press_at(*page.centre('#naming'))
            assert page.js('document.getElementById("naming").getAttribute("aria-pressed")') == 'false'
            page.js('(document.getElementById("canvas").focus(), 0)')
            time.sleep(0.5)
            start = len(desktop.heard)
            demo = p.watch_demonstration(3, since=p.key('Return'))
            for i, c in enumerate(demo.colours):
                p.enter_colour(c, kind='key', hold=0.05, last=i == 2)
            t, _ = p.wait_status(H.CORRECT[0], 5)
            assert t is not None, 'the round was not cleared'
            p.watch_demonstration(None, score=1, since=t)
            time.sleep(0.5)
        finally:
            page.close()
        # What the reader is told of the live region's lines (the rest are the
        # page's own structure: embedded-object characters, the address bar).
        told = [text for text, role, live in desktop.heard[start:] if live == 'polite' and role == 'paragraph']
        H.measured('reader', 'AT-SPI text inserts in the live region over a round: %s' % told)
        assert told == [H.score_text(0)[0], H.PROMPT[0], H.CORRECT[0], H.score_text(1)[0], H.PROMPT[0]], \
            'a screen reader was told %s (all inserts: %s)' % (told, desktop.heard[start:])
    finally:
        desktop.close()
