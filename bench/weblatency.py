"""The web build's sound, measured in the benchmark's Chromium (bench/webbench.py
runs it): how late a tone leaves the port's audio node after the game's
play_sample, what the audio context adds (its baseLatency and outputLatency),
and the underruns over a demonstration (frames the node had to fill with
silence), with the CPU at full speed and slowed four times (the DevTools
protocol's Emulation.setCPUThrottlingRate).

Each demonstration is round 1 (three colours of a second) on the page without
the test hooks, whose once-a-frame copies of the canvas would load the main
thread; a probe of its own (latency-probe.js) is put into the page instead.
It listens at the port's node through an audio worklet, so it sees every
frame as it leaves the node, on the context's clock, and notes the rests and
pictures from which the play_sample calls are timed as webbench.py times them.
"""
import os
import statistics
import time

import harness as H
import sound
from harness import web as W
from report import f1, yes

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE = os.path.join(HERE, 'latency-probe.js')
RATES = (1, 4)                  # CPU slowdowns a demonstration is played at
TARGET_MS = 30                  # call to output, plus the context's outputLatency
TONES = 3                       # round 1's colours
LOUD = 0.05                     # of the loudest sample: a drop to silence from here cuts a tone


def page_ms(clock, at, period_ms):
    """Page time (ms) by which the frame of context time `at` (s) has left the node.

    The audio thread renders a period at a time, and the context's clock,
    read from the page, then stands at the period's end: the smallest
    page-minus-context difference over the readings is a render's moment less
    one period. So a frame has left the node at its place on the clock plus
    that difference plus the period (for a frame late in its period, up to a
    period sooner: this errs late). Only the readings within a second of the
    frame count, as the two clocks drift apart and the device's buffer fills
    as it starts."""
    near = [(t, c) for t, c in clock if abs(c - at) <= 1.0] or clock
    return at * 1000 + min(t - c * 1000 for t, c in near) + period_ms


def demonstration(page, server, tones, path, slowdown):
    """Round 1's demonstration at a CPU slowdown; returns what was seen."""
    page.open(server.url(path))
    if not H.wait_until(lambda: page.js('window.__latency.presents.length'), 20, 0.05):
        raise AssertionError('the page showed no picture')
    time.sleep(1.0)                 # the first pass loads the board's files
    page.cdp('Emulation.setCPUThrottlingRate', {'rate': slowdown})
    try:
        enter = page.now()
        page.key('Return')
        rests = lambda: [w for w in page.js('window.__latency.waits') if 900 <= w[1] <= 1000]  # noqa: E731
        if not H.wait_until(lambda: len(rests()) >= TONES, 20, 0.1):
            raise AssertionError('the demonstration did not start its %d rests at %dx CPU' % (TONES, slowdown))
        time.sleep(1.5)
        d = page.js('({waits: window.__latency.waits, presents: window.__latency.presents, '
                    'clock: window.__latency.clock, base: window.__latency.base, output: window.__latency.output, '
                    'attached: window.__latency.attached, rate: window.__latency.rate, '
                    'kind: Module.audioNode ? Module.audioNode.constructor.name : null, '
                    'step: Module.audioStep || (Module.audioNode && Module.audioNode.bufferSize) || null, '
                    'underruns: Module.audioUnderruns === undefined ? null : Module.audioUnderruns})')
        d['blocks'] = page.js('window.__latency.takeAudio()')
    finally:
        page.cdp('Emulation.setCPUThrottlingRate', {'rate': 1})
    d['slowdown'], d['enter'] = slowdown, enter * 1000
    return analyse(d, tones)


