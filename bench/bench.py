#!/usr/bin/python3
"""What the player feels, measured against a bare library loop.

Runs the game and bench/baseline (the same window and devices, the same
instruction image loaded and blitted once, then a frame loop of scare_mouse,
vsync, unscare_mouse only) each on its own Xvfb display, through the harness
of harness/, and reports:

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
import os
import re
import sys
import time
from types import SimpleNamespace

import numpy as np

import common as C
import harness as H
import latency
from common import (DURATIONS, BenchError, Rows, arguments, failure, in_turn, markdown_table, med, step_ms,
                    summary, table, text_table, when, write_report, yes)

PRESS_MS = 500                          # how long a press lights and sounds its button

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
        marks.append({p: (time.monotonic(), cpu_seconds(p)) for p in in_turn(k, (game, base))})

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


def key_down(s, name, hold=None):
    """Puts a key down; returns the (time, action) that lets it go after `hold`."""
    s.key_down(name)
    return time.monotonic() + (H.HOLD if hold is None else hold), lambda: s.key_up(name)


# --------------------------------------------------------------------------
# Sound
# --------------------------------------------------------------------------

def envelope_ms(x, rate):
    """The loudest level of each 1 ms block of x."""
    blk = max(1, rate // 1000)
    n = len(x) // blk
    return blk, np.abs(x[:n * blk]).reshape(n, blk).max(axis=1)


def onsets(x, rate):
    """Where tones start in x: [(sample index, level reached)]; a start is a
    block that rises to a quarter of the level reached within 20 ms, after 20 ms
    of near silence, at least 50 ms from the last start."""
    blk, env = envelope_ms(x, rate)
    n = len(env)
    pad = np.concatenate([np.zeros(25), env, np.zeros(20)])
    win = np.lib.stride_tricks.sliding_window_view
    after = win(pad[25:], 20).max(axis=1)[:n]          # level reached within 20 ms
    before = win(pad, 20).max(axis=1)[:n]              # 25..5 ms before
    prev = np.concatenate([[0.0], env[:-1]])
    cand = np.flatnonzero((after > 1000) & (env >= 0.25 * after) & (prev < 0.25 * after) & (before < 0.1 * after))
    out = []
    for i in cand:
        if out and i * blk - out[-1][0] < 0.05 * rate:
            continue
        lo = max(0, (i - 1) * blk)
        seg = np.abs(x[lo:(i + 1) * blk])
        out.append((lo + int(np.flatnonzero(seg >= 0.25 * after[i])[0]), after[i]))
    return out


def silences(x, rate):
    """Starts of runs of at least 3 ms of digital silence: where a tone was stopped."""
    q = np.concatenate([[False], np.abs(x) < 0.5, [False]]).astype(np.int8)
    starts, ends = np.flatnonzero(np.diff(q) == 1), np.flatnonzero(np.diff(q) == -1)
    return starts[(ends - starts) >= 0.003 * rate]


def colour_at(x, rate, j, tones):
    """The colour whose tone is loudest in the 40 ms from 5 ms after sample j."""
    n_ = np.arange(int(0.04 * rate)) / rate
    a = j + int(0.005 * rate)
    part = x[a:a + len(n_)]
    levels = {c: abs(np.dot(part, np.exp(-2j * np.pi * f * n_[:len(part)]))) for c, f in tones.freq.items()}
    return max(levels, key=levels.get)


def tone_events(rec, tones):
    """Every tone start in a recording: dicts with the sample index of the onset,
    its time, the colour, and the time the sound stopped (None when another
    tone took over without silence)."""
    x, rate = rec.samples, rec.rate
    if rate is None or len(x) == 0:
        return []
    starts, stops = onsets(x, rate), silences(x, rate)
    events = []
    for k, (j, _) in enumerate(starts):
        nxt = starts[k + 1][0] if k + 1 < len(starts) else len(x)
        s_after = stops[stops > j]
        stop = int(s_after[0]) if len(s_after) and s_after[0] < nxt else None
        events.append({'index': int(j), 'time': float(rec.times[j]), 'code': colour_at(x, rate, j, tones),
                       'stop': float(rec.times[stop]) if stop else None})
    return events


def read_probe(path):
    """The probe's notes: {kind: [time, ...]} in time order, and for 'mix' also
    'mix_frames', the frames handed over by each write. The notes of the
    sound's buffer are latency.py's."""
    out = {k: [] for k in ('play', 'stop', 'pass', 'tick', 'mix', 'mix_frames')}
    if os.path.exists(path):
        with open(path) as f:
            notes = sorted((line.split() for line in f), key=lambda x: float(x[1]))
        for n in notes:
            if n[0] not in out:
                continue
            out[n[0]].append(float(n[1]))
            if n[0] == 'mix':
                out['mix_frames'].append(int(n[2]))
    return out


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

class Run:
    """One run: the game and the baseline (game, base: sessions once started;
    player: the game's DesktopPlayer), and `fig`, what was measured of them.
    Each step below takes a Run."""

    def __init__(self, cfg, k, board, tones, instr_pic):
        self.cfg, self.k, self.board, self.tones, self.instr_pic = cfg, k, board, tones, instr_pic
        self.fig = {'run': k, 'cpu_slice_s': cfg.cpu_window / cfg.cpu_slices, 'startups': []}
        self.game_log = os.path.join(cfg.out, 'probe-game.log')
        self.game = self.base = None
        self.turn = None            # the player's turn's CPU window: (start, end)

    def open_pair(self):
        """A baseline and a game session, not yet started, both probed."""
        self.close()
        cfg = self.cfg
        self.base = new_session(cfg.baseline, cfg.run_dir, probe=cfg.probe, log=os.path.join(cfg.out, 'probe-base.log'))
        self.game = new_session(cfg.game, cfg.run_dir, probe=cfg.probe, log=self.game_log)

    def start_pair(self, k):
        """Starts the baseline and the game, the baseline first when k is even, and
        times each from exec to its window and to the instruction image."""
        # Which starts first alternates, so neither always has the quieter machine.
        out = {}
        for s, name in in_turn(k, [(self.base, 'base'), (self.game, 'game')]):
            out[name + '_window_ms'], out[name + '_startup_ms'] = start_and_time(s, self.instr_pic)
            time.sleep(0.3)
        self.fig['startups'].append(out)

    def close(self):
        for s in (self.game, self.base):
            if s is not None:
                s.close()
        self.game = self.base = None


def further_startups(run):
    """Start-up takes some 40 ms and the machine's noise is of that order, so
    it is timed on further pairs that are ended at once."""
    for j in range(1, run.cfg.startups):
        run.open_pair()
        run.start_pair(run.k + j)
        run.close()


def start_both(run):
    run.open_pair()
    run.start_pair(run.k)
    run.player = H.DesktopPlayer(run.game, run.board)
    time.sleep(0.5)


def idle_cpu(run, mode):
    """The game's and the baseline's CPU over the same window, as they stand now."""
    fig, cfg = run.fig, run.cfg
    fig['game_cpu_' + mode], fig['base_cpu_' + mode], fig['cpu_slices_' + mode] = cpu_percent(
        run.game.proc.pid, run.base.proc.pid, cfg.cpu_window, cfg.cpu_slices)


def instruction_cpu(run):
    idle_cpu(run, 'instr')


def play_rounds(run):
    """Rounds 1 and 2: watch, repeat correctly; round 3: watch.  Enter is let go
    as soon as the game has taken it: the demonstration follows at once."""
    start = time.monotonic()
    release = key_down(run.game, 'Return')
    # The demonstration's pass draws the score just before the board; until
    # then the screen still shows the instruction image.
    wait_for(lambda: run.game.text_at(*H.score_text(0)), 5, 'score 0', run.game, then=release)
    rounds = C.play_rounds(run.player, start, first_score_seen=True)
    run.fig['rounds'] = [{'round': r.number, 'seq': r.demo.colours, 'start': r.start, 'prompt': r.demo.prompt_at,
                          'runs': [list(x) for x in r.demo.runs]} for r in rounds]
    run.fig['entries'] = [press(c, e) for r in rounds for c, e in zip(r.demo.colours, r.entries)]


def press(code, entry):
    return {'code': code, 'press': entry.pressed_at, 'lit': entry.lit_at}


def turn_cpu(run):
    t0 = time.monotonic()
    idle_cpu(run, 'turn')
    run.turn = (t0, time.monotonic())


def open_round(run):
    C.open_round(run.player)


def timed_presses(run):
    run.fig['presses'] = [press(c, e) for c, e in C.timed_presses(run.player, run.cfg.presses)]


def peak_memory(run):
    run.fig['game_hwm_kb'], run.fig['base_hwm_kb'] = vm_hwm_kb(run.game.proc.pid), vm_hwm_kb(run.base.proc.pid)


def end_both(run):
    for s in (run.game, run.base):
        s.key('Escape')
    for s, name in ((run.game, 'game'), (run.base, 'baseline')):
        rc = s.wait_exit(5)
        if rc != 0:
            raise BenchError('%s ended with status %s after Escape\n%s' % (name, rc, s.stderr()[-800:]))


def baseline_pass(run):
    """One pass of the baseline's loop, from the count it prints at its end."""
    with open(run.base.stdout_path) as f:
        m = re.search(r'passes (\d+) seconds ([\d.]+)', f.read())
    if not m:
        raise BenchError('the baseline did not report its passes')
    run.fig['base_pass_ms'] = 1000 * float(m.group(2)) / int(m.group(1))


def hear(run):
    """What the game played: its recording's tones, and the probe's notes."""
    run.rec = run.game.finish_recording()
    run.events = tone_events(run.rec, run.tones)
    run.calls = read_probe(run.game_log)


def library_steps(run):
    """What the library sets, measured in this run: the step in which it
    mixes sound, its screen-update tick, and the game's idle pass."""
    fig, calls = run.fig, run.calls
    fig['mix_step_ms'] = step_ms(calls['mix'])
    fig['mix_frames'] = int(np.median(calls['mix_frames']))
    fig['mix_period_ms'] = 1000.0 * fig['mix_frames'] / run.rec.rate
    fig['tick_ms'] = step_ms(calls['tick'])
    fig['pass_ms'] = step_ms(calls['pass'], *run.turn)


def demonstration_paces(run):
    for rd in run.fig['rounds']:
        span = (rd['start'] - 0.05, rd['prompt'], DURATIONS[rd['round']])
        rd['called'] = called_pace(run.calls, rd['seq'], *span)
        rd['heard'] = pace(run.events, rd['seq'], *span)


def press_tones(run):
    run.fig['press_tones'] = []
    for p in run.fig['entries'] + run.fig['presses']:
        press_tone(p, run.events, run.calls)
        run.fig['press_tones'].append(p['tone_ms'])


def press_tone(p, events, calls):
    """The tone of one press, as heard and as the game called it, noted in p."""
    ev = [e for e in events if p['press'] <= e['time'] <= p['press'] + 0.5]
    if len(ev) != 1 or ev[0]['code'] != p['code'] or ev[0]['stop'] is None:
        raise BenchError('the tone of a press on %s was not heard alone (%s)' % (H.NAMES[p['code']], ev))
    p['tone_ms'] = 1000 * (ev[0]['stop'] - ev[0]['time'])
    p['sound_ms'] = 1000 * (ev[0]['time'] - p['press'])
    # The press lights its button and starts its tone one after the other.
    play = [t for t in calls['play'] if p['press'] <= t <= p['press'] + 0.5]
    stop = [t for t in calls['stop'] if play and t > play[0]]
    if not play or not stop:
        raise BenchError('the probe saw no tone for a press on %s' % H.NAMES[p['code']])
    p['call'] = play[0]
    p['call_tone_ms'] = 1000 * (stop[0] - play[0])


# A run's steps, in order, each over the Run. A new measure adds its step
# here (a live one before end_both, one over the recording after hear) and
# its group of rows to ROWS.
STEPS = (further_startups, start_both, instruction_cpu, play_rounds, turn_cpu, open_round, timed_presses,
         peak_memory, end_both, baseline_pass, hear, library_steps, demonstration_paces, press_tones)


def one_run(cfg, k, board, tones, instr_pic):
    run = Run(cfg, k, board, tones, instr_pic)
    try:
        for step in STEPS:
            step(run)
    finally:
        run.close()
    return run.fig


# --------------------------------------------------------------------------
# Files opened over a whole run
# --------------------------------------------------------------------------

OPEN_RE = re.compile(r'^open(?:at)?\((?:AT_FDCWD, |\d+, )?"([^"]*)", [^)]*\)\s+=\s+(-?\d+)')
ASSET_RE = re.compile(r'(^|/)(images/[^/]+\.pcx|sounds/[^/]+\.wav)$')


def file_opens(cfg, board):
    """Plays a whole run under strace; returns {asset path: [results of each open]}."""
    trace = os.path.join(cfg.out, 'opens.strace')
    for old in os.listdir(cfg.out):
        if old.startswith('opens.strace'):
            os.remove(os.path.join(cfg.out, old))
    # -ff: a file per process, so no call is split across lines.
    s = new_session(cfg.game, cfg.run_dir, prefix=['strace', '-ff', '-qq', '-e', 'trace=open,openat', '-o', trace])
    try:
        play_a_whole_run(s, board)
    finally:
        s.close()
    return asset_opens(trace_lines(cfg.out))


def play_a_whole_run(s, board):
    """The instruction image, round 1 repeated, the round 2 demonstration, R,
    the instruction image again, a demonstration, Escape."""
    s.start()
    player = H.DesktopPlayer(s, board)
    player.start(timeout=30)
    player.play_round(3, score=0)
    player.watch_demonstration(4, score=1)
    player.key('r')
    player.start(timeout=10)
    player.watch_demonstration(3, score=0)
    if not player.end(10):
        raise BenchError('the game under strace did not end after Escape')


def trace_lines(out):
    lines = []
    for name in sorted(os.listdir(out)):
        if name.startswith('opens.strace.'):
            with open(os.path.join(out, name)) as f:
                lines += f.readlines()
    if not lines:
        raise BenchError('strace wrote no trace')
    return lines


def asset_opens(lines):
    opens = {}
    for line in lines:
        m = OPEN_RE.match(line)
        if m and ASSET_RE.search(m.group(1)):
            opens.setdefault(ASSET_RE.search(m.group(1)).group(2), []).append(int(m.group(2)))
    return opens


# --------------------------------------------------------------------------
# The summary's groups of rows
# --------------------------------------------------------------------------
# Each summarise takes the measured (runs: the runs without errors, opens,
# expected: the asset files) and returns its figures; the figures taken
# within each run (its largest error, its median press...) are reported as
# their median over the runs.

def of_runs(fn):
    """A summarise over the runs without errors; nothing when every run failed."""
    return lambda m: fn(m.runs) if m.runs else {}


def over_runs(ok, fn):
    return med([fn(r) for r in ok])


def worst(cols):
    return max(abs(c[3]) for c in cols)


def summarise_cpu(ok):
    s = {'cpu_slice_s': ok[0]['cpu_slice_s']}
    for mode in ('instr', 'turn'):
        s['game_cpu_' + mode] = med([r['game_cpu_' + mode] for r in ok])
        s['base_cpu_' + mode] = med([r['base_cpu_' + mode] for r in ok])
        ratios = [r['game_cpu_' + mode] / r['base_cpu_' + mode] if r['base_cpu_' + mode] > 0 else float('inf')
                  for r in ok]
        slices = [x for r in ok for x in r['cpu_slices_' + mode]]
        s['cpu_ratio_' + mode] = med(ratios)
        s['cpu_spread_' + mode] = (min(ratios), max(ratios), min(slices), max(slices))
    return s


def cpu_rows(s):
    rows = []
    for mode, label in (('instr', 'instruction mode'), ('turn', "player's turn")):
        ratio = s['cpu_ratio_' + mode]
        rows.append(('Idle CPU, %s (%% of a core)' % label, '%.2f' % s['game_cpu_' + mode],
                     '%.2f' % s['base_cpu_' + mode], '%.2f x' % ratio, '<= %.2f x' % TARGETS['cpu'],
                     yes(ratio <= TARGETS['cpu'])))
        rows.append(('  spread: runs / %.0f s slices' % s['cpu_slice_s'], '', '',
                     '%.2f-%.2f / %.2f-%.2f' % s['cpu_spread_' + mode], '', ''))
    return rows


def summarise_memory(ok):
    return {'game_hwm_kb': med([r['game_hwm_kb'] for r in ok]),
            'base_hwm_kb': med([r['base_hwm_kb'] for r in ok]),
            'hwm_diff_kb': med([r['game_hwm_kb'] - r['base_hwm_kb'] for r in ok])}


def memory_rows(s):
    return [('Peak resident memory, VmHWM (kB)', '%d' % s['game_hwm_kb'], '%d' % s['base_hwm_kb'],
             '%+d kB' % s['hwm_diff_kb'], '<= +%d kB' % TARGETS['memory_kb'],
             yes(s['hwm_diff_kb'] <= TARGETS['memory_kb']))]


def summarise_startup(ok):
    """Over every pair of every run."""
    pairs = [p for r in ok for p in r['startups']]
    s = {k: med([p[k] for p in pairs]) for k in ('game_startup_ms', 'base_startup_ms', 'game_window_ms',
                                                  'base_window_ms')}
    s['startup_ratio'] = med([p['game_startup_ms'] / p['base_startup_ms'] for p in pairs])
    s['window_ratio'] = med([p['game_window_ms'] / p['base_window_ms'] for p in pairs])
    s['startup_n'] = len(pairs)
    return s


def startup_rows(s):
    return [('Start-up: exec to first picture (ms), median of %d' % s['startup_n'], '%.1f' % s['game_startup_ms'],
             '%.1f' % s['base_startup_ms'], '%.2f x' % s['startup_ratio'],
             '<= %.1f x' % TARGETS['startup'], yes(s['startup_ratio'] <= TARGETS['startup'])),
            ('  (exec to window on screen, ms)', '%.1f' % s['game_window_ms'], '%.1f' % s['base_window_ms'],
             '%.2f x' % s['window_ratio'], '', '')]


def light_worst(r):
    """A run's largest error of the lit spans' starts on the screen. A
    demonstration of one colour throughout shows a single lit span, whose
    start-to-start error can't be told: such a run gives none."""
    return max((x for rd in r['rounds'] for x in C.light_errors(rd['runs'], DURATIONS[rd['round']])), default=None)


def summarise_pace(ok):
    s = {k: med([r[k] for r in ok]) for k in ('mix_step_ms', 'mix_period_ms')}
    s['pace_worst_ms'] = over_runs(ok, lambda r: max(worst(rd['heard']) for rd in r['rounds']))
    s['pace_worst_all_ms'] = max(worst(rd['heard']) for r in ok for rd in r['rounds'])
    s['pace_by_round'] = {rnd: over_runs(ok, lambda r: worst(r['rounds'][rnd - 1]['heard'])) for rnd in C.ROUNDS}
    s['called_worst_ms'] = over_runs(ok, lambda r: max(worst(rd['called']) for rd in r['rounds']))
    s['called_worst_all_ms'] = max(worst(rd['called']) for r in ok for rd in r['rounds'])
    s['heard_limit_ms'] = over_runs(ok, lambda r: r['mix_step_ms'] + TARGETS['heard_ms'])

    def lag(r):
        return [1000 * (h[1] - c[1]) for rd in r['rounds'] for c, h in zip(rd['called'], rd['heard'])]
    s['lag_ms'] = (over_runs(ok, lambda r: min(lag(r))), over_runs(ok, lambda r: max(lag(r))))
    s['light_worst_ms'] = med([v for v in map(light_worst, ok) if v is not None])
    return s


def pace_rows(s):
    light = s['light_worst_ms']
    return [
        ("Demonstration pace, rounds 1-3, asked (play_sample to play_sample): largest error (ms)",
         '%.1f' % s['called_worst_ms'], '', 'worst run %.1f' % s['called_worst_all_ms'],
         '<= %.1f' % TARGETS['asked_ms'], yes(s['called_worst_ms'] <= TARGETS['asked_ms'])),
        ('Demonstration pace, rounds 1-3, heard: largest error (ms)', '%.1f' % s['pace_worst_ms'], '',
         'worst run %.1f' % s['pace_worst_all_ms'],
         '<= %.1f (mixing step + %.1f)' % (s['heard_limit_ms'], TARGETS['heard_ms']),
         yes(s['pace_worst_ms'] <= s['heard_limit_ms'])),
        ('  per round 1 / 2 / 3, heard (ms)', ' / '.join('%.1f' % s['pace_by_round'][r] for r in C.ROUNDS),
         '', '', '', ''),
        ('  mixing step: ALSA writes, step / period negotiated (ms)',
         '%.2f / %.2f' % (s['mix_step_ms'], s['mix_period_ms']), '', '', '', ''),
        ('  same on screen (lit image starts, ms)',
         '%.1f' % light if light == light else 'none: one colour throughout', '', '', '', ''),
        ('  call to sound heard, shortest / longest (ms)', '%.1f / %.1f' % s['lag_ms'], '', '', '', ''),
    ]


def summarise_press_tones(ok):
    return {'press_tone_median_ms': over_runs(ok, lambda r: med(r['press_tones'])),
            'press_tone_worst_err_ms': over_runs(ok, lambda r: max(abs(t - PRESS_MS) for t in r['press_tones'])),
            'press_call_tone_worst_err_ms': over_runs(
                ok, lambda r: max(abs(p['call_tone_ms'] - PRESS_MS) for p in r['entries'] + r['presses']))}


def press_tone_rows(s):
    return [('Press tone length (ms), median / worst error', '%.1f / %.1f' % (
                s['press_tone_median_ms'], s['press_tone_worst_err_ms']), '', '', '500', ''),
            ("  the game's own calls: worst error (ms)", '%.1f' % s['press_call_tone_worst_err_ms'],
             '', '', '', '')]


def press_ms(r, a, b):
    return [1000 * (p[b] - p[a]) for p in r['presses']]


def summarise_latency(ok):
    s = {k: med([r[k] for r in ok]) for k in ('base_pass_ms', 'pass_ms', 'tick_ms')}
    s['latency_median_ms'] = over_runs(ok, lambda r: med(press_ms(r, 'press', 'lit')))
    s['latency_worst_ms'] = over_runs(ok, lambda r: max(press_ms(r, 'press', 'lit')))
    s['latency_worst_all_ms'] = max(max(press_ms(r, 'press', 'lit')) for r in ok)
    s['latency_n'] = len(ok[0]['presses'])
    s['latency_limit_ms'] = over_runs(ok, lambda r: r['pass_ms'] + r['tick_ms'] + TARGETS['latency_ms'])
    s['press_to_call_ms'] = (over_runs(ok, lambda r: med(press_ms(r, 'press', 'call'))),
                             over_runs(ok, lambda r: max(press_ms(r, 'press', 'call'))))
    s['call_to_screen_ms'] = (over_runs(ok, lambda r: med(press_ms(r, 'call', 'lit'))),
                              over_runs(ok, lambda r: max(press_ms(r, 'call', 'lit'))))
    return s


def latency_rows(s):
    limit = s['latency_limit_ms']
    return [
        ('Press to light (ms), median / worst of %d' % s['latency_n'],
         '%.1f / %.1f' % (s['latency_median_ms'], s['latency_worst_ms']),
         '', 'worst run %.1f' % s['latency_worst_all_ms'],
         '<= %.1f (pass + tick + %.0f)' % (limit, TARGETS['latency_ms']), yes(s['latency_worst_ms'] <= limit)),
        ("  one pass of the frame loop, player's turn / the library's screen tick (ms)",
         '%.1f / %.1f' % (s['pass_ms'], s['tick_ms']), 'pass %.1f' % s['base_pass_ms'], '', '', ''),
        ("  press to the game's drawing (probe), median / worst", '%.1f / %.1f' % s['press_to_call_ms'],
         '', '', '', ''),
        ('  drawing to screen, median / worst', '%.1f / %.1f' % s['call_to_screen_ms'], '', '', '', ''),
    ]


def summarise_opens(m):
    if m.opens is None:
        return {}
    expected, opens = m.expected, m.opens
    counted = {k: [x for x in v if x >= 0] for k, v in opens.items()}
    s = {'opens_total': sum(len(v) for v in counted.values()),
         'opens_twice': sorted(k for k, v in counted.items() if len(v) > 1),
         'opens_failed': sorted(k for k, v in opens.items() if any(x < 0 for x in v)),
         'opens_missing': sorted(set(expected) - set(counted)),
         'opens_unknown': sorted(set(counted) - set(expected))}
    s['opens_ok'] = (s['opens_total'] == len(expected) and not s['opens_twice'] and
                     not s['opens_failed'] and not s['opens_missing'] and not s['opens_unknown'])
    s['opens_expected'] = len(expected)
    return s


def opens_rows(s):
    n_assets, twice = s['opens_expected'], s['opens_twice']
    twice = ('all %d' % len(twice) if len(twice) == n_assets else ', '.join(twice)) if twice else 'none'
    return [('Asset files opened over a whole run', '%d' % s['opens_total'], '', 'opened twice: %s' % twice,
             '%d, none twice' % n_assets, yes(s['opens_ok']))]


# The report's groups of rows, in order; a new measure adds its own here.
ROWS = (
    Rows(of_runs(summarise_cpu), when('game_cpu_instr', cpu_rows)),
    Rows(of_runs(summarise_memory), when('hwm_diff_kb', memory_rows)),
    Rows(of_runs(summarise_startup), when('startup_n', startup_rows)),
    Rows(of_runs(summarise_pace), when('pace_worst_ms', pace_rows)),
    Rows(of_runs(summarise_press_tones), when('press_tone_median_ms', press_tone_rows)),
    Rows(of_runs(summarise_latency), when('latency_n', latency_rows)),
    Rows(summarise_opens, when('opens_total', opens_rows)),
)


# --------------------------------------------------------------------------
# The report and its picture
# --------------------------------------------------------------------------

def run_details(r):
    out = ['### Run %d' % r['run']]
    if 'error' in r:
        return out + ['Error:\n\n```\n%s\n```' % r['error']]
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
    return out


def opens_details(opens):
    out = ['### Files opened (strace, whole run with a restart)']
    for k in sorted(opens):
        out.append('- %s: %d open(s)%s' % (k, len(opens[k]), '' if all(x >= 0 for x in opens[k]) else ' (some failed)'))
    return out


def details(runs, opens):
    out = [line for r in runs for line in run_details(r)]
    if opens is not None:
        out += opens_details(opens)
    return '\n'.join(out)


COLOURS = {1: '#d62728', 2: '#2ca02c', 3: '#1f77b4', 4: '#e6b800'}


def timeline_bars(rd):
    """The rows of one demonstration's timeline: (label, [(start ms, length ms, code)], errors or None)."""
    d = DURATIONS[rd['round']]
    t0 = rd['heard'][0][1]
    return [
        ('expected', [(i * d, d, c) for i, c in enumerate(rd['seq'])], None),
        ('asked (game)', [(1000 * (c[1] - t0), c[2], c[0]) for c in rd['called']], rd['called']),
        ('heard', [(1000 * (c[1] - t0), c[2], c[0]) for c in rd['heard']], rd['heard']),
        ('seen lit', [(1000 * (a - t0), 1000 * (b - a), c) for c, a, b in rd['runs']], None),
    ]


def draw_demonstration(ax, rd):
    rows = timeline_bars(rd)
    for k, (label, bars, errs) in enumerate(reversed(rows)):
        y = 10 * k
        ax.broken_barh([(x, w) for x, w, _ in bars], (y, 8), facecolors=[COLOURS[c] for _, _, c in bars],
                       edgecolor='black', linewidth=0.5)
        for (x, w, _), e in zip(bars, errs or ()):
            ax.text(x + w / 2, y + 4, '%+.1f ms' % e[3], ha='center', va='center', fontsize=8,
                    color='white', fontweight='bold')
    d = DURATIONS[rd['round']]
    for i in range(len(rd['seq']) + 1):
        ax.axvline(i * d, color='grey', linewidth=0.5, linestyle=':')
    ax.set_yticks([4 + 10 * k for k in range(len(rows))])
    ax.set_yticklabels([label for label, _, _ in reversed(rows)])
    ax.set_xlim(-150, 5 * 1000 + 100)
    ax.set_ylim(-2, 10 * len(rows))
    ax.set_title('Round %d: %d colours of %d ms; largest error heard %.1f ms, asked %.1f ms' % (
        rd['round'], len(rd['seq']), d, worst(rd['heard']), worst(rd['called'])), fontsize=10)


def draw_timeline(r, path):
    """Each demonstration of one run: the colours expected, asked for by the
    game (its play_sample calls), heard in the recording and seen lit on the
    screen, all on one clock from the first tone heard."""
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(3, 1, figsize=(11, 8))
    for ax, rd in zip(axes, r['rounds']):
        draw_demonstration(ax, rd)
    axes[-1].set_xlabel('ms from the first tone heard (labels: each colour\'s length minus duration)')
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def timeline(runs, out, errors):
    """The timeline of the run whose pace is the median one; its path, or None."""
    ok = [r for r in runs if 'error' not in r]
    if not ok:
        return None
    path = os.path.join(out, 'timeline.png')
    try:
        pick = sorted(ok, key=lambda r: max(worst(rd['heard']) for rd in r['rounds']))
        draw_timeline(pick[len(pick) // 2], path)
    except Exception as e:
        errors.append('timeline picture: %s' % e)
        return None
    return path if os.path.exists(path) else None


HOW_TO_READ = (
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
    'the screen, split at the game\'s play_sample call that follows its drawing of the lit image.')


def report_markdown(cfg, rows, picture, errors, runs, opens):
    md = ['# Four Tones: what the player feels, against a bare library loop', '',
          '%s mode, %d run(s) of the game beside the baseline (figures are medians over runs; each ratio is taken '
          'between a game and a baseline measured over the same seconds), CPU windows of %.0f s read in %d '
          'slices, %d timed presses.'
          % ('Short' if cfg.short else 'Full', cfg.runs, cfg.cpu_window, cfg.cpu_slices, cfg.presses), '',
          markdown_table(rows), '', HOW_TO_READ, '']
    if picture:
        md += ['Tone timeline of a demonstration: %s' % picture, '']
    if errors:
        md += ['## Errors', ''] + ['```\n%s\n```' % e for e in errors] + ['']
    md += ['## Details', '', details(runs, opens), '']
    return '\n'.join(md)


# --------------------------------------------------------------------------

def parse_args():
    ap = arguments(__doc__, 'report.md, report.json and timeline.png')
    ap.add_argument('--game', required=True, help='the fourtones executable')
    ap.add_argument('--baseline', required=True, help='the baseline executable')
    ap.add_argument('--probe', required=True, help='the bench_probe.so preload')
    ap.add_argument('--sink', required=True, help='the bb_sink.so sound card (an ALSA plugin)')
    ap.add_argument('--run-dir', required=True, help='the folder holding images/ and sounds/')
    ap.add_argument('--runs', type=int, help='game/baseline runs (default 3, 1 with --short)')
    cfg = ap.parse_args()
    cfg.runs = cfg.runs or (1 if cfg.short else 3)
    cfg.cpu_window, cfg.cpu_slices = (4.0, 2) if cfg.short else (20.0, 10)
    cfg.startups = 1 if cfg.short else 5
    cfg.presses = 5 if cfg.short else 20
    cfg.latency_presses = 5 if cfg.short else 15
    for k in ('game', 'baseline', 'render', 'probe', 'sink', 'run_dir', 'out'):
        setattr(cfg, k, os.path.abspath(getattr(cfg, k)))
    return cfg


def expected_assets(run_dir):
    """The asset files the game should open: every picture and tone in run_dir."""
    return sorted(os.path.join(kind, f) for kind, end in (('images', '.pcx'), ('sounds', '.wav'))
                  for f in os.listdir(os.path.join(run_dir, kind)) if f.endswith(end))


def measure_runs(cfg, board, errors):
    tones = H.Tones(cfg.run_dir)
    instr_pic = Picture(board.instructions, picture_rows(board.instructions))
    runs = []
    for k in range(cfg.runs):
        print('bench: run %d of %d ...' % (k + 1, cfg.runs), file=sys.stderr, flush=True)
        try:
            runs.append(one_run(cfg, k, board, tones, instr_pic))
        except Exception as e:
            errors.append('run %d: %s' % (k, failure(e)))
            runs.append({'run': k, 'error': failure(e)})
    return runs


def measure_opens(cfg, board, errors):
    print('bench: files opened, under strace ...', file=sys.stderr, flush=True)
    try:
        return file_opens(cfg, board)
    except Exception as e:
        errors.append('file opens: %s' % failure(e, trace=False))
    return None


def verdict(s, errors, n_expected):
    """Prints the errors and the files' failure; the exit status."""
    for e in errors:
        print('ERROR: %s' % e, file=sys.stderr)
    if not s.get('opens_ok', False) and 'opens_total' in s:
        print('FAIL: the game opened %d asset files (twice: %s; failed: %s; missing: %s); expected each of %d once'
              % (s['opens_total'], s['opens_twice'] or 'none', s['opens_failed'] or 'none',
                 s['opens_missing'] or 'none', n_expected), file=sys.stderr)
    return 1 if errors or not s.get('opens_ok', False) else 0


def main():
    cfg = parse_args()
    os.makedirs(cfg.out, exist_ok=True)
    H.install(H.Paths(game=cfg.game, run_dir=cfg.run_dir, render=cfg.render))
    board = H.Board(cfg.run_dir)
    errors = []
    runs = measure_runs(cfg, board, errors)
    opens = measure_opens(cfg, board, errors)
    expected = expected_assets(cfg.run_dir)
    ok = [r for r in runs if 'error' not in r]
    s = {'runs': len(ok)}
    s.update(summary(ROWS, SimpleNamespace(runs=ok, opens=opens, expected=expected)))
    print('bench: sound latency, through each way to a speaker ...', file=sys.stderr, flush=True)
    sound = latency.measure_all(cfg, board, H.Tones(cfg.run_dir))
    rows = table(ROWS, s) + latency.rows(sound)
    picture = timeline(runs, cfg.out, errors)
    write_report(cfg.out, 'report', report_markdown(cfg, rows, picture, errors, runs, opens),
                 {'summary': s, 'runs': runs, 'opens': opens, 'errors': errors, 'sound': sound})
    print(text_table(rows))
    print()
    print('Report: %s' % os.path.join(cfg.out, 'report.md'))
    if picture:
        print('Timeline: %s' % picture)
    return verdict(s, errors, len(expected))


if __name__ == '__main__':
    sys.exit(main())
