"""The web benchmark's groups of rows: what each sums up of the run, the rows
it shows, and the targets they are held to."""
import statistics

import weblatency
from lighthouse import CATEGORIES
from report import Rows, f1, head, when, yes
from webtextsize import TEXT_ROWS

HEAD = head('Game page', 'Bare page')
TARGETS = {'kb': 400, 'first_ms': 500, 'cpu_ratio': 1.5, 'pace_ms': 1.5, 'light_extra_ms': 5,
           'performance': 90, 'accessibility': 100, 'best-practices': 100, 'seo': 100,
           'long_task_ms': 200, 'slow_first_ms': 3000}
CATEGORY_NAMES = {'performance': 'Performance', 'accessibility': 'Accessibility',
                  'best-practices': 'Best Practices', 'seo': 'SEO'}


# --------------------------------------------------------------------------
# The report's groups of rows
# --------------------------------------------------------------------------
# Each summarise takes what the run measured (res) and returns its figures.

def kb(files, column):
    return sum(f[column] for f in files) / 1024


def summarise_bytes(res):
    s = {}
    s['zip_files'], raw, gz = res['zip']
    s['zip_kb'], s['zip_gz_kb'] = raw / 1024, gz / 1024
    if 'game_files' in res:
        game, bare = res['game_files'], res['bare_files']
        s.update(files=len(game), wire_kb=kb(game, 1), body_kb=kb(game, 2), gz_kb=kb(game, 3),
                 bare_wire_kb=kb(bare, 1), bare_gz_kb=kb(bare, 3))
    return s


def bytes_rows(s):
    return [
        ('Bytes fetched by the page, gzip -9 (KB; %d files)' % s['files'], f1(s['gz_kb']), f1(s['bare_gz_kb']),
         '', '< %d KB' % TARGETS['kb'], yes(s['gz_kb'] < TARGETS['kb'])),
        ('  as transferred, uncompressed (KB, with headers)', f1(s['wire_kb']), f1(s['bare_wire_kb']), '', '', ''),
        ('  the whole zip: %d files, raw / gzip -9 (KB)' % s['zip_files'], '%s / %s' % (f1(s['zip_kb']), f1(s['zip_gz_kb'])),
         '', '', '', ''),
    ]


def summarise_first(res):
    if 'first' not in res:
        return {}
    first = res['first']
    return {'first_game': statistics.median(first['game']), 'first_bare': statistics.median(first['bare']),
            'first_worst': max(first['game']), 'first_n': len(first['game'])}


def first_rows(s):
    return [('Navigation to first picture (ms), median of %d' % s['first_n'], f1(s['first_game']),
             f1(s['first_bare']), 'worst %s' % f1(s['first_worst']), '<= %d' % TARGETS['first_ms'],
             yes(s['first_game'] <= TARGETS['first_ms']))]


def summarise_browser_cpu(res):
    if 'cpu' not in res:
        return {}
    s = {'cpu_game': statistics.median(res['cpu']['game']), 'cpu_bare': statistics.median(res['cpu']['bare']),
         'cpu_n': len(res['cpu']['game'])}
    s['cpu_ratio'] = s['cpu_game'] / s['cpu_bare'] if s['cpu_bare'] else float('inf')
    return s


def browser_cpu_rows(s):
    return [('Browser CPU, instruction screen (%% of a core), median of %d' % s['cpu_n'], f1(s['cpu_game']),
             f1(s['cpu_bare']), '%.2f x' % s['cpu_ratio'], '<= %.1f x' % TARGETS['cpu_ratio'],
             yes(s['cpu_ratio'] <= TARGETS['cpu_ratio']))]


def summarise_page_pace(res):
    if 'play' not in res:
        return {}
    rounds = res['play']['rounds']
    canvas = [e for rd in rounds for e in rd['canvas_ms']]
    s = {'canvas_worst': max(canvas) if canvas else None}
    for k in ('asked', 'timer'):
        errors = [e for rd in rounds for e in rd[k + '_ms']]
        s[k + '_worst'], s[k + '_median'] = max(errors), statistics.median(errors)
    return s


def page_pace_rows(s):
    return [
        ('Demonstration pace, rounds 1-3, asked (play_sample to play_sample): largest / median error (ms)',
         '%s / %s' % (f1(s['asked_worst']), f1(s['asked_median'])), '', '', '<= %.1f' % TARGETS['pace_ms'],
         yes(s['asked_worst'] <= TARGETS['pace_ms'])),
        ("  the rests' setTimeout calls: largest / median error (ms)", '%s / %s' % (f1(s['timer_worst']), f1(s['timer_median'])),
         '', '', '', ''),
        ('  same on the canvas (lights\' starts): largest error (ms)', f1(s['canvas_worst']), '', '', '', ''),
    ]


