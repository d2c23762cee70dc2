"""The desktop benchmark's groups of rows: what each sums up of the runs, the
rows it shows, and the targets they are held to."""
import latency
from common import DURATIONS, ROUNDS, light_errors
from report import Rows, head, med, when, yes

HEAD = head('Game', 'Baseline')

PRESS_MS = 500                          # how long a press lights and sounds its button

# The library mixes sound and updates the window in steps of its own; the
# targets that meet those steps allow one of each, measured in the same run.
TARGETS = {
    'cpu': 1.05,            # times the baseline
    'memory_kb': 3072,      # above the baseline
    'startup': 1.1,         # times the baseline
    'asked_ms': 1.5,        # every play_sample to the next within this of `duration`
    'heard_ms': 1.5,        # every colour heard within one mixing step and this of `duration`
    'press_extra_ms': 5.0,  # press to light: above one pass of the frame loop and one screen tick
}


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


def summarise_idle_cpu(ok):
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


def idle_cpu_rows(s):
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
    return max((x for rd in r['rounds'] for x in light_errors(rd['runs'], DURATIONS[rd['round']])), default=None)


def summarise_pace_heard(ok):
    s = {k: med([r[k] for r in ok]) for k in ('mix_step_ms', 'mix_period_ms')}
    s['pace_worst_ms'] = over_runs(ok, lambda r: max(worst(rd['heard']) for rd in r['rounds']))
    s['pace_worst_all_ms'] = max(worst(rd['heard']) for r in ok for rd in r['rounds'])
    s['pace_by_round'] = {rnd: over_runs(ok, lambda r: worst(r['rounds'][rnd - 1]['heard'])) for rnd in ROUNDS}
    s['called_worst_ms'] = over_runs(ok, lambda r: max(worst(rd['called']) for rd in r['rounds']))
    s['called_worst_all_ms'] = max(worst(rd['called']) for r in ok for rd in r['rounds'])
    s['heard_limit_ms'] = over_runs(ok, lambda r: r['mix_step_ms'] + TARGETS['heard_ms'])

    def lag(r):
        return [1000 * (h[1] - c[1]) for rd in r['rounds'] for c, h in zip(rd['called'], rd['heard'])]
    s['lag_ms'] = (over_runs(ok, lambda r: min(lag(r))), over_runs(ok, lambda r: max(lag(r))))
    s['light_worst_ms'] = med([v for v in map(light_worst, ok) if v is not None])
    return s


def pace_heard_rows(s):
    light = s['light_worst_ms']
    return [
        ("Demonstration pace, rounds 1-3, asked (play_sample to play_sample): largest error (ms)",
         '%.1f' % s['called_worst_ms'], '', 'worst run %.1f' % s['called_worst_all_ms'],
         '<= %.1f' % TARGETS['asked_ms'], yes(s['called_worst_ms'] <= TARGETS['asked_ms'])),
        ('Demonstration pace, rounds 1-3, heard: largest error (ms)', '%.1f' % s['pace_worst_ms'], '',
         'worst run %.1f' % s['pace_worst_all_ms'],
         '<= %.1f (mixing step + %.1f)' % (s['heard_limit_ms'], TARGETS['heard_ms']),
         yes(s['pace_worst_ms'] <= s['heard_limit_ms'])),
        ('  per round 1 / 2 / 3, heard (ms)', ' / '.join('%.1f' % s['pace_by_round'][r] for r in ROUNDS),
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


def summarise_press_to_screen(ok):
    s = {k: med([r[k] for r in ok]) for k in ('base_pass_ms', 'pass_ms', 'tick_ms')}
    s['latency_median_ms'] = over_runs(ok, lambda r: med(press_ms(r, 'press', 'lit')))
    s['latency_worst_ms'] = over_runs(ok, lambda r: max(press_ms(r, 'press', 'lit')))
    s['latency_worst_all_ms'] = max(max(press_ms(r, 'press', 'lit')) for r in ok)
    s['latency_n'] = len(ok[0]['presses'])
    s['latency_limit_ms'] = over_runs(ok, lambda r: r['pass_ms'] + r['tick_ms'] + TARGETS['press_extra_ms'])
    s['press_to_call_ms'] = (over_runs(ok, lambda r: med(press_ms(r, 'press', 'call'))),
                             over_runs(ok, lambda r: max(press_ms(r, 'press', 'call'))))
    s['call_to_screen_ms'] = (over_runs(ok, lambda r: med(press_ms(r, 'call', 'lit'))),
                              over_runs(ok, lambda r: max(press_ms(r, 'call', 'lit'))))
    return s


def press_to_screen_rows(s):
    limit = s['latency_limit_ms']
    return [
        ('Press to light (ms), median / worst of %d' % s['latency_n'],
         '%.1f / %.1f' % (s['latency_median_ms'], s['latency_worst_ms']),
         '', 'worst run %.1f' % s['latency_worst_all_ms'],
         '<= %.1f (pass + tick + %.0f)' % (limit, TARGETS['press_extra_ms']), yes(s['latency_worst_ms'] <= limit)),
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
    Rows(of_runs(summarise_idle_cpu), when('game_cpu_instr', idle_cpu_rows)),
    Rows(of_runs(summarise_memory), when('hwm_diff_kb', memory_rows)),
    Rows(of_runs(summarise_startup), when('startup_n', startup_rows)),
    Rows(of_runs(summarise_pace_heard), when('pace_worst_ms', pace_heard_rows)),
    Rows(of_runs(summarise_press_tones), when('press_tone_median_ms', press_tone_rows)),
    Rows(of_runs(summarise_press_to_screen), when('latency_n', press_to_screen_rows)),
    Rows(summarise_opens, when('opens_total', opens_rows)),
    # The sound's latency through each way to a speaker, each way a game of its own.
    Rows(lambda m: {'sound_ways': m.ways}, when('sound_ways', lambda s: latency.ways_rows(s['sound_ways']))),
)
