#!/usr/bin/python3
"""What the player feels, measured against a bare library loop.

Runs the game and bench/baseline (the same window and devices, the same
instruction image loaded and blitted once, then a frame loop of scare_mouse,
vsync, unscare_mouse only) each on its own Xvfb display, through the harness
of tests/harness, and reports:

  * idle CPU (scheduler time of all threads) in instruction mode and in the
    player's turn, each over the same seconds as the baseline's, in slices
    read in alternating order, as a ratio with its spread;
  * peak resident memory (VmHWM) against the baseline's;
  * time from exec to the instruction image in the window, for both (by
    polling XGetImage);
  * the demonstration's pace in rounds 1-3, as the game asks for it and as
    it is heard in the recorded sound, every colour against `duration`, and
    the press tone's length against 500 ms;
  * press-to-light latency (XTest button down to the lit image on screen);
  * the asset files the game opens over a whole run (strace);
  * the sound's latency through ALSA, PulseAudio and PipeWire, each against
    its floor (latency.py).

Both programs run with bench_probe.so preloaded, which notes each play_sample
and stop_sample call, so that the pace the game asks for can be told from the
pace the library delivers, and a press's delay split into the wait for the
game's pass and the way to the screen. It also notes the steps the library
sets, which bound what the game can reach: the game's passes (vsync), the
library's screen-update tick (its background XSync) and its mixing step (its
writes to ALSA); each target that meets one of them allows it as measured in
the same run.

The figures are medians over several runs, and every ratio is taken between a
game and a baseline that ran at the same time, so machine noise hits both.
Writes report.md, report.json and timeline.png into --out.  Exits non-zero on
errors and when the game does not open each of its 13 files exactly once;
never because of a time.
"""
import argparse
import json
import os
import random
import re
import statistics
import sys
import time
import traceback

import numpy as np

import harness as H
import latency

DURATIONS = {1: 1000, 2: 975, 3: 950}   # ms per colour of each round's demonstration
PRESS_MS = 500                          # how long a press lights and sounds its button
SEAM = (226, 227)                       # on the seam row: inside red's and blue's areas

# The library mixes sound and updates the window in steps of its own; the
# targets that meet those steps allow one of each, measured in the same run.
TARGETS = {
    'cpu': 1.05,        # times the baseline
    'memory_kb': 3072,  # above the baseline
    'startup': 1.1,     # times the baseline
    'asked_ms': 1.5,    # every play_sample to the next within this of `duration`
    'heard_ms': 1.5,    # every colour heard within one mixing step and this of `duration`
    'latency_ms': 5.0,  # above one pass of the frame loop and one screen tick
}


class BenchError(Exception):
    pass


# --------------------------------------------------------------------------
# Process figures
# --------------------------------------------------------------------------

def cpu_seconds(pid):
    """Time on a CPU of all a process's threads, in seconds: the scheduler's
    nanosecond count, not clock ticks, so that short slices can be told apart.
    Every thread of both programs lives as long as the program."""
    total = 0
    for t in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/schedstat' % (pid, t)) as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9


def cpu_percent(game, base, seconds, slices):
    """Percent of one core the game and the baseline used over the same
    `seconds`, read at the ends of `slices` equal slices, in turn game first
    and baseline first. Returns (game %, baseline %, [each slice's ratio])."""
    marks = []
    for k in range(slices + 1):
        if k:
            time.sleep(seconds / slices)
        pids = (game, base) if k % 2 == 0 else (base, game)
        marks.append({p: (time.monotonic(), cpu_seconds(p)) for p in pids})

    def pct(p, a, b):
        (t0, c0), (t1, c1) = marks[a][p], marks[b][p]
        return 100.0 * (c1 - c0) / (t1 - t0)

    ratios = [pct(game, k, k + 1) / pct(base, k, k + 1) if pct(base, k, k + 1) > 0 else float('inf')
              for k in range(slices)]
    return pct(game, 0, slices), pct(base, 0, slices), ratios