def summarise_press_to_canvas(res):
    if 'play' not in res:
        return {}
    p = res['play']
    lights = [x['ms'] for x in p['presses']]
    return {'light_median': statistics.median(lights), 'light_worst': max(lights), 'light_n': len(lights),
            'pass_ms': p['pass_ms'], 'frame_ms': p['frame_ms'],
            'light_limit': p['pass_ms'] + p['frame_ms'] + TARGETS['light_extra_ms']}


def press_to_canvas_rows(s):
    return [
        ('Press to light (ms), median / worst of %d' % s['light_n'], '%s / %s' % (f1(s['light_median']), f1(s['light_worst'])),
         '', '', '<= %s (pass + frame + 5)' % f1(s['light_limit']), yes(s['light_worst'] <= s['light_limit'])),
        ('  one pass of the game\'s loop / one frame of the page (ms)', '%s / %s' % (f1(s['pass_ms']), f1(s['frame_ms'])),
         '', '', '', ''),
    ]


def summarise_lighthouse(res):
    if 'lighthouse' not in res:
        return {}
    runs = res['lighthouse']
    s = {'lh_n': len(runs)}
    for c in CATEGORIES:
        s['lh_' + c] = statistics.median(r['scores'][c] for r in runs)
        s['lh_%s_all' % c] = [r['scores'][c] for r in runs]
    s['lh_long_task'] = statistics.median(r['long_task_ms'] for r in runs)
    s['lh_long_tasks_all'] = [r['long_task_ms'] for r in runs]
    s['lh_tbt'] = statistics.median(r['tbt_ms'] for r in runs)
    s['lh_fcp'] = statistics.median(r['fcp_ms'] for r in runs)
    s['lh_kb'] = statistics.median(r['bytes'] for r in runs) / 1024
    s['lh_below'] = sorted(set(a for r in runs for a in r['below']))
    return s


def lighthouse_rows(s):
    n = s['lh_n']
    rows = []
    for c in CATEGORIES:
        op = '>=' if c == 'performance' else '='
        rows.append(('Lighthouse %s (mobile, gzip), median of %d' % (CATEGORY_NAMES[c], n),
                     '%g' % s['lh_' + c], '', 'runs %s' % ' / '.join('%g' % v for v in s['lh_%s_all' % c]),
                     '%s %d' % (op, TARGETS[c]), yes(s['lh_' + c] >= TARGETS[c])))
    return rows + [
        ('Longest start-up task at 4x CPU slowdown (Lighthouse, ms), median of %d' % n, '%.0f' % s['lh_long_task'],
         '', 'runs %s' % ' / '.join('%.0f' % v for v in s['lh_long_tasks_all']), '<= %d' % TARGETS['long_task_ms'],
         yes(s['lh_long_task'] <= TARGETS['long_task_ms'])),
        ('  Total Blocking Time / first contentful paint (Lighthouse, ms)', '%.0f / %.0f' % (s['lh_tbt'], s['lh_fcp']),
         '', '', '', ''),
        ('  transferred with gzip (Lighthouse, KB)', f1(s['lh_kb']), '', '', '', ''),
        ('  audits below full marks', ', '.join(s['lh_below']) or 'none', '', '', '', ''),
    ]


def summarise_slow_first(res):
    if 'slow_first' not in res:
        return {}
    return {'slow_first': statistics.median(res['slow_first']), 'slow_first_worst': max(res['slow_first']),
            'slow_n': len(res['slow_first'])}


def slow_first_rows(s):
    return [('First picture, 1.6 Mbit/s and 150 ms round trip, gzip (ms), median of %d' % s['slow_n'],
             '%.0f' % s['slow_first'], '', 'worst %.0f' % s['slow_first_worst'], '<= %d' % TARGETS['slow_first_ms'],
             yes(s['slow_first'] <= TARGETS['slow_first_ms']))]


# The report's groups of rows, in order; a new measure adds its own here.
ROWS = (
    Rows(summarise_bytes, when('files', bytes_rows)),
    Rows(summarise_first, when('first_n', first_rows)),
    Rows(summarise_browser_cpu, when('cpu_n', browser_cpu_rows)),
    Rows(summarise_page_pace, when('asked_worst', page_pace_rows)),
    Rows(summarise_press_to_canvas, when('light_n', press_to_canvas_rows)),
    TEXT_ROWS,
    Rows(weblatency.summarise_page_sound, when('sound', lambda s: weblatency.page_sound_rows(s['sound']))),
    Rows(summarise_lighthouse, when('lh_n', lighthouse_rows)),
    Rows(summarise_slow_first, when('slow_n', slow_first_rows)),
)
