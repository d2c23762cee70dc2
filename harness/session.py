"""One game process on its own X server, with its own HOME, recorded and driven."""
import os
import subprocess
import tempfile
import time

from Xlib import display as xdisplay

from .config import paths
from .processes import OWNED, group_alive, kill_group, wait_until
from .screen import PARK
from .sound import PYTHON, READER, Recording
from .xinput import XScreen
from .xserver import Xvfb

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

# The tests' own sound card (bb_sink.c): plays in real time, records what it
# played and notes the buffer it was given and every underrun.
CARD = '''pcm_type.timedsink { lib "%s" }
pcm.!default {
    type plug
    slave { pcm "card"; format S16_LE }
}
pcm.card { type timedsink; file "%s"; log "%s" }
'''


def card_events(log, kind):
    """The lines of one kind ('params' RATE CHANNELS PERIOD BUFFER, 'start', 'xrun',
    'take' T QUEUED)
    in the card's log, split, less their kind."""
    try:
        with open(log) as f:
            return [line.split()[1:] for line in f if line.split()[0] == kind]
    except FileNotFoundError:
        return []


FAKE_XMESSAGE = '''#!/bin/sh
# Stands in for xmessage so an error box never waits for a click.
printf '%%s\\n' "$*" >> %s
'''



class Session(XScreen):
    """One game process, alone on its own X server, recorded and driven.

    Arguments (all optional):
      binary   the game executable (default: the installed paths' game)
      cwd      working directory (default: their run_dir, where images/ and sounds/ are)
      prefix   command prefix, e.g. ['valgrind', '--error-exitcode=99']
      env      extra environment variables (override the harness's own)
      display  False: no X server, DISPLAY unset
      sound    'record' (ALSA file plugin capture), 'card' (the tests' own
               card, in real time, with the game's own buffer), 'none' (an
               ALSA config with no usable device), or 'system' (leave ALSA alone)
      start    False: only prepare; call start() yourself
      screen   Xvfb's screen geometry and depth (grab reads any depth)
    Use as a context manager or call close(); close() always kills the game's
    process group and the X server, whatever happened.
    """

    def __init__(self, binary=None, cwd=None, prefix=(), env=None, display=True,
                 sound='record', start=True, screen='1024x768x24'):
        self.binary = binary or paths().game
        self.cwd = cwd or paths().run_dir
        self.prefix = list(prefix)
        self.extra_env = dict(env or {})
        self.tmp = tempfile.TemporaryDirectory(prefix='fourtones-bb-')
        self.home = os.path.join(self.tmp.name, 'home')
        os.makedirs(self.home)
        self.stdout_path = os.path.join(self.tmp.name, 'stdout')
        self.stderr_path = os.path.join(self.tmp.name, 'stderr')
        self.xmessage_log = os.path.join(self.tmp.name, 'xmessage.log')
        self.recording = Recording(os.path.join(self.tmp.name, 'capture'))
        self.card_log = os.path.join(self.tmp.name, 'card.log')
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
        # The game's own driver paces the null device's capture by the clock,
        # so it is the game's own buffer that every sound mode hears.
        if self.sound == 'card':
            assert paths().sink, 'no sound card plugin (BB_SINK) to play into'
            with open(os.path.join(self.home, '.asoundrc'), 'w') as f:
                f.write(CARD % (paths().sink, self.recording.path, self.card_log))
        elif self.sound == 'record':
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

    def connect(self):
        """Opens the harness's own connection to the session's X server (once); returns it."""
        if self.xd is None:
            self.xd = xdisplay.Display(self.xvfb.display)
            self.root = self.xd.screen().root
        return self.xd

    def start(self):
        """Starts the game (its own process group) and, with a display, parks the pointer in its window."""
        if self.xvfb and self.xd is None:
            self.connect()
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

    def card_events(self, kind):
        """The card's log lines of one kind ('params', 'start', 'xrun'), split."""
        return card_events(self.card_log, kind)

    def card_dry(self, since):
        """The times (seconds from the stream's start) the card ran dry at or after
        since (the monotonic clock, as the player's). Before the game is started
        no tone can play: an underrun while the stream starts is silence."""
        start = float(self.card_events('start')[0][0])
        return [float(t) - start for t, in self.card_events('xrun') if float(t) >= since]

    def card_buffer(self):
        """(frames a period, periods) the game set on the card, or None."""
        p = self.card_events('params')
        return (int(p[-1][2]), int(p[-1][3]) // int(p[-1][2])) if p else None

    def stderr(self):
        """What the game wrote to standard error so far."""
        with open(self.stderr_path, 'rb') as f:
            return f.read().decode(errors='replace')
