"""How late the game's tones are heard: play_sample to the first recorded
sample of its tone, and the tone against its light, through three ways to a
speaker, each against its floor.

  card      ALSA straight to a sound card of the benchmark's own (the ALSA
            plugin harness/bb_sink.c: it plays in real time, as a
            card's pointer moves, and records each frame as it is played);
  pulse     a PulseAudio server of its own, ALSA's pulse plugin, a null
            sink recorded from its monitor;
  pipewire  a PipeWire server of its own (with WirePlumber) through its
            PulseAudio protocol, a null sink recorded from its monitor and,
            to time what the sink itself took, from its own ports.

Each runs the game with the probe preloaded (bench/probe.c: its play_sample
calls, its writes to ALSA and the buffer ALSA granted it), watches the first
two demonstrations, repeats the first and makes presses in the second
round's turn that never complete it. The floor beside each figure is one
mixing step (the median step between the game's writes to ALSA, measured in
the same run: one period of its driver) plus the device's or the server's
own period: a tone is mixed in the first step after its call, and the
device plays it a period later. The card is also played once with a busy
loop on one of the benchmark's cores, for the underruns that causes and
whether the buffer grew after the first.
"""
import os
import re
import shutil
import statistics
import struct
import subprocess
import tempfile
import time

import common as C
import harness as H
import probe
import sound
from harness.session import CARD, card_events
from report import yes

LIGHT_MS = 15.0         # a tone within this of its light
CARD_MS = 15.0          # call to heard through ALSA straight
SERVER_MS = 15.0        # call to heard through a server, above its own period
RATE = 44100
# The PipeWire graph's period (frames), held so that the floor is known: 512.
# Held at Debian's default of 1024 the game's tones came some 20 ms later.
QUANTUM = 512


class PathError(Exception):
    pass


def wav_header(rate, channels):
    """A WAV header for a stream of unknown length of 16-bit frames."""
    return (b'RIFF\xff\xff\xff\xffWAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * channels * 2,
                                                            channels * 2, 16) + b'data\xff\xff\xff\xff')


def raw_recording(path, rate, channels):
    """A Recording of bb_reader's records of raw 16-bit frames: the records are
    put behind a header record of their own, as the card writes them."""
    with open(path, 'rb') as f:
        data = f.read()
    t = struct.unpack_from('<d', data)[0] if len(data) >= 8 else 0.0
    head = wav_header(rate, channels)
    with open(path + '.wav-records', 'wb') as f:
        f.write(struct.pack('<dI', t, len(head)) + head + data)
    return H.Recording(path + '.wav-records').load()


# --------------------------------------------------------------------------
# The ways to a speaker
# --------------------------------------------------------------------------

class Card:
    """ALSA straight to the benchmark's own card."""
    name = 'ALSA straight (own card)'
    key = 'card'

    def __init__(self, cfg, tmp):
        self.capture = os.path.join(tmp, 'card.capture')
        self.log = os.path.join(tmp, 'card.log')
        self.asoundrc = CARD % (cfg.sink, self.capture, self.log)
        self.env = {}

    def recording(self):
        return H.Recording(self.capture).load()

    def period_ms(self):
        """The card's period as the program set it (ms)."""
        p = card_events(self.log, 'params')
        if not p:
            raise PathError('the card saw no buffer set')
        return 1000.0 * int(p[-1][2]) / int(p[-1][0])

    def xruns(self):
        return len(card_events(self.log, 'xrun'))

    def close(self):
        pass


