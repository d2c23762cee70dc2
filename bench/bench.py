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
This file is the run, a list of steps (STEPS); what they read is in modules
of its own: cpu.py (CPU time), probe.py (the probe's notes), sound.py (the
tones heard, on the harness's Recording), sessions.py (the two programs'
sessions and first pictures), opens.py (strace), latency.py (the ways to a
speaker); the report is desktoprows.py (ROWS), desktopreport.py and
timeline.py, on report.py, which the web benchmark shares.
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
import cpu
import harness as H
import latency
import probe
import sound
from common import DURATIONS, in_turn, step_ms
from desktopreport import report_markdown
from desktoprows import HEAD, ROWS
from opens import expected_assets, file_opens
from report import BenchError, failure, summary, table, text_table, write_report
from sessions import Picture, new_session, picture_rows, start_and_time
from timeline import timeline


def vm_hwm_kb(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    raise BenchError('no VmHWM for process %d' % pid)


def wait_for(pred, timeout, what, s, then=None):
    """Polls pred until true; `then` is an optional (time, action) done once meanwhile."""
    if not H.wait_until(pred, timeout, 0.001, alive=s.alive, then=then):
        raise BenchError('timed out waiting for %s (game alive: %s)' % (what, s.alive()))


def key_down(s, name, hold=None):
    """Puts a key down; returns the (time, action) that lets it go after `hold`."""
    s.key_down(name)
    return time.monotonic() + (H.HOLD if hold is None else hold), lambda: s.key_up(name)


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
    """Start-up takes some 30 ms and the machine's noise is of that order, so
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
    fig['game_cpu_' + mode], fig['base_cpu_' + mode], fig['cpu_slices_' + mode] = cpu.side_by_side(
        run.game.proc.pid, run.base.proc.pid, cfg.cpu_window, cfg.cpu_slices)


def instruction_cpu(run):
    idle_cpu(run, 'instr')


def rounds_1_to_3(run):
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


def seam_presses(run):
    """Leaves round 3's turn open for the presses after."""
    C.open_round(run.player, len(run.fig['rounds'][-1]['seq']))


def random_presses(run):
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
    run.heard = sound.heard(run.rec, run.tones)
    run.notes = probe.Notes(run.game_log)


def library_steps(run):
    """What the library sets, measured in this run: the step in which it
    mixes sound, its screen-update tick, and the game's idle pass."""
    fig, notes = run.fig, run.notes
    fig['mix_step_ms'] = notes.mix_step_ms()
    fig['mix_frames'] = int(np.median(notes.mix_frames()))
    fig['mix_period_ms'] = 1000.0 * fig['mix_frames'] / run.rec.rate
    fig['tick_ms'] = step_ms(notes.times('tick'))
    fig['pass_ms'] = step_ms(notes.times('pass', *run.turn))


def demonstration_paces(run):
    for rd in run.fig['rounds']:
        span = (rd['start'] - 0.05, rd['prompt'], DURATIONS[rd['round']])
        rd['called'] = run.notes.asked_pace(rd['seq'], *span)
        rd['heard'] = sound.heard_pace(run.heard, rd['seq'], *span)


def press_tones(run):
    run.fig['press_tones'] = []
    for p in run.fig['entries'] + run.fig['presses']:
        press_tone(p, run.heard, run.notes)
        run.fig['press_tones'].append(p['tone_ms'])


def press_tone(p, tones_heard, notes):
    """The tone of one press, as heard and as the game called it, noted in p."""
    tone = sound.press_tone(tones_heard, p['code'], p['press'], p['press'] + 0.5)
    p['tone_ms'] = 1000 * (tone.stop - tone.onset)
    p['sound_ms'] = 1000 * (tone.onset - p['press'])
    # The press lights its button and starts its tone one after the other.
    call = notes.tone_call(p['press'], p['press'] + 0.5)
    if call is None:
        raise BenchError('the probe saw no tone for a press on %s' % H.NAMES[p['code']])
    p['call'] = call[0]
    p['call_tone_ms'] = 1000 * (call[1] - call[0])


# A run's steps, in order, each over the Run. A new measure adds its step
# here (a live one before end_both, one over the recording after hear) and
# its group of rows to ROWS.
STEPS = (further_startups, start_both, instruction_cpu, rounds_1_to_3, turn_cpu, seam_presses, random_presses,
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

def parse_args():
    ap = C.arguments(__doc__, 'report.md, report.json and timeline.png')
    ap.add_argument('--game', required=True, help='the fourtones executable')
    ap.add_argument('--baseline', required=True, help='the baseline executable')
    ap.add_argument('--probe', required=True, help='the bench_probe.so preload')
    ap.add_argument('--sink', required=True, help='the bb_sink.so sound card (an ALSA plugin)')
    ap.add_argument('--run-dir', required=True, help='the folder holding images/ and sounds/')
    ap.add_argument('--runs', type=int, help='game/baseline runs (default 3, 1 with --short)')
    cfg = ap.parse_args()
    cfg.runs = cfg.runs or (1 if cfg.short else 3)
    cfg.cpu_window, cfg.cpu_slices = (4.0, 2) if cfg.short else (20.0, 10)
    # One pair's ratio spread from 0.8 to 1.35 over 45 pairs on two shared
    # cores, so a short run times five too; a pair takes about a second.
    cfg.startups = 5
    cfg.presses = 5 if cfg.short else 20
    cfg.latency_presses = 5 if cfg.short else 15
    for k in ('game', 'baseline', 'render', 'probe', 'sink', 'run_dir', 'out'):
        setattr(cfg, k, os.path.abspath(getattr(cfg, k)))
    return cfg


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
    print('bench: sound latency, through each way to a speaker ...', file=sys.stderr, flush=True)
    ways = latency.measure_ways(cfg, board, H.Tones(cfg.run_dir))
    ok = [r for r in runs if 'error' not in r]
    s = {'runs': len(ok)}
    s.update(summary(ROWS, SimpleNamespace(runs=ok, opens=opens, expected=expected, ways=ways)))
    rows = table(ROWS, s, HEAD)
    picture = timeline(runs, cfg.out, errors)
    write_report(cfg.out, 'report', report_markdown(cfg, rows, picture, errors, runs, opens),
                 {'summary': s, 'runs': runs, 'opens': opens, 'errors': errors})
    print(text_table(rows))
    print()
    print('Report: %s' % os.path.join(cfg.out, 'report.md'))
    if picture:
        print('Timeline: %s' % picture)
    return verdict(s, errors, len(expected))


if __name__ == '__main__':
    sys.exit(main())