def vm_hwm_kb(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    raise BenchError('no VmHWM for process %d' % pid)


# --------------------------------------------------------------------------
# Sessions and screen
# --------------------------------------------------------------------------

def new_session(binary, run_dir, prefix=(), probe=None, log=None):
    """A harness session, not yet started, on a display whose root is white, so
    that a black window can be told from the root; with `probe`, the program
    notes its tone calls in `log`."""
    env = {}
    if probe:
        if os.path.exists(log):
            os.remove(log)
        env = {'LD_PRELOAD': probe, 'BENCH_PROBE': log}
    s = H.Session(binary=binary, cwd=run_dir, prefix=prefix, env=env, start=False)
    try:
        s.connect()
        s.root.change_attributes(background_pixel=s.xd.screen().white_pixel)
        s.root.clear_area(0, 0, 0, 0)
        s.xd.sync()
        s.move(*H.PARK)
    except BaseException:
        s.close()
        raise
    return s


class Picture:
    """A picture the window should show, checked quickly on a few rows first."""

    def __init__(self, rgb, rows):
        self.rgb = rgb.astype(np.int16)
        self.rows = rows
        self.row_pixels = self.rgb[rows]

    def rows_match(self, s):
        got = np.stack([s.grab(0, r, H.WIDTH, 1)[0] for r in self.rows]).astype(np.int16)
        return (np.abs(got - self.row_pixels) <= 24).all(axis=2).mean() > 0.98

    def whole_match(self, s):
        return H.image_match(s.grab(), self.rgb) > 0.98


def picture_rows(rgb):
    """One row from each third of the picture, the one with most non-black pixels."""
    busy = (rgb.max(axis=2) > 40).sum(axis=1)
    thirds = np.array_split(np.arange(rgb.shape[0]), 3)
    return [int(t[np.argmax(busy[t])]) for t in thirds]


def start_and_time(s, picture, timeout=20):
    """Starts the program; returns (ms to the window, ms to `picture`) from exec."""
    s.start()
    t0, window_at = s.started_at, None
    deadline = t0 + timeout
    while True:
        ta = time.monotonic()
        top = s.grab(0, 0, H.WIDTH, 1)
        if window_at is None and (top < 250).any(axis=1).mean() > 0.99:
            window_at = ta
        if picture.rows_match(s) and picture.whole_match(s):
            if window_at is None:
                window_at = ta
            return 1000 * (window_at - t0), 1000 * (ta - t0)
        if ta > deadline or not s.alive():
            raise BenchError('%s showed no first picture within %d s (alive: %s)\n%s'
                             % (os.path.basename(s.binary), timeout, s.alive(), s.stderr()[-800:]))


def wait_for(pred, timeout, what, s, then=None):
    """Polls pred until true; `then` is an optional (time, action) done once meanwhile."""
    if not H.wait_until(pred, timeout, 0.001, alive=s.alive, then=then):
        raise BenchError('timed out waiting for %s (game alive: %s)' % (what, s.alive()))


def watch_demonstration(s, board, length, timeout=40):
    """Follows one demonstration, in quick reads, until the turn prompt follows it.

    Returns (sequence, lit runs [(code, start, end)], prompt time)."""
    try:
        demo = H.watch_demonstration(s, board, timeout, quick=True)
    except AssertionError as e:
        raise BenchError('no demonstration of %d colours ended: %s' % (length, e))
    samples = demo['samples']
    # The screen reaches X in the library's own time, so the new score may show
    # a few ms before the board is redrawn, with the last press still lit: a
    # first lit span far shorter than any colour is that, not the demonstration.
    if samples:
        first = samples[0][1]
        k = next((i for i, (_, lit) in enumerate(samples) if lit != first), len(samples))
        if k < len(samples) and samples[k][0] - samples[0][0] < 0.15:
            samples = samples[k:]
            while samples and not samples[0][1]:
                samples.pop(0)
    try:
        seq, _, runs = H.decode(samples, length)
    except AssertionError as e:
        changes = [(t, lit) for k, (t, lit) in enumerate(samples) if k == 0 or lit != samples[k - 1][1]]
        raise BenchError('could not read a demonstration of %d colours: %s; changes seen (ms, lit): %s' % (
            length, e, ', '.join('%.0f %s' % (1000 * (t - samples[0][0]), lit) for t, lit in changes)))
    return seq, runs, demo['prompt_at']


def press_and_light(s, board, code, point=None, last=True):
    """Presses at a button and waits for its lit image (and, unless last, for
    it to go out again); returns (press time, lit time)."""
    try:
        return H.enter_colour(s, board, code, last=last, point=point, quick=True)
    except AssertionError as e:
        raise BenchError(str(e))


def key_down(s, name, hold=None):
    """Puts a key down; returns the (time, action) that lets it go after `hold`."""
    s.key_down(name)
    return time.monotonic() + (H.HOLD if hold is None else hold), lambda: s.key_up(name)


def wait_unlit(s, board, code, timeout=2.0):
    wait_for(lambda: not H.cell_lit(s, board, code), timeout, '%s to go out' % H.NAMES[code], s)


# --------------------------------------------------------------------------
# Sound
# --------------------------------------------------------------------------

def tone_events(rec, tones):
    """Every tone start in a recording: dicts with the sample index of the onset,
    its time, the colour, and the time the sound stopped (None when another
    tone took over without silence)."""
    x, rate = rec.samples, rec.rate
    if rate is None or len(x) == 0:
        return []
    blk = max(1, rate // 1000)          # 1 ms blocks
    n = len(x) // blk
    env = np.abs(x[:n * blk]).reshape(n, blk).max(axis=1)
    pad = np.concatenate([np.zeros(25), env, np.zeros(20)])
    win = np.lib.stride_tricks.sliding_window_view
    after = win(pad[25:], 20).max(axis=1)[:n]          # level reached within 20 ms
    before = win(pad, 20).max(axis=1)[:n]              # 25..5 ms before
    prev = np.concatenate([[0.0], env[:-1]])
    cand = np.flatnonzero((after > 1000) & (env >= 0.25 * after) & (prev < 0.25 * after) & (before < 0.1 * after))
    onsets = []
    for i in cand:
        if onsets and i * blk - onsets[-1][0] < 0.05 * rate:
            continue
        lo = max(0, (i - 1) * blk)
        seg = np.abs(x[lo:(i + 1) * blk])
        j = lo + int(np.flatnonzero(seg >= 0.25 * after[i])[0])
        onsets.append((j, after[i]))
    quiet = np.abs(x) < 0.5
    # Starts of runs of at least 3 ms of digital silence: where a tone was stopped.
    q = np.concatenate([[False], quiet, [False]]).astype(np.int8)
    starts, ends = np.flatnonzero(np.diff(q) == 1), np.flatnonzero(np.diff(q) == -1)
    stops = starts[(ends - starts) >= 0.003 * rate]
    n_ = np.arange(int(0.04 * rate)) / rate
    events = []
    for k, (j, _) in enumerate(onsets):
        nxt = onsets[k + 1][0] if k + 1 < len(onsets) else len(x)
        a = j + int(0.005 * rate)
        part = x[a:a + len(n_)]
        levels = {c: abs(np.dot(part, np.exp(-2j * np.pi * f * n_[:len(part)]))) for c, f in tones.freq.items()}
        s_after = stops[stops > j]
        stop = int(s_after[0]) if len(s_after) and s_after[0] < nxt else None
        events.append({'index': int(j), 'time': float(rec.times[j]), 'code': max(levels, key=levels.get),
                       'stop': float(rec.times[stop]) if stop else None})
    return events


def read_probe(path):
    """The probe's notes: {kind: [time, ...]} in time order, and for 'mix' also
    'mix_frames', the frames handed over by each write."""
    out = {k: [] for k in ('play', 'stop', 'pass', 'tick', 'mix', 'mix_frames')}
    if os.path.exists(path):
        with open(path) as f:
            notes = sorted((line.split() for line in f), key=lambda x: float(x[1]))
        for n in notes:
            out[n[0]].append(float(n[1]))
            if n[0] == 'mix':
                out['mix_frames'].append(int(n[2]))
    return out


def step_ms(times, t0=float('-inf'), t1=float('inf')):
    """The median step (ms) between successive notes within [t0, t1]."""
    t = np.array([x for x in times if t0 <= x <= t1])
    if len(t) < 3:
        raise BenchError('the probe noted too few events to time a step (%d)' % len(t))
    return 1000 * float(np.median(np.diff(t)))


def called_pace(calls, seq, t0, t1, duration):
    """The colours of one demonstration as the game asked for them:
    [(code, play call, ms to the next play or the stop, error ms)]."""
    plays = [t for t in calls['play'] if t0 <= t <= t1]
    if len(plays) != len(seq):
        raise BenchError('the game started %d tones during a demonstration of %d' % (len(plays), len(seq)))
    stops = [t for t in calls['stop'] if t > plays[-1]]
    if not stops:
        raise BenchError('the game never stopped the last tone of a demonstration')
    ends = plays[1:] + [stops[0]]
    return [(c, a, 1000 * (b - a), 1000 * (b - a) - duration) for c, a, b in zip(seq, plays, ends)]


def pace(events, seq, t0, t1, duration):
    """The colours of one demonstration as heard: [(code, onset, length ms, error ms)]."""
    ev = [e for e in events if t0 <= e['time'] <= t1]
    codes = [e['code'] for e in ev]
    if codes != seq:
        raise BenchError('heard %s during a demonstration of %s' % (codes, seq))
    out = []
    for k, e in enumerate(ev):
        end = ev[k + 1]['time'] if k + 1 < len(ev) else e['stop']
        if end is None:
            raise BenchError('the last colour of a demonstration never stopped')
        ms = 1000 * (end - e['time'])
        out.append((e['code'], e['time'], ms, ms - duration))
    return out


# --------------------------------------------------------------------------
# One run: a game and a baseline side by side
# --------------------------------------------------------------------------

def start_pair(base, game, k, instr_pic):
    """Starts the baseline and the game, the baseline first when k is even, and
    times each from exec to its window and to the instruction image."""
    # Which starts first alternates, so neither always has the quieter machine.
    order = [(base, 'base'), (game, 'game')]
    if k % 2:
        order.reverse()
    out = {}
    for s, name in order:
        out[name + '_window_ms'], out[name + '_startup_ms'] = start_and_time(s, instr_pic)
        time.sleep(0.3)
    return out


def sessions(cfg, game_log):
    """A baseline and a game session, not yet started, both probed."""
    base = new_session(cfg.baseline, cfg.run_dir, probe=cfg.probe, log=os.path.join(cfg.out, 'probe-base.log'))
    try:
        return base, new_session(cfg.game, cfg.run_dir, probe=cfg.probe, log=game_log)
    except BaseException:
        base.close()
        raise


def one_run(cfg, k, board, tones, instr_pic):
    r = {'run': k, 'cpu_slice_s': cfg.cpu_window / cfg.cpu_slices, 'startups': []}
    game = base = None
    game_log = os.path.join(cfg.out, 'probe-game.log')
    try:
        # Start-up takes some 40 ms and the machine's noise is of that order, so
        # it is timed on further pairs that are ended at once.
        for j in range(1, cfg.startups):
            base, game = sessions(cfg, game_log)
            try:
                r['startups'].append(start_pair(base, game, k + j, instr_pic))
            finally:
                base.close()
                game.close()
        base, game = sessions(cfg, game_log)
        r['startups'].append(start_pair(base, game, k, instr_pic))
        time.sleep(0.5)

        g, b = game.proc.pid, base.proc.pid
        r['game_cpu_instr'], r['base_cpu_instr'], r['cpu_slices_instr'] = cpu_percent(
            g, b, cfg.cpu_window, cfg.cpu_slices)

        # Rounds 1 and 2: watch, repeat correctly; round 3: watch.  Enter is let go
        # as soon as the game has taken it: the demonstration follows at once.
        start = time.monotonic()
        release = key_down(game, 'Return')
        r['rounds'] = []
        for rnd in (1, 2, 3):
            length = 2 + rnd
            # A demonstration's pass draws the new score just before the board; until
            # then the screen still shows the instruction image or the last press.
            wait_for(lambda: game.text_at(*H.score_text(rnd - 1)), 5, 'score %d' % (rnd - 1), game,
                     then=release)
            seq, runs, prompt_at = watch_demonstration(game, board, length)
            release = None
            r['rounds'].append({'round': rnd, 'seq': seq, 'start': start, 'prompt': prompt_at,
                                'runs': [list(x) for x in runs]})
            if rnd == 3:
                break
            r.setdefault('entries', [])
            for i, code in enumerate(seq):
                t, seen = press_and_light(game, board, code, last=(i == len(seq) - 1))
                r['entries'].append({'code': code, 'press': t, 'lit': seen})
            wait_for(lambda: game.text_at(*H.CORRECT), 3, 'the praise', game)
            start = time.monotonic()

        turn_cpu = time.monotonic()
        r['game_cpu_turn'], r['base_cpu_turn'], r['cpu_slices_turn'] = cpu_percent(
            g, b, cfg.cpu_window, cfg.cpu_slices)
        turn_cpu = (turn_cpu, time.monotonic())

        # Presses that can never complete the round: seam presses enter two colours
        # each (red, then blue), so the count jumps over the round's length and,
        # as it only grows (and stops at 20), never equals it again.
        length, entered = 5, 0
        while entered <= length:
            press_and_light(game, board, 1, point=SEAM)
            wait_for(lambda: H.cell_lit(game, board, 3), 2, 'blue after a seam press', game)
            wait_unlit(game, board, 3)
            entered += 2
        r['presses'] = []
        for i in range(cfg.presses):
            code = random.choice(list(H.NAMES))
            t, seen = press_and_light(game, board, code, last=False)
            r['presses'].append({'code': code, 'press': t, 'lit': seen})
            # A random pause puts the next press at a random point of the pass.
            time.sleep(random.uniform(0.02, 0.12))

        r['game_hwm_kb'], r['base_hwm_kb'] = vm_hwm_kb(g), vm_hwm_kb(b)
        for s in (game, base):
            s.key('Escape')
        for s, name in ((game, 'game'), (base, 'baseline')):
            rc = s.wait_exit(5)
            if rc != 0:
                raise BenchError('%s ended with status %s after Escape\n%s' % (name, rc, s.stderr()[-800:]))
        with open(base.stdout_path) as f:
            m = re.search(r'passes (\d+) seconds ([\d.]+)', f.read())
        if not m:
            raise BenchError('the baseline did not report its passes')
        r['base_pass_ms'] = 1000 * float(m.group(2)) / int(m.group(1))

        rec = game.finish_recording()
        events = tone_events(rec, tones)
        calls = read_probe(game_log)
        # What the library sets, measured in this run: the step in which it
        # mixes sound, its screen-update tick, and the game's idle pass.
        r['mix_step_ms'] = step_ms(calls['mix'])
        r['mix_frames'] = int(np.median(calls['mix_frames']))
        r['mix_period_ms'] = 1000.0 * r['mix_frames'] / rec.rate
        r['tick_ms'] = step_ms(calls['tick'])
        r['pass_ms'] = step_ms(calls['pass'], *turn_cpu)
        for rd in r['rounds']:
            rd['called'] = called_pace(calls, rd['seq'], rd['start'] - 0.05, rd['prompt'], DURATIONS[rd['round']])
            rd['heard'] = pace(events, rd['seq'], rd['start'] - 0.05, rd['prompt'], DURATIONS[rd['round']])
        r['press_tones'] = []
        for p in r['entries'] + r['presses']:
            ev = [e for e in events if p['press'] <= e['time'] <= p['press'] + 0.5]
            if len(ev) != 1 or ev[0]['code'] != p['code'] or ev[0]['stop'] is None:
                raise BenchError('the tone of a press on %s was not heard alone (%s)' % (H.NAMES[p['code']], ev))
            p['tone_ms'] = 1000 * (ev[0]['stop'] - ev[0]['time'])
            p['sound_ms'] = 1000 * (ev[0]['time'] - p['press'])
            r['press_tones'].append(p['tone_ms'])
            # The press lights its button and starts its tone one after the other.
            play = [t for t in calls['play'] if p['press'] <= t <= p['press'] + 0.5]
            stop = [t for t in calls['stop'] if play and t > play[0]]
            if not play or not stop:
                raise BenchError('the probe saw no tone for a press on %s' % H.NAMES[p['code']])
            p['call'] = play[0]
            p['call_tone_ms'] = 1000 * (stop[0] - play[0])
    finally:
        for s in (game, base):
            if s is not None:
                s.close()
    return r


# --------------------------------------------------------------------------
# Files opened over a whole run
# --------------------------------------------------------------------------

OPEN_RE = re.compile(r'^open(?:at)?\((?:AT_FDCWD, |\d+, )?"([^"]*)", [^)]*\)\s+=\s+(-?\d+)')


def file_opens(cfg, board):
    """Plays a whole run under strace: instruction image, round 1 repeated, the
    round 2 demonstration, R, the instruction image again, a demonstration,
    Escape.  Returns {asset path: [results of each open]}."""
    trace = os.path.join(cfg.out, 'opens.strace')
    for old in os.listdir(cfg.out):
        if old.startswith('opens.strace'):
            os.remove(os.path.join(cfg.out, old))
    # -ff: a file per process, so no call is split across lines.
    s = new_session(cfg.game, cfg.run_dir, prefix=['strace', '-ff', '-qq', '-e', 'trace=open,openat', '-o', trace])
    try:
        s.start()
        wait_for(lambda: H.image_match(s.grab(), board.instructions) > 0.98, 30, 'the instruction image', s)
        s.key('Return')
        wait_for(lambda: s.text_at(*H.score_text(0)), 10, 'score 0', s)
        seq, _, _ = watch_demonstration(s, board, 3)
        for i, code in enumerate(seq):
            press_and_light(s, board, code, last=(i == len(seq) - 1))
        wait_for(lambda: s.text_at(*H.score_text(1)), 10, 'score 1', s)
        watch_demonstration(s, board, 4)
        s.key('r')
        wait_for(lambda: H.image_match(s.grab(), board.instructions) > 0.98, 10, 'the instruction image after R', s)
        s.key('Return')
        wait_for(lambda: s.text_at(*H.score_text(0)), 10, 'score 0', s)
        watch_demonstration(s, board, 3)
        s.key('Escape')
        if s.wait_exit(10) is None:
            raise BenchError('the game under strace did not end after Escape')
    finally:
        s.close()
    opens = {}
    asset = re.compile(r'(^|/)(images/[^/]+\.pcx|sounds/[^/]+\.wav)$')
    lines = []
    for name in sorted(os.listdir(cfg.out)):
        if name.startswith('opens.strace.'):
            with open(os.path.join(cfg.out, name)) as f:
                lines += f.readlines()
    if not lines:
        raise BenchError('strace wrote no trace')
    for line in lines:
        m = OPEN_RE.match(line)
        if m and asset.search(m.group(1)):
            name = asset.search(m.group(1)).group(2)
            opens.setdefault(name, []).append(int(m.group(2)))
    return opens


# --------------------------------------------------------------------------
# Summary, report, picture
# --------------------------------------------------------------------------

def med(xs):
    return statistics.median(xs) if xs else float('nan')


def light_errors(rd):
    """Errors (ms) of the lit spans seen on the screen in one demonstration: each
    span's start to the next, less as many colours as the span holds."""
    d = DURATIONS[rd['round']]
    out = []
    for (_, a, b), (_, a2, _) in zip(rd['runs'], rd['runs'][1:]):
        n = max(1, int(round(1000 * (b - a) / d)))
        out.append(1000 * (a2 - a) - n * d)
    return out


def summarise(runs, opens, expected_assets):
    s = {}
    ok = [r for r in runs if 'error' not in r]
    s['runs'] = len(ok)
    if ok:
        s['cpu_slice_s'] = ok[0]['cpu_slice_s']
        for mode in ('instr', 'turn'):
            s['game_cpu_' + mode] = med([r['game_cpu_' + mode] for r in ok])
            s['base_cpu_' + mode] = med([r['base_cpu_' + mode] for r in ok])
            ratios = [r['game_cpu_' + mode] / r['base_cpu_' + mode] if r['base_cpu_' + mode] > 0 else float('inf')
                      for r in ok]
            slices = [x for r in ok for x in r['cpu_slices_' + mode]]
            s['cpu_ratio_' + mode] = med(ratios)
            s['cpu_spread_' + mode] = (min(ratios), max(ratios), min(slices), max(slices))
        s['game_hwm_kb'] = med([r['game_hwm_kb'] for r in ok])
        s['base_hwm_kb'] = med([r['base_hwm_kb'] for r in ok])
        s['hwm_diff_kb'] = med([r['game_hwm_kb'] - r['base_hwm_kb'] for r in ok])
        for k in ('base_pass_ms', 'pass_ms', 'tick_ms', 'mix_step_ms', 'mix_period_ms'):
            s[k] = med([r[k] for r in ok])
        # Start-up: over every pair of every run.
        pairs = [p for r in ok for p in r['startups']]
        for k in ('game_startup_ms', 'base_startup_ms', 'game_window_ms', 'base_window_ms'):
            s[k] = med([p[k] for p in pairs])
        s['startup_ratio'] = med([p['game_startup_ms'] / p['base_startup_ms'] for p in pairs])
        s['window_ratio'] = med([p['game_window_ms'] / p['base_window_ms'] for p in pairs])
        s['startup_n'] = len(pairs)
        # Every figure below is taken within each run (its largest error, its
        # median press...) and then the median over the runs is reported.
        def over_runs(fn):
            return med([fn(r) for r in ok])

        def worst(cols):
            return max(abs(c[3]) for c in cols)
        s['pace_worst_ms'] = over_runs(lambda r: max(worst(rd['heard']) for rd in r['rounds']))
        s['pace_worst_all_ms'] = max(worst(rd['heard']) for r in ok for rd in r['rounds'])
        s['pace_by_round'] = {rnd: over_runs(lambda r: worst(r['rounds'][rnd - 1]['heard'])) for rnd in (1, 2, 3)}
        s['called_worst_ms'] = over_runs(lambda r: max(worst(rd['called']) for rd in r['rounds']))
        s['called_worst_all_ms'] = max(worst(rd['called']) for r in ok for rd in r['rounds'])
        s['heard_limit_ms'] = over_runs(lambda r: r['mix_step_ms'] + TARGETS['heard_ms'])

        def lag(r):
            return [1000 * (h[1] - c[1]) for rd in r['rounds'] for c, h in zip(rd['called'], rd['heard'])]
        s['lag_ms'] = (over_runs(lambda r: min(lag(r))), over_runs(lambda r: max(lag(r))))
        # A demonstration of one colour throughout shows a single lit span, whose
        # start-to-start error can't be told: such a run gives no figure.
        s['light_worst_ms'] = med([v for v in (max((abs(x) for rd in r['rounds'] for x in light_errors(rd)),
                                                  default=None) for r in ok) if v is not None])
        s['press_tone_median_ms'] = over_runs(lambda r: med(r['press_tones']))
        s['press_tone_worst_err_ms'] = over_runs(lambda r: max(abs(t - PRESS_MS) for t in r['press_tones']))
        s['press_call_tone_worst_err_ms'] = over_runs(
            lambda r: max(abs(p['call_tone_ms'] - PRESS_MS) for p in r['entries'] + r['presses']))

        def ms(r, a, b):
            return [1000 * (p[b] - p[a]) for p in r['presses']]
        s['latency_median_ms'] = over_runs(lambda r: med(ms(r, 'press', 'lit')))
        s['latency_worst_ms'] = over_runs(lambda r: max(ms(r, 'press', 'lit')))
        s['latency_worst_all_ms'] = max(max(ms(r, 'press', 'lit')) for r in ok)
        s['latency_n'] = len(ok[0]['presses'])
        s['latency_limit_ms'] = over_runs(lambda r: r['pass_ms'] + r['tick_ms'] + TARGETS['latency_ms'])
        s['press_to_call_ms'] = (over_runs(lambda r: med(ms(r, 'press', 'call'))),
                                 over_runs(lambda r: max(ms(r, 'press', 'call'))))
        s['call_to_screen_ms'] = (over_runs(lambda r: med(ms(r, 'call', 'lit'))),
                                  over_runs(lambda r: max(ms(r, 'call', 'lit'))))
    counted = {k: [x for x in v if x >= 0] for k, v in opens.items()} if opens is not None else None
    if counted is not None:
        s['opens_total'] = sum(len(v) for v in counted.values())
        s['opens_twice'] = sorted(k for k, v in counted.items() if len(v) > 1)
        s['opens_failed'] = sorted(k for k, v in opens.items() if any(x < 0 for x in v))
        s['opens_missing'] = sorted(set(expected_assets) - set(counted))
        s['opens_unknown'] = sorted(set(counted) - set(expected_assets))
        s['opens_ok'] = (s['opens_total'] == len(expected_assets) and not s['opens_twice'] and
                         not s['opens_failed'] and not s['opens_missing'] and not s['opens_unknown'])
    return s


def table(s, n_assets):
    def yes(b):
        return 'yes' if b else '**no**'
    rows = []
    if s.get('runs'):
        for mode, label in (('instr', 'instruction mode'), ('turn', "player's turn")):
            ratio = s['cpu_ratio_' + mode]
            rows.append(('Idle CPU, %s (%% of a core)' % label, '%.2f' % s['game_cpu_' + mode],
                         '%.2f' % s['base_cpu_' + mode], '%.2f x' % ratio, '<= %.2f x' % TARGETS['cpu'],
                         yes(ratio <= TARGETS['cpu'])))
            rows.append(('  spread: runs / %.0f s slices' % s['cpu_slice_s'], '', '',
                         '%.2f-%.2f / %.2f-%.2f' % s['cpu_spread_' + mode], '', ''))
        rows.append(('Peak resident memory, VmHWM (kB)', '%d' % s['game_hwm_kb'], '%d' % s['base_hwm_kb'],
                     '%+d kB' % s['hwm_diff_kb'], '<= +%d kB' % TARGETS['memory_kb'],
                     yes(s['hwm_diff_kb'] <= TARGETS['memory_kb'])))
        rows.append(('Start-up: exec to first picture (ms), median of %d' % s['startup_n'],
                     '%.1f' % s['game_startup_ms'],
                     '%.1f' % s['base_startup_ms'], '%.2f x' % s['startup_ratio'],
                     '<= %.1f x' % TARGETS['startup'], yes(s['startup_ratio'] <= TARGETS['startup'])))
        rows.append(('  (exec to window on screen, ms)', '%.1f' % s['game_window_ms'], '%.1f' % s['base_window_ms'],
                     '%.2f x' % s['window_ratio'], '', ''))
        rows.append(("Demonstration pace, rounds 1-3, asked (play_sample to play_sample): largest error (ms)",
                     '%.1f' % s['called_worst_ms'], '', 'worst run %.1f' % s['called_worst_all_ms'],
                     '<= %.1f' % TARGETS['asked_ms'], yes(s['called_worst_ms'] <= TARGETS['asked_ms'])))
        rows.append(('Demonstration pace, rounds 1-3, heard: largest error (ms)', '%.1f' % s['pace_worst_ms'], '',
                     'worst run %.1f' % s['pace_worst_all_ms'],
                     '<= %.1f (mixing step + %.1f)' % (s['heard_limit_ms'], TARGETS['heard_ms']),
                     yes(s['pace_worst_ms'] <= s['heard_limit_ms'])))
        rows.append(('  per round 1 / 2 / 3, heard (ms)',
                     ' / '.join('%.1f' % s['pace_by_round'][r] for r in (1, 2, 3)), '', '', '', ''))
        rows.append(('  mixing step: ALSA writes, step / period negotiated (ms)',
                     '%.2f / %.2f' % (s['mix_step_ms'], s['mix_period_ms']), '', '', '', ''))
        light = s['light_worst_ms']
        rows.append(('  same on screen (lit image starts, ms)',
                     '%.1f' % light if light == light else 'none: one colour throughout', '', '', '', ''))
        rows.append(('  call to sound heard, shortest / longest (ms)', '%.1f / %.1f' % s['lag_ms'], '', '', '', ''))
        rows.append(('Press tone length (ms), median / worst error', '%.1f / %.1f' % (
            s['press_tone_median_ms'], s['press_tone_worst_err_ms']), '', '', '500', ''))
        rows.append(("  the game's own calls: worst error (ms)", '%.1f' % s['press_call_tone_worst_err_ms'],
                     '', '', '', ''))
        limit = s['latency_limit_ms']
        rows.append(('Press to light (ms), median / worst of %d' % s['latency_n'],
                     '%.1f / %.1f' % (s['latency_median_ms'], s['latency_worst_ms']),
                     '', 'worst run %.1f' % s['latency_worst_all_ms'],
                     '<= %.1f (pass + tick + %.0f)' % (limit, TARGETS['latency_ms']),
                     yes(s['latency_worst_ms'] <= limit)))
        rows.append(("  one pass of the frame loop, player's turn / the library's screen tick (ms)",
                     '%.1f / %.1f' % (s['pass_ms'], s['tick_ms']), 'pass %.1f' % s['base_pass_ms'], '', '', ''))
        rows.append(("  press to the game's drawing (probe), median / worst", '%.1f / %.1f' % s['press_to_call_ms'],
                     '', '', '', ''))
        rows.append(('  drawing to screen, median / worst', '%.1f / %.1f' % s['call_to_screen_ms'], '', '', '', ''))
    if 'opens_total' in s:
        twice = s['opens_twice']
        twice = ('all %d' % len(twice) if len(twice) == n_assets else ', '.join(twice)) if twice else 'none'
        rows.append(('Asset files opened over a whole run', '%d' % s['opens_total'], '', 'opened twice: %s' % twice,
                     '%d, none twice' % n_assets, yes(s['opens_ok'])))
    head = ('Measure', 'Game', 'Baseline', 'Ratio / difference', 'Target', 'Holds')
    return [head] + rows


def markdown_table(rows):
    out = ['| ' + ' | '.join(rows[0]) + ' |', '|' + '---|' * len(rows[0])]
    out += ['| ' + ' | '.join(r) + ' |' for r in rows[1:]]
    return '\n'.join(out)


def text_table(rows):
    w = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    lines = ['  '.join(c.ljust(w[i]) for i, c in enumerate(r)).rstrip() for r in rows]
    lines.insert(1, '  '.join('-' * x for x in w))
    return '\n'.join(lines)


def details(runs, opens, cfg):
    out = []
    for r in runs:
        out.append('### Run %d' % r['run'])
        if 'error' in r:
            out.append('Error:\n\n```\n%s\n```' % r['error'])
            continue
        out.append('- CPU %% instruction mode: game %.2f, baseline %.2f; player\'s turn: game %.2f, baseline %.2f'
                   % (r['game_cpu_instr'], r['base_cpu_instr'], r['game_cpu_turn'], r['base_cpu_turn']))
        for mode in ('instr', 'turn'):
            out.append('- CPU ratio of each %.0f s slice, %s: %s' % (
                r['cpu_slice_s'], mode, ', '.join('%.2f' % x for x in r['cpu_slices_' + mode])))
        out.append('- library steps ms: mixing %.2f (%d frames a write, %.2f ms), screen tick %.2f; '
                   'game pass in the player\'s turn %.2f'
                   % (r['mix_step_ms'], r['mix_frames'], r['mix_period_ms'], r['tick_ms'], r['pass_ms']))
        out.append('- VmHWM kB: game %d, baseline %d' % (r['game_hwm_kb'], r['base_hwm_kb']))
        out.append('- start-up ms (window, picture): %s' % '; '.join(
            'game %.1f, %.1f; baseline %.1f, %.1f' % (p['game_window_ms'], p['game_startup_ms'],
                                                     p['base_window_ms'], p['base_startup_ms'])
            for p in r['startups']))
        out.append('- one baseline pass %.2f ms' % r['base_pass_ms'])
        for rd in r['rounds']:
            out.append('- round %d (%d ms), %s: heard %s; called %s' % (
                rd['round'], DURATIONS[rd['round']], '-'.join(H.NAMES[c] for c in rd['seq']),
                ', '.join('%.1f' % c[2] for c in rd['heard']), ', '.join('%.1f' % c[2] for c in rd['called'])))
        out.append('- press tones ms: %s' % ', '.join('%.0f' % t for t in r['press_tones']))
        out.append('- press to light ms: %s' % ', '.join('%.1f' % (1000 * (p['lit'] - p['press'])) for p in r['presses']))
        out.append('- press to sound ms: %s' % ', '.join('%.0f' % p['sound_ms'] for p in r['presses']))
    if opens is not None:
        out.append('### Files opened (strace, whole run with a restart)')
        for k in sorted(opens):
            out.append('- %s: %d open(s)%s' % (k, len(opens[k]), '' if all(x >= 0 for x in opens[k]) else ' (some failed)'))
    return '\n'.join(out)


COLOURS = {1: '#d62728', 2: '#2ca02c', 3: '#1f77b4', 4: '#e6b800'}


def draw_timeline(r, path):
    """Each demonstration of one run: the colours expected, asked for by the
    game (its play_sample calls), heard in the recording and seen lit on the
    screen, all on one clock from the first tone heard."""
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(3, 1, figsize=(11, 8))
    for ax, rd in zip(axes, r['rounds']):
        d = DURATIONS[rd['round']]
        t0 = rd['heard'][0][1]
        rows = [
            ('expected', [(i * d, d, c) for i, c in enumerate(rd['seq'])], None),
            ('asked (game)', [(1000 * (c[1] - t0), c[2], c[0]) for c in rd['called']], rd['called']),
            ('heard', [(1000 * (c[1] - t0), c[2], c[0]) for c in rd['heard']], rd['heard']),
            ('seen lit', [(1000 * (a - t0), 1000 * (b - a), c) for c, a, b in rd['runs']], None),
        ]
        for k, (label, bars, errs) in enumerate(reversed(rows)):
            y = 10 * k
            ax.broken_barh([(x, w) for x, w, _ in bars], (y, 8), facecolors=[COLOURS[c] for _, _, c in bars],
                           edgecolor='black', linewidth=0.5)
            if errs:
                for (x, w, _), e in zip(bars, errs):
                    ax.text(x + w / 2, y + 4, '%+.1f ms' % e[3], ha='center', va='center', fontsize=8,
                            color='white', fontweight='bold')
        for i in range(len(rd['seq']) + 1):
            ax.axvline(i * d, color='grey', linewidth=0.5, linestyle=':')
        ax.set_yticks([4 + 10 * k for k in range(len(rows))])
        ax.set_yticklabels([label for label, _, _ in reversed(rows)])
        ax.set_xlim(-150, 5 * 1000 + 100)
        ax.set_ylim(-2, 10 * len(rows))
        ax.set_title('Round %d: %d colours of %d ms; largest error heard %.1f ms, asked %.1f ms' % (
            rd['round'], len(rd['seq']), d, max(abs(c[3]) for c in rd['heard']),
            max(abs(c[3]) for c in rd['called'])), fontsize=10)
    axes[-1].set_xlabel('ms from the first tone heard (labels: each colour\'s length minus duration)')
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


# --------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--game', required=True, help='the fourtones executable')
    ap.add_argument('--baseline', required=True, help='the baseline executable')
    ap.add_argument('--render', required=True, help='the bb_render helper')
    ap.add_argument('--probe', required=True, help='the bench_probe.so preload')
    ap.add_argument('--sink', required=True, help='the bench_sink.so sound card (an ALSA plugin)')
    ap.add_argument('--run-dir', required=True, help='the folder holding images/ and sounds/')
    ap.add_argument('--out', required=True, help='where report.md, report.json and timeline.png go')
    ap.add_argument('--short', action='store_true', help='one run, short windows; for CI')
    ap.add_argument('--runs', type=int, help='game/baseline runs (default 3, 1 with --short)')
    cfg = ap.parse_args()
    cfg.runs = cfg.runs or (1 if cfg.short else 3)
    cfg.cpu_window, cfg.cpu_slices = (4.0, 2) if cfg.short else (20.0, 10)
    cfg.startups = 1 if cfg.short else 5
    cfg.presses = 5 if cfg.short else 20
    cfg.latency_presses = 5 if cfg.short else 15
    for k in ('game', 'baseline', 'render', 'probe', 'sink', 'run_dir', 'out'):
        setattr(cfg, k, os.path.abspath(getattr(cfg, k)))
    os.makedirs(cfg.out, exist_ok=True)
    H.install(H.Paths(game=cfg.game, run_dir=cfg.run_dir, render=cfg.render))

    expected = sorted([os.path.join('images', f) for f in os.listdir(os.path.join(cfg.run_dir, 'images'))
                       if f.endswith('.pcx')] +
                      [os.path.join('sounds', f) for f in os.listdir(os.path.join(cfg.run_dir, 'sounds'))
                       if f.endswith('.wav')])
    board = H.Board(cfg.run_dir)
    tones = H.Tones(cfg.run_dir)
    rows = picture_rows(board.instructions)
    instr_pic = Picture(board.instructions, rows)

    errors, runs = [], []
    for k in range(cfg.runs):
        print('bench: run %d of %d ...' % (k + 1, cfg.runs), file=sys.stderr, flush=True)
        try:
            runs.append(one_run(cfg, k, board, tones, instr_pic))
        except Exception as e:
            msg = ''.join(traceback.format_exception_only(type(e), e)).strip()
            if not isinstance(e, BenchError):
                msg = traceback.format_exc()
            errors.append('run %d: %s' % (k, msg))
            runs.append({'run': k, 'error': msg})
    print('bench: files opened, under strace ...', file=sys.stderr, flush=True)
    opens = None
    try:
        opens = file_opens(cfg, board)
    except Exception as e:
        errors.append('file opens: %s' % ''.join(traceback.format_exception_only(type(e), e)).strip())

    print('bench: sound latency, through each way to a speaker ...', file=sys.stderr, flush=True)
    sound = latency.measure_all(cfg, board, tones)
    s = summarise(runs, opens, expected)
    rows_ = table(s, len(expected)) + latency.rows(sound)
    ok_runs = [r for r in runs if 'error' not in r]
    picture = os.path.join(cfg.out, 'timeline.png')
    if ok_runs:
        try:
            # The run whose pace is the median one.
            pick = sorted(ok_runs, key=lambda r: max(abs(c[3]) for rd in r['rounds'] for c in rd['heard']))
            draw_timeline(pick[len(pick) // 2], picture)
        except Exception as e:
            errors.append('timeline picture: %s' % e)
            picture = None
    md = ['# Four Tones: what the player feels, against a bare library loop', '',
          '%s mode, %d run(s) of the game beside the baseline (figures are medians over runs; each ratio is taken '
          'between a game and a baseline measured over the same seconds), CPU windows of %.0f s read in %d '
          'slices, %d timed presses.'
          % ('Short' if cfg.short else 'Full', cfg.runs, cfg.cpu_window, cfg.cpu_slices, cfg.presses), '',
          markdown_table(rows_), '',
          'How to read it: *window* is the first frame in which the window covers the (white) root; *first '
          'picture* is the instruction image, which the baseline too loads and blits once its devices are '
          'installed. CPU is each program\'s scheduler time over the same seconds; the *spread* gives the '
          'range of the runs\' ratios and of the single slices\' ratios. *Heard* figures come from the '
          'recorded sound, *seen* from the screen, *asked* from the probe\'s notes of play_sample/stop_sample; '
          'a colour\'s length runs from its onset to the next one (the last: to the stop). The *mixing step* '
          'is the median step between the library\'s writes to ALSA (with the period it negotiated, in '
          'frames over the rate), the *screen tick* the median step between its background flushes of the '
          'window (XSync), the *pass* the median step between the game\'s vsync returns in the player\'s '
          'turn; all three are measured in the same run as the figures they bound, and each run\'s limit is '
          'its own (the table shows the median). *Press to light* is XTest button-down to the lit image on '
          'the screen, split at the game\'s play_sample call that follows its drawing of the lit image.', '']
    if picture and os.path.exists(picture):
        md += ['Tone timeline of a demonstration: %s' % picture, '']
    if errors:
        md += ['## Errors', ''] + ['```\n%s\n```' % e for e in errors] + ['']
    md += ['## Details', '', details(runs, opens, cfg), '']
    with open(os.path.join(cfg.out, 'report.md'), 'w') as f:
        f.write('\n'.join(md))
    with open(os.path.join(cfg.out, 'report.json'), 'w') as f:
        json.dump({'summary': s, 'runs': runs, 'opens': opens, 'errors': errors, 'sound': sound}, f, indent=1,
                  default=str)

    print(text_table(rows_))
    print()
    print('Report: %s' % os.path.join(cfg.out, 'report.md'))
    if picture and os.path.exists(picture):
        print('Timeline: %s' % picture)
    for e in errors:
        print('ERROR: %s' % e, file=sys.stderr)
    failed = bool(errors) or not s.get('opens_ok', False)
    if not s.get('opens_ok', False) and 'opens_total' in s:
        print('FAIL: the game opened %d asset files (twice: %s; failed: %s; missing: %s); expected each of %d once'
              % (s['opens_total'], s['opens_twice'] or 'none', s['opens_failed'] or 'none',
                 s['opens_missing'] or 'none', len(expected)), file=sys.stderr)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
