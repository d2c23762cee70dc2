"""The desktop benchmark's report: its table, how to read it, and each run's
figures in detail."""
import harness as H
from common import DURATIONS
from report import markdown_table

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