class Pulse:
    """A PulseAudio server of its own, a null sink recorded from its monitor.

    A null sink with nothing playing hands its monitor nothing, so a stream of
    silence keeps it running from the start."""
    name = 'PulseAudio 16 (null sink)'
    key = 'pulse'
    FORMAT = ['--raw', '--format=s16le', '--rate=%d' % RATE, '--channels=2']

    def __init__(self, cfg, tmp):
        self.procs = []
        self.tmp = tmp
        self.runtime = os.path.join(tmp, 'runtime')
        os.makedirs(self.runtime, mode=0o700)
        self.env = {'XDG_RUNTIME_DIR': self.runtime}
        self.penv = dict(os.environ, HOME=tmp, XDG_RUNTIME_DIR=self.runtime)
        self.penv.pop('DISPLAY', None)
        self.capture = os.path.join(tmp, 'monitor.capture')
        self.asoundrc = 'pcm.!default pulse\nctl.!default pulse\n'
        try:
            self.start_server()
            if not H.wait_until(lambda: subprocess.run(['pactl', 'info'], env=self.penv, capture_output=True)
                                .returncode == 0, 15, 0.1):
                raise PathError('%s did not start: %s' % (self.name, self.server_log()))
            self.sink = self.sink_name()
            self.start(['pacat', '-d', self.sink] + self.FORMAT + ['/dev/zero'])
            rec = self.start(['parec', '-d', self.sink + '.monitor', '--latency-msec=2'] + self.FORMAT,
                             stdout=subprocess.PIPE)
            self.start(['/usr/bin/python3', H.sound.READER, self.capture], stdin=rec.stdout)
            rec.stdout.close()
            if not H.wait_until(lambda: os.path.exists(self.capture) and os.path.getsize(self.capture) > 40000,
                                15, 0.05):
                raise PathError('nothing could be recorded from the %s null sink' % self.name)
        except BaseException:
            self.close()
            raise

    def start_server(self):
        self.start(['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit',
                    '-L', 'module-null-sink sink_name=fourtones rate=%d channels=2' % RATE,
                    '-L', 'module-native-protocol-unix'], log=open(os.path.join(self.tmp, 'server.log'), 'wb'))

    def server_log(self):
        try:
            with open(os.path.join(self.tmp, 'server.log'), 'rb') as f:
                return f.read().decode(errors='replace')[-600:]
        except FileNotFoundError:
            return ''

    def sink_name(self):
        return 'fourtones'

    def start(self, argv, log=None, stdin=None, stdout=None):
        p = H.start(argv, env=self.penv, stdin=stdin or subprocess.DEVNULL,
                    stdout=stdout or subprocess.DEVNULL, stderr=log or subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def recording(self):
        return raw_recording(self.capture, RATE, 2)

    def period_ms(self):
        """The null sink's latency as the server configured it while the game played (ms)."""
        return self.sink_latency_ms

    def note_playing(self):
        """Called while the game plays: reads what the server set for it."""
        out = subprocess.run(['pactl', 'list', 'sinks'], env=self.penv, capture_output=True, text=True).stdout
        m = re.search(r'Latency: \d+ usec, configured (\d+) usec', out)
        self.sink_latency_ms = int(m.group(1)) / 1000.0 if m else float('nan')

    def xruns(self):
        return None

    def close(self):
        for p in reversed(self.procs):
            H.kill_group(p)
        self.procs = []


PIPEWIRE_CONF = '''# A private PipeWire: its own null sink, the PulseAudio protocol, nothing else.
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    default.clock.rate = %(rate)d
    default.clock.allowed-rates = [ %(rate)d ]
    default.clock.quantum = %(quantum)d
    default.clock.min-quantum = %(quantum)d
    default.clock.max-quantum = %(quantum)d
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver
               node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = fourtones
               media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = %(rate)d
               monitor.channel-volumes = true priority.driver = 30000 } }
]
'''


# Its PulseAudio server, a client of the daemon, as pipewire-pulse runs it.
PIPEWIRE_PULSE_CONF = '''context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse args = { server.address = [ "unix:native" ] } }
]
'''


class PipeWire(Pulse):
    """A PipeWire server of its own (with WirePlumber and a D-Bus session bus,
    which WirePlumber needs), reached through its PulseAudio protocol."""
    name = 'PipeWire 0.3 (null sink, PulseAudio protocol)'
    key = 'pipewire'

    def start_server(self):
        conf = os.path.join(self.tmp, 'pipewire.conf')
        with open(conf, 'w') as f:
            f.write(PIPEWIRE_CONF % {'rate': RATE, 'quantum': QUANTUM})
        bus = self.start(['dbus-daemon', '--session', '--nofork', '--print-address=1'], stdout=subprocess.PIPE)
        addr = bus.stdout.readline().decode().strip()
        if not addr:
            raise PathError('no D-Bus session bus for WirePlumber')
        self.penv['DBUS_SESSION_BUS_ADDRESS'] = addr
        self.penv['PULSE_RUNTIME_PATH'] = os.path.join(self.runtime, 'pulse')
        log = open(os.path.join(self.tmp, 'server.log'), 'wb')
        self.start(['pipewire', '-c', conf], log=log)
        if not H.wait_until(lambda: os.path.exists(os.path.join(self.runtime, 'pipewire-0')), 10, 0.05):
            raise PathError('PipeWire did not start: %s' % self.server_log())
        self.start(['wireplumber'], log=log)
        pulse_conf = os.path.join(self.tmp, 'pipewire-pulse.conf')
        with open(pulse_conf, 'w') as f:
            f.write(PIPEWIRE_PULSE_CONF)
        self.start(['pipewire', '-c', pulse_conf], log=log)
        # The protocol module listens in the runtime folder's pulse/.
        self.env['PULSE_SERVER'] = 'unix:' + os.path.join(self.runtime, 'pulse', 'native')
        self.penv['PULSE_SERVER'] = self.env['PULSE_SERVER']

    def __init__(self, cfg, tmp):
        super().__init__(cfg, tmp)
        # The sink's own ports, read by a client of the graph: each record
        # one cycle's quantum, handed over as the cycle runs (unbuffered:
        # through a buffered stdout the records came two cycles at a time).
        # The monitor the PulseAudio protocol offers sends whole fragments
        # and keeps the rest for the next cycle, so it dates frames later.
        self.sink_capture = os.path.join(tmp, 'sink.capture')
        try:
            rec = self.start(['stdbuf', '-o0', 'pw-record', '--target', self.sink, '-P', 'stream.capture.sink=true',
                              '--rate', str(RATE), '--channels', '2', '--format', 's16', '--latency', str(QUANTUM),
                              '-'], stdout=subprocess.PIPE)
            self.start(['/usr/bin/python3', H.sound.READER, self.sink_capture], stdin=rec.stdout)
            rec.stdout.close()
            if not H.wait_until(lambda: os.path.exists(self.sink_capture) and
                                os.path.getsize(self.sink_capture) > 40000, 15, 0.05):
                raise PathError('nothing could be recorded from the %s sink\'s ports' % self.name)
        except BaseException:
            self.close()
            raise

    def sink_recording(self):
        return raw_recording(self.sink_capture, RATE, 2)

    def note_playing(self):
        """The graph's period: the quantum its configuration holds."""
        self.sink_latency_ms = 1000.0 * QUANTUM / RATE


PATHS = {'card': Card, 'pulse': Pulse, 'pipewire': PipeWire}


def available(key):
    """Why a path can't be measured on this machine, or None."""
    need = {'card': [], 'pulse': ['pulseaudio', 'pacat', 'parec'],
            'pipewire': ['pipewire', 'wireplumber', 'dbus-daemon', 'pacat', 'parec', 'pw-record', 'stdbuf']}[key]
    missing = [c for c in need if not shutil.which(c)]
    return 'not installed: %s' % ', '.join(missing) if missing else None


# --------------------------------------------------------------------------
# One game through one path
# --------------------------------------------------------------------------

def play(cfg, path, board, tones, presses, allegro_cfg=None):
    """One game through `path`: its first two demonstrations, the first
    repeated, then `presses` presses in the second round's turn. Returns the
    recording, the probe's notes and what was seen."""
    log = os.path.join(path.tmpdir, 'probe.log')
    s = H.Session(binary=cfg.game, cwd=cfg.run_dir, sound='system', start=False,
                  env=dict(path.env, **probe.environment(cfg.probe, log)))
    seen = {'demos': [], 'presses': []}
    try:
        if allegro_cfg:
            with open(os.path.join(s.home, '.allegrorc'), 'w') as f:
                f.write(allegro_cfg)
        with open(os.path.join(s.home, '.asoundrc'), 'w') as f:
            f.write(path.asoundrc)
        s.start()
        p = H.DesktopPlayer(s, board)
        p.start()
        for rnd in (1, 2):
            demo = p.watch_demonstration(2 + rnd, score=rnd - 1, quick=True)
            seen['demos'].append({'seq': demo.colours, 'runs': demo.runs, 'from': demo.lit_at - 0.1,
                                  'to': demo.prompt_at})
            if rnd == 1:
                for i, c in enumerate(demo.colours):
                    p.enter_colour(c, last=(i == len(demo.colours) - 1), quick=True)
                if not s.wait_text(*H.CORRECT, 3)[0]:
                    raise PathError('the first round was not judged right')
        path.note_playing() if hasattr(path, 'note_playing') else None
        # The second round's turn, left open for the presses after.
        C.open_round(p, len(seen['demos'][-1]['seq']))
        seen['presses'] = [{'code': code, 'press': e.pressed_at, 'lit': e.lit_at}
                           for code, e in C.timed_presses(p, presses)]
        s.key('Escape')
        if s.wait_exit(5) != 0:
            raise PathError('the game did not end after Escape: %s' % s.stderr()[-400:])
        time.sleep(0.3)
        return probe.Notes(log), seen
    finally:
        s.close()


def record_seconds(path, rate, channels):
    """The median span of the recorder's records (s): how finely a recording
    through a server's monitor can place a frame in time, since each frame's
    time is reckoned back from its record's arrival."""
    with open(path, 'rb') as f:
        data = f.read()
    sizes, pos = [], 0
    while pos + 12 <= len(data):
        n = struct.unpack_from('<I', data, pos + 8)[0]
        sizes.append(n)
        pos += 12 + n
    return statistics.median(sizes) / (2 * channels * rate) if sizes else 0.0


def time_tones(rec, capture, notes, seen, tones, card):
    """Every tone of one game in one recording: [(kind, call to heard ms,
    light to tone ms or None)]."""
    tones_heard = sound.heard(rec, tones)
    # A tone that restarts a server's stream after silence is heard at
    # once, and may be placed up to a record's span before its call.
    early = 0.0 if card else record_seconds(capture, RATE, 2)
    out = []
    for demo in seen['demos']:
        calls = notes.times('play', demo['from'], demo['to'])
        if len(calls) != len(demo['seq']):
            raise PathError('%d play_sample calls in a demonstration of %d' % (len(calls), len(demo['seq'])))
        starts = {}
        k = 0
        for code, a, b in demo['runs']:
            starts[k] = a
            k += max(1, int(round((b - a) / ((demo['runs'][-1][2] - demo['runs'][0][1]) / len(demo['seq'])))))
        for i, (code, call) in enumerate(zip(demo['seq'], calls)):
            heard = sound.first_onset(tones_heard, code, call - early, call + 0.4)
            if heard is None:
                raise PathError('no %s heard within 400 ms of its call' % H.NAMES[code])
            # A demonstration's first light shows late, with the whole
            # board redrawn: its tone is timed against its call only.
            light = starts.get(i) if i else None
            out.append(('demo', 1000 * (heard - call), None if light is None else 1000 * (heard - light)))
    for p in seen['presses']:
        calls = notes.times('play', p['press'], p['press'] + 0.5)
        if not calls:
            raise PathError('no play_sample after a press')
        heard = sound.first_onset(tones_heard, p['code'], calls[0] - early, calls[0] + 0.4)
        if heard is None:
            raise PathError('no %s heard within 400 ms of a press' % H.NAMES[p['code']])
        out.append(('press', 1000 * (heard - calls[0]), 1000 * (heard - p['lit'])))
    return out


def measure_way(cfg, key, board, tones, presses, allegro_cfg=None):
    """Every tone of one game through one path: [(kind, call to heard ms,
    light to tone ms or None)], with the path's floor and buffer. Through
    PipeWire the tones are timed at the sink's own ports too ('sink_tones')."""
    tmp = tempfile.mkdtemp(prefix='fourtones-latency-', dir=cfg.out)
    path = None
    try:
        path = PATHS[key](cfg, tmp)
        path.tmpdir = tmp
        notes, seen = play(cfg, path, board, tones, presses, allegro_cfg)
        card = path.key == 'card'
        buf = (notes.all('buffer') or [[0, 0, 0, 0]])[-1]
        out = {'path': key, 'name': path.name,
               'tones': time_tones(path.recording(), path.capture, notes, seen, tones, card),
               'step_ms': notes.mix_step_ms() if len(notes.times('mix')) > 2 else float('nan'),
               'period_ms': path.period_ms(), 'buffer': (int(buf[1]), int(buf[2]), int(buf[3])),
               'underruns': len(notes.underruns()), 'device_xruns': path.xruns(),
               'buffers': [(int(b[1]), int(b[2])) for b in notes.all('buffer')]}
        if hasattr(path, 'sink_recording'):
            out['sink_tones'] = time_tones(path.sink_recording(), path.sink_capture, notes, seen, tones, card)
        return out
    finally:
        if path:
            path.close()
        if not os.environ.get("LATENCY_KEEP"):
            shutil.rmtree(tmp, ignore_errors=True)


# --------------------------------------------------------------------------
# The rows
# --------------------------------------------------------------------------

def summarise_way(r, tones='tones'):
    """The figures of one path's run, from its tones as one recording timed
    them ('tones', or 'sink_tones': at a PipeWire sink's own ports)."""
    def pick(kind, col):
        return [t[col] for t in r[tones] if t[0] == kind and t[col] is not None]
    out = dict(r)
    for kind in ('demo', 'press'):
        lat = pick(kind, 1)
        out[kind] = (min(lat), statistics.median(lat), max(lat), len(lat))
    light = pick('demo', 2) + pick('press', 2)
    out['light'] = (min(light), statistics.median(light), max(light))
    out['floor_ms'] = r['step_ms'] + r['period_ms']
    return out


def ways_rows(results):
    """Table rows for bench.py's report: (measure, game, baseline, ratio, target, holds)."""
    out = []
    for r in results:
        if 'error' in r:
            out.append(('Sound, %s: not measured' % r['name'], r['error'][:120], '', '', '', '**no**'))
            continue
        s = summarise_way(r)
        per, n = s['buffer'][0], s['buffer'][1]
        floor = s['floor_ms']
        # Through ALSA straight a fixed figure; through a server, its own
        # period above the same allowance.
        if r.get('busy'):
            ur = max(s['underruns'], s['device_xruns'] or 0)
            grown = ur == 0 or len(set(s['buffers'])) > 1
            out.append(('Sound, %s, a core kept busy: underruns over the run (ALSA told / card xruns); '
                        'buffers set' % s['name'], '%d / %s; %s' % (
                            s['underruns'], s['device_xruns'], ', '.join('%d x %d' % (n, p) for p, n in s['buffers'])),
                        '', '', '<= 1, the buffer grown after it', yes(ur <= 1 and grown)))
            continue
        # Through PipeWire the sink's own ports are what is held to the
        # target; its PulseAudio monitor's figures are shown raw beside them.
        timings = [('tones', '', True)]
        if 'sink_tones' in r:
            timings = [('sink_tones', ', at the sink\'s ports', True), ('tones', ', from its monitor (raw)', False)]
        for tones, where, judged in timings:
            t = summarise_way(r, tones)
            for kind, label in (('demo', 'demonstration'), ('press', 'presses')):
                lo, md, hi, k = t[kind]
                if r['path'] == 'card':
                    limit, what = CARD_MS, '<= %.0f' % CARD_MS
                else:
                    limit = s['period_ms'] + SERVER_MS
                    what = '<= %.1f (server period + %.0f)' % (limit, SERVER_MS)
                out.append(('Sound, %s%s: play_sample to heard, %s (ms), shortest / median / longest of %d'
                            % (s['name'], where, label, k), '%.1f / %.1f / %.1f' % (lo, md, hi), '',
                            'floor %.1f' % floor, what if judged else '', yes(hi <= limit) if judged else ''))
            lo, md, hi = t['light']
            out.append(('Sound, %s%s: tone heard after its light (ms), earliest / median / latest '
                        '(demonstrations\' first colours aside)' % (s['name'], where),
                        '%+.1f / %+.1f / %+.1f' % (lo, md, hi), '', '', '+-%.0f' % LIGHT_MS if judged else '',
                        yes(abs(lo) <= LIGHT_MS and abs(hi) <= LIGHT_MS) if judged else ''))
        out.append(('  floor: mixing step + %s period (ms); buffer granted: %d x %d frames'
                    % ('the card\'s' if r['path'] == 'card' else 'the server\'s', n, per),
                    '%.1f + %.1f' % (s['step_ms'], s['period_ms']), '', '', '', ''))
        if 'sink_tones' in r:
            lag = [m[1] - k[1] for m, k in zip(r['tones'], r['sink_tones'])]
            out.append(('  the monitor\'s lag behind the sink\'s ports, tone by tone (ms): least / median / most',
                        '%+.1f / %+.1f / %+.1f' % (min(lag), statistics.median(lag), max(lag)), '', '', '', ''))
        ur = s['underruns'] if s['device_xruns'] is None else max(s['underruns'], s['device_xruns'])
        out.append(('  underruns over the run (ALSA told / card xruns)',
                    '%d / %s' % (s['underruns'], '-' if s['device_xruns'] is None else s['device_xruns']),
                    '', '', '0', yes(ur == 0)))
    return out


def busy_core(cfg, key, board, tones):
    """The same game through the card with a busy loop on one of the
    benchmark's cores, which the game shares: a late sound thread shows as
    an underrun, and the buffer should grow after the first."""
    core = max(os.sched_getaffinity(0))
    loop = subprocess.Popen(['taskset', '-c', str(core), 'sh', '-c', 'while :; do :; done'],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, start_new_session=True)
    try:
        r = measure_way(cfg, key, board, tones, cfg.latency_presses)
    except Exception as e:
        r = {'path': key, 'name': PATHS[key].name, 'error': '%s: %s' % (type(e).__name__, e)}
    finally:
        H.kill_group(loop)
    r['busy'] = True
    return r


def measure_ways(cfg, board, tones, keys=('card', 'pulse', 'pipewire')):
    """Each path once; a path that can't run gives an error entry, not an exception."""
    results = []
    for key in keys:
        why = available(key)
        if why:
            results.append({'path': key, 'name': PATHS[key].name, 'error': why})
            continue
        try:
            results.append(measure_way(cfg, key, board, tones, cfg.latency_presses))
        except Exception as e:
            results.append({'path': key, 'name': PATHS[key].name, 'error': '%s: %s' % (type(e).__name__, e)})
        if key == 'card':
            results.append(busy_core(cfg, key, board, tones))
    card = [summarise_way(r)['press'][2] for r in results if r['path'] == 'card' and 'error' not in r]
    for r in results:
        if card:
            r['card_ms'] = card[0]
    return results


def main():
    import argparse
    import json
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    for a in ('game', 'probe', 'sink', 'run_dir', 'render', 'out'):
        ap.add_argument('--' + a.replace('_', '-'), required=True)
    ap.add_argument('--presses', type=int, default=10)
    ap.add_argument('--paths', default='card,pulse,pipewire')
    cfg = ap.parse_args()
    cfg.latency_presses = cfg.presses
    for k in ('game', 'probe', 'sink', 'run_dir', 'render', 'out'):
        setattr(cfg, k, os.path.abspath(getattr(cfg, k)))
    os.makedirs(cfg.out, exist_ok=True)
    H.install(H.Paths(game=cfg.game, run_dir=cfg.run_dir, render=cfg.render))
    res = measure_ways(cfg, H.Board(cfg.run_dir), H.Tones(cfg.run_dir), cfg.paths.split(','))
    for r in ways_rows(res):
        print(' | '.join(r))
    with open(os.path.join(cfg.out, 'latency.json'), 'w') as f:
        json.dump(res, f, indent=1)


if __name__ == '__main__':
    main()