def analyse(d, tones):
    """Calls, onsets and their delays from one demonstration's record."""
    if not d['blocks'] or not d['clock']:
        raise AssertionError('the probe heard nothing from the page\'s audio node (%s)' % d['kind'])
    heard = W.Sound(d['rate'], d['blocks'])
    presents = d['presents']
    waits = [t for t, ms in d['waits'] if 900 <= ms <= 1000]
    calls = W.rest_calls(waits, presents, 20, gap_if_none=0)
    base = d['base'] * 1000 if d['base'] else 0.0
    onsets = [page_ms(d['clock'], a, base) for _, a, _, _ in heard.segments(tones)]
    start = page_ms(d['clock'], d['blocks'][0][0], base)
    delays = []
    missed = []
    for c in calls:
        if c < start:
            continue            # before the probe listened
        # The picture follows the call by the screen's conversion (a few ms,
        # four times that at 4x), and the frame is known to a period.
        after = [o for o in onsets if c - 15 <= o <= c + 400]
        if after:
            delays.append(after[0] - c)
        else:
            missed.append(round(c - d['enter']))
    return {'slowdown': d['slowdown'], 'kind': d['kind'], 'step_frames': d['step'], 'rate': d['rate'],
            'base_ms': None if d['base'] is None else d['base'] * 1000,
            'output_ms': None if d['output'] is None else d['output'] * 1000,
            'calls': len(calls), 'delays_ms': delays, 'missed': missed,
            'onsets': [round(o - d['enter']) for o in onsets],
            'call_times': [round(c - d['enter']) for c in calls], 'underruns': d['underruns'],
            'cut_frames': sound.cut_frames(heard.samples, d['rate'], LOUD)}


def measure_page_sound(page, server, tones, runs, path='game/index.html'):
    """`runs` demonstrations at each slowdown, with the probe in the page."""
    with open(PROBE) as f:
        probe = page.cdp('Page.addScriptToEvaluateOnNewDocument', {'source': f.read()})['identifier']
    try:
        return [demonstration(page, server, tones, path, s) for s in RATES for _ in range(runs)]
    finally:
        page.cdp('Page.removeScriptToEvaluateOnNewDocument', {'identifier': probe})


def summarise_page_sound(res):
    """The sound's figures, for webbench.py's summary ({} when not measured)."""
    return {'sound': page_sound_figures(res['sound'])} if 'sound' in res else {}


def page_sound_figures(demos):
    s = {'runs': len(demos) // len(RATES)}
    for rate in RATES:
        ds = [d for d in demos if d['slowdown'] == rate]
        delays = [x for d in ds for x in d['delays_ms']]
        s[rate] = {'delays': delays, 'calls': sum(d['calls'] for d in ds), 'median': statistics.median(delays) if delays else None,
                   'worst': max(delays) if delays else None,
                   'underruns': [d['underruns'] for d in ds], 'cut': [d['cut_frames'] for d in ds]}
    first = demos[0]
    s['kind'], s['rate'] = first['kind'], first['rate']
    s['step_ms'] = 1000.0 * first['step_frames'] / first['rate'] if first['step_frames'] else None
    s['base_ms'] = first['base_ms'] or 0.0
    s['output_ms'] = first['output_ms'] or 0.0
    s['floor_ms'] = (s['step_ms'] or 0) + s['base_ms']
    s['limit_ms'] = TARGET_MS + s['output_ms']
    return s


def page_sound_rows(s):
    """The report's rows for the sound, in webbench.py's table."""
    def count(v):
        return ', '.join('n/a' if x is None else '%d' % x for x in v)

    out = []
    for rate in RATES:
        r = s[rate]
        out.append(('Sound, play_sample to output at %dx CPU (ms; its first frame out of the port\'s node, '
                    '+ baseLatency), median / worst of %d tones (%d calls)' % (rate, len(r['delays']), r['calls']),
                    '%s / %s' % (f1(r['median'] and r['median'] + s['base_ms']),
                                 f1(r['worst'] and r['worst'] + s['base_ms'])),
                    '', 'floor %.1f (step + period)' % s['floor_ms'],
                    '<= %.1f (30 + outputLatency)' % s['limit_ms'],
                    yes(r['worst'] is not None and r['worst'] + s['base_ms'] <= s['limit_ms'])))
    out.append(('  the port\'s node / its mixing step / the context\'s baseLatency / outputLatency (ms)',
                '%s / %s / %s / %s' % (s['kind'], f1(s['step_ms']), f1(s['base_ms']), f1(s['output_ms'])),
                '', '', '', ''))
    for rate in RATES:
        r = s[rate]
        ok = all(u in (0, None) for u in r['underruns']) and all(c == 0 for c in r['cut'])
        out.append(('Underruns over a demonstration at %dx CPU (frames of silence), %d demonstrations' % (rate, s['runs']),
                    "the node's count %s; cut into a tone %s" % (count(r['underruns']), count(r['cut'])),
                    '', 'floor 0', '= 0', yes(ok)))
    return out
