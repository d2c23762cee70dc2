#!/usr/bin/python3
"""The web build measured against a bare page (bench/bare.html: an
animation-frame loop clearing a 640x480 canvas), in one headless Chromium,
through the harness's browser pieces (harness/web/), its player and
its static server:

  * bytes transferred: every file the page fetched (the browser's Resource
    Timing), and the same files compressed with gzip -9; also the whole zip;
  * time from navigation to the first picture: the instruction image on the
    canvas (the bare page: its first cleared frame), from the test hooks'
    once-a-frame copies of the canvas;
  * the browser's CPU while the instruction screen is up: all of Chromium's
    processes, summed from /proc, in slices alternating game and bare page,
    both without the hooks;
  * the demonstration's pace in rounds 1-3 as the game asks for it (its
    play_sample calls, timed at the rest that follows each at once, whose
    picture the port hands to the canvas with one putImageData the hooks
    note) and as the canvas shows it (the lights' starts);
  * press to light: the pointer event's time to the first frame with the
    button lit, against one pass of the game's loop (its animation-frame
    callbacks) plus one frame plus 5 ms;
  * the sound (weblatency.py): play_sample to the tone's first frame out of
    the port's audio node, the context's own latencies, and the underruns
    over a demonstration at full CPU and at 4x slowdown;
  * the page as a static host serves it (gzip, a long Cache-Control): the
    scores of Lighthouse's mobile preset (median of its runs), its longest
    task at 4x CPU slowdown, and the first picture on a slow phone network.

Writes report-web.md and report-web.json into --out. Exits non-zero on
errors, never because of a time.
"""
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
import traceback
import urllib.parse

import common as C
import harness as H
import weblatency
from common import (DURATIONS, BenchError, Rows, arguments, f1, in_turn, markdown_table, step_ms, summary, table,
                    when, write_report, yes)
from harness import web as W
from webtextsize import TEXT_ROWS, text_sizes

HERE = os.path.dirname(os.path.abspath(__file__))

TARGETS = {'kb': 400, 'first_ms': 500, 'cpu_ratio': 1.5, 'pace_ms': 1.5, 'light_extra_ms': 5,
           'performance': 90, 'accessibility': 100, 'best-practices': 100, 'seo': 100,
           'long_task_ms': 200, 'slow_first_ms': 3000}
CATEGORIES = ('performance', 'accessibility', 'best-practices', 'seo')
CATEGORY_NAMES = {'performance': 'Performance', 'accessibility': 'Accessibility',
                  'best-practices': 'Best Practices', 'seo': 'SEO'}
# Lighthouse's mobile preset: a slow 4G phone network. Chromium's emulation
# takes bytes a second and adds the round trip to every request.
SLOW_NETWORK = {'offline': False, 'latency': 150, 'downloadThroughput': 1.6e6 / 8, 'uploadThroughput': 750e3 / 8}
FAST_NETWORK = {'offline': False, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1}
HEAD = ('Measure', 'Game page', 'Bare page', 'Ratio / difference', 'Target', 'Holds')


# --------------------------------------------------------------------------
# The pages, as served
# --------------------------------------------------------------------------

def lay_out(zip_path, out):
    """Serves four folders from out/site: the game and the bare page, each plain and with the hooks."""
    site = os.path.join(out, 'site')
    shutil.rmtree(site, ignore_errors=True)
    os.makedirs(site)
    for name in ('game', 'game-hooked'):
        shutil.move(W.unpack(os.path.join(out, 'unpack-' + name), zip_path), os.path.join(site, name))
        shutil.rmtree(os.path.join(out, 'unpack-' + name))
    for name in ('bare', 'bare-hooked'):
        os.makedirs(os.path.join(site, name))
        shutil.copy(os.path.join(HERE, 'bare.html'), os.path.join(site, name, 'index.html'))
    W.add_hooks(os.path.join(site, 'game-hooked'))
    W.add_hooks(os.path.join(site, 'bare-hooked'))
    return site


def canvas_png(page):
    """The canvas now, read by the page itself (for the pages without hooks)."""
    return W.decode_png(page.js('document.querySelector("canvas").toDataURL("image/png")'))


def wait_plain_instructions(page, board, timeout=20):
    """Waits until a page without hooks shows the instruction image."""
    ok = H.wait_until(lambda: H.image_match(canvas_png(page), board.instructions) > 0.98, timeout, 0.05)
    if not ok:
        raise BenchError('the instruction image did not show (page: %r)' % page.text())


def first_picture(page, server, board, path, game):
    """ms from navigation to the first picture: the instruction image, or the bare page's first frame."""
    page.open(server.url(path))
    if game:
        t, _ = page.wait_frame(lambda f: H.image_match(f, board.instructions) > 0.98, 20)
    else:
        t = H.wait_until(lambda: page.js('window.__webtest.firstDrawn'), 20, 0.02)
        t = t / 1000.0 if t else None
    if t is None:
        raise BenchError('no first picture on %s' % path)
    return 1000 * t


# --------------------------------------------------------------------------
# Lighthouse, and the first picture on a slow network
# --------------------------------------------------------------------------

def node_tools():
    """The folder of the pinned npm tools (scripts/web-tools installs them when missing)."""
    r = subprocess.run([os.path.join(HERE, '..', 'scripts', 'web-tools')], stdout=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise BenchError('scripts/web-tools could not install Lighthouse (its message is above)')
    return r.stdout.strip().splitlines()[-1]


def run_lighthouse(tools, url, report):
    """One Lighthouse run of the mobile preset on url; returns its JSON report, also written to report."""
    cli = os.path.join(tools, 'node_modules', 'lighthouse', 'cli', 'index.js')
    flags = '--headless=new' + (' --no-sandbox' if W.ROOT else '')
    log = report[:-len('.json')] + '.log'
    env = dict(os.environ, CHROME_PATH=W.chromium_path())
    with open(log, 'wb') as f:
        proc = H.start(['node', cli, url, '--output=json', '--output-path=' + report, '--quiet',
                        '--only-categories=' + ','.join(CATEGORIES), '--chrome-flags=' + flags],
                       env=env, stdout=f, stderr=f)
    try:
        code = proc.wait(timeout=180)
    except subprocess.TimeoutExpired:
        code = None
    finally:
        H.end_tree(proc)
    if code != 0 or not os.path.isfile(report):
        with open(log, errors='replace') as f:
            raise BenchError('Lighthouse failed on %s (exit %s): %s' % (url, code, f.read()[-2000:]))
    with open(report) as f:
        r = json.load(f)
    if r.get('runtimeError'):
        raise BenchError('Lighthouse could not load %s: %s' % (url, r['runtimeError'].get('message')))
    return r


def lighthouse_figures(r):
    """What the benchmark takes of one Lighthouse report."""
    scores = {c: r['categories'][c]['score'] for c in CATEGORIES}
    if None in scores.values():
        raise BenchError('Lighthouse gave no score for %s' % [c for c, v in scores.items() if v is None])
    tasks = r['audits']['long-tasks'].get('details', {}).get('items', [])
    failed = sorted(k for k, a in r['audits'].items()
                    if a.get('score') is not None and a['score'] < 1 and a.get('scoreDisplayMode') in ('binary', 'metricSavings', 'numeric')
                    and k not in ('first-contentful-paint', 'largest-contentful-paint', 'speed-index', 'interactive'))
    return {'scores': {c: round(100 * v) for c, v in scores.items()},
            'long_task_ms': max([t['duration'] for t in tasks], default=0),
            'tasks': [(round(t['startTime']), round(t['duration']), t['url']) for t in tasks],
            'tbt_ms': r['audits']['total-blocking-time']['numericValue'],
            'fcp_ms': r['audits']['first-contentful-paint']['numericValue'],
            'bytes': r['audits']['total-byte-weight']['numericValue'],
            'below': failed, 'warnings': r.get('runWarnings', [])}


def network(page, conditions, cached):
    page.cdp('Network.emulateNetworkConditions', conditions)
    page.cdp('Network.setCacheDisabled', {'cacheDisabled': not cached})
    page.cdp('Network.setBypassServiceWorker', {'bypass': not cached})


def slow_first_picture(page, host, board):
    """ms from navigation to the instruction image on a slow phone network, nothing cached
    (neither by the browser nor by the page's service worker)."""
    page.cdp('Network.enable')
    network(page, SLOW_NETWORK, cached=False)
    try:
        return first_picture(page, host, board, 'game-hooked/index.html', True)
    finally:
        network(page, FAST_NETWORK, cached=True)


# --------------------------------------------------------------------------
# Bytes
# --------------------------------------------------------------------------

def gzip9(path):
    with open(path, 'rb') as f:
        return len(gzip.compress(f.read(), 9))


def fetched(page, site, served):
    """What the page fetched: [(path, bytes on the wire, body bytes, gzip -9 bytes)]."""
    entries = page.js('performance.getEntriesByType("navigation").concat(performance.getEntriesByType("resource"))'
                      '.map(e => [e.name, e.transferSize, e.encodedBodySize])')
    out = []
    for url, wire, body in entries:
        path = urllib.parse.unquote(urllib.parse.urlparse(url).path).lstrip('/')
        local = os.path.join(site, path)
        if os.path.isdir(local):
            local = os.path.join(local, 'index.html')
        if not os.path.isfile(local):
            continue        # asked for but not there (a browser's own favicon.ico): nothing came
        out.append((os.path.relpath(local, served), wire, body, gzip9(local)))
    return out


def zip_totals(folder):
    """Every file of the unpacked zip: (count, bytes, gzip -9 bytes)."""
    n = raw = gz = 0
    for top, _, files in os.walk(folder):
        for name in files:
            p = os.path.join(top, name)
            n, raw, gz = n + 1, raw + os.path.getsize(p), gz + gzip9(p)
    return n, raw, gz


# --------------------------------------------------------------------------
# CPU of all of Chromium's processes
# --------------------------------------------------------------------------

CLK = os.sysconf('SC_CLK_TCK')


def browser_ticks(root_pid):
    """{pid: utime + stime} of every process below root_pid (the driver: the browser's)."""
    ticks = {}
    for p in H.descendants(root_pid):
        try:
            with open('/proc/%d/stat' % p) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            ticks[p] = int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return ticks


def cpu_percent(root_pid, seconds):
    """% of a core that the browser's processes used over seconds (processes alive at both ends)."""
    a, t0 = browser_ticks(root_pid), time.monotonic()
    time.sleep(seconds)
    b, t1 = browser_ticks(root_pid), time.monotonic()
    used = sum(b[p] - a[p] for p in b if p in a)
    return 100.0 * used / CLK / (t1 - t0)


# --------------------------------------------------------------------------
# Playing, timed
# --------------------------------------------------------------------------

def asked_pace(calls, duration):
    """Errors (ms) between consecutive tone starts the game asked for, against duration (s)."""
    return [abs((b - a) - duration) * 1000 for a, b in zip(calls, calls[1:])]


def demonstration_calls(page, t0, t1, duration):
    """Page times (s) of the game's play_sample calls in a demonstration between
    t0 and t1, duration (s) a colour, and of its rests (Page.tone_calls)."""
    calls, waits = page.tone_calls(t0, t1, duration)
    if not calls:
        raise BenchError('no picture was handed over before a rest of %d ms' % (duration * 1000))
    return calls, waits


def round_pace(page, r):
    """A Round's pace on the canvas (its lights' starts) and as the game asked for it."""
    duration, seq = DURATIONS[r.number] / 1000, r.demo.colours
    calls, waits = demonstration_calls(page, r.start, r.demo.prompt_at, duration)
    if len(calls) != len(seq):
        raise BenchError('round %d: %d rests of %d ms for %d colours' % (r.number, len(calls), DURATIONS[r.number],
                                                                       len(seq)))
    return {'round': r.number, 'seq': seq, 'canvas_ms': C.light_errors(r.demo.runs, DURATIONS[r.number]),
            'asked_ms': asked_pace(calls, duration), 'timer_ms': asked_pace(waits, duration)}


def pointer_downs(page, entries):
    """The event time (s) of each entry's pointerdown, the first the page saw after the press began."""
    downs = [e for e in page.events() if e[0] == 'pointerdown']
    out = []
    for entry in entries:
        seen = [e[1] for e in downs if e[2] >= entry.pressed_at]
        if not seen:
            raise BenchError('the page saw no pointerdown')
        out.append(seen[0])
    return out


def loop_steps(page, t0, t1):
    """One pass of the game's loop and one frame of the page (ms), between page times t0 and t1."""
    passes = [t / 1000.0 for t in page.js('window.__webtest.passes')]
    ticks = [t / 1000.0 for t in page.js('window.__webtest.ticks')]
    return step_ms(passes, t0, t1), step_ms(ticks, t0, t1)


# --------------------------------------------------------------------------
# A run: the steps on the benchmark's own server, then on the static host
# --------------------------------------------------------------------------
# Each step takes the Run and notes what it measured in run.res.

class Run:
    def __init__(self, cfg, board, site):
        self.cfg, self.board, self.site = cfg, board, site
        self.res = {'zip': zip_totals(os.path.join(site, 'game'))}
        self.page = self.server = None


def page_bytes(run):
    """What the game's page and the bare page fetch."""
    page, server, site = run.page, run.server, run.site
    page.open(server.url('game/index.html'))
    wait_plain_instructions(page, run.board)
    time.sleep(1.0)             # the first pass also loads the board's files
    run.res['game_files'] = fetched(page, site, os.path.join(site, 'game'))
    page.open(server.url('bare/index.html'))
    time.sleep(0.5)
    run.res['bare_files'] = fetched(page, site, os.path.join(site, 'bare'))


def first_pictures(run):
    """Navigations to the hooked pages, game and bare page in alternating order."""
    first = run.res['first'] = {'game': [], 'bare': []}
    for k in range(run.cfg.startups):
        for name in in_turn(k, ('game', 'bare')):
            first[name].append(first_picture(run.page, run.server, run.board, name + '-hooked/index.html',
                                             name == 'game'))


def browser_cpu(run):
    """The browser's CPU on each page without hooks, in alternating order."""
    driver = run.page.browser.procs[0].pid
    cpu = run.res['cpu'] = {'game': [], 'bare': []}
    for k in range(run.cfg.cpu_slices):
        for name in in_turn(k, ('game', 'bare')):
            run.page.open(run.server.url(name + '/index.html'))
            if name == 'game':
                wait_plain_instructions(run.page, run.board)
            time.sleep(run.cfg.settle)
            cpu[name].append(cpu_percent(driver, run.cfg.cpu_seconds))


def play(run):
    """Rounds 1-3 of the hooked game, then presses in an open round."""
    page = run.page
    player = H.PagePlayer(page, run.board).open(run.server.url('game-hooked/index.html'))
    p = run.res['play'] = {'rounds': [round_pace(page, r) for r in C.play_rounds(player, player.start())]}
    C.open_round(player)
    turn0 = page.now()
    presses = C.timed_presses(player, run.cfg.presses)
    downs = pointer_downs(page, [e for _, e in presses])
    p['presses'] = [{'code': c, 'ms': 1000 * (e.lit_at - t)} for (c, e), t in zip(presses, downs)]
    p['pass_ms'], p['frame_ms'] = loop_steps(page, turn0, page.now())


def sound(run):
    """Round 1's demonstration on the page without hooks, at full and slowed CPU."""
    run.res['sound'] = weblatency.measure(run.page, run.server, H.Tones(os.path.join(run.site, 'game')),
                                          run.cfg.sound_runs)


def slow_first_pictures(run):
    run.res['slow_first'] = [slow_first_picture(run.page, run.server, run.board) for _ in range(run.cfg.slow_runs)]


def lighthouse_runs(run):
    """Lighthouse's runs, each in a Chromium of its own."""
    tools = node_tools()
    run.res['lighthouse'] = [
        lighthouse_figures(run_lighthouse(tools, run.server.url('game/index.html'),
                                          os.path.join(run.cfg.out, 'lighthouse-%d.json' % (k + 1))))
        for k in range(run.cfg.lighthouse_runs)]


# The steps on the benchmark's own server, then on the static host (those
# in one Chromium of the benchmark's, then those that bring their own), in
# order; a new measure adds its step to one of them and its group of rows to ROWS.
PAGE_STEPS = (page_bytes, first_pictures, browser_cpu, play, text_sizes, sound)
HOST_STEPS, HOST_STEPS_OWN_BROWSER = (slow_first_pictures,), (lighthouse_runs,)


def on_server(run, server, page_steps, other_steps=()):
    """Runs page_steps in one Chromium, then other_steps, on the site as server serves it."""
    run.server = server
    try:
        run.page = W.chromium()
        try:
            for step in page_steps:
                step(run)
        finally:
            run.page.close()
            run.page = None
        for step in other_steps:
            step(run)
    finally:
        server.close()
        run.server = None


def measure(cfg, board):
    run = Run(cfg, board, lay_out(cfg.zip, cfg.out))
    if not cfg.page_quality:
        on_server(run, W.Server(run.site), PAGE_STEPS)
    on_server(run, W.Server(run.site, host=True), HOST_STEPS, HOST_STEPS_OWN_BROWSER)
    return run.res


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


def summarise_cpu(res):
    if 'cpu' not in res:
        return {}
    s = {'cpu_game': statistics.median(res['cpu']['game']), 'cpu_bare': statistics.median(res['cpu']['bare']),
         'cpu_n': len(res['cpu']['game'])}
    s['cpu_ratio'] = s['cpu_game'] / s['cpu_bare'] if s['cpu_bare'] else float('inf')
    return s


def cpu_rows(s):
    return [('Browser CPU, instruction screen (%% of a core), median of %d' % s['cpu_n'], f1(s['cpu_game']),
             f1(s['cpu_bare']), '%.2f x' % s['cpu_ratio'], '<= %.1f x' % TARGETS['cpu_ratio'],
             yes(s['cpu_ratio'] <= TARGETS['cpu_ratio']))]


def summarise_pace(res):
    if 'play' not in res:
        return {}
    rounds = res['play']['rounds']
    canvas = [e for rd in rounds for e in rd['canvas_ms']]
    s = {'canvas_worst': max(canvas) if canvas else None}
    for k in ('asked', 'timer'):
        errors = [e for rd in rounds for e in rd[k + '_ms']]
        s[k + '_worst'], s[k + '_median'] = max(errors), statistics.median(errors)
    return s


def pace_rows(s):
    return [
        ('Demonstration pace, rounds 1-3, asked (play_sample to play_sample): largest / median error (ms)',
         '%s / %s' % (f1(s['asked_worst']), f1(s['asked_median'])), '', '', '<= %.1f' % TARGETS['pace_ms'],
         yes(s['asked_worst'] <= TARGETS['pace_ms'])),
        ("  the rests' setTimeout calls: largest / median error (ms)", '%s / %s' % (f1(s['timer_worst']), f1(s['timer_median'])),
         '', '', '', ''),
        ('  same on the canvas (lights\' starts): largest error (ms)', f1(s['canvas_worst']), '', '', '', ''),
    ]


def summarise_presses(res):
    if 'play' not in res:
        return {}
    p = res['play']
    lights = [x['ms'] for x in p['presses']]
    return {'light_median': statistics.median(lights), 'light_worst': max(lights), 'light_n': len(lights),
            'pass_ms': p['pass_ms'], 'frame_ms': p['frame_ms'],
            'light_limit': p['pass_ms'] + p['frame_ms'] + TARGETS['light_extra_ms']}


def press_rows(s):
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
    Rows(summarise_cpu, when('cpu_n', cpu_rows)),
    Rows(summarise_pace, when('asked_worst', pace_rows)),
    Rows(summarise_presses, when('light_n', press_rows)),
    TEXT_ROWS,
    Rows(weblatency.summary, when('sound', lambda s: weblatency.rows(s['sound']))),
    Rows(summarise_lighthouse, when('lh_n', lighthouse_rows)),
    Rows(summarise_slow_first, when('slow_n', slow_first_rows)),
)


def parse_args():
    ap = arguments(__doc__, 'report-web.md and report-web.json')
    ap.add_argument('--zip', required=True, help="the web build's zip")
    ap.add_argument('--page-quality', action='store_true',
                    help="only the static host's rows: Lighthouse and the slow network")
    cfg = ap.parse_args()
    cfg.zip = os.path.abspath(cfg.zip)
    cfg.startups, cfg.cpu_slices, cfg.cpu_seconds, cfg.settle, cfg.presses = \
        (2, 2, 3.0, 1.0, 6) if cfg.short else (7, 6, 10.0, 2.0, 20)
    cfg.lighthouse_runs, cfg.slow_runs = (1, 1) if cfg.short else (3, 3)
    cfg.sound_runs = 1 if cfg.short else 3
    return cfg


def main():
    cfg = parse_args()
    H.install(H.Paths(render=os.path.abspath(cfg.render), web_zip=cfg.zip))
    os.makedirs(cfg.out, exist_ok=True)
    try:
        board = H.Board(W.unpack(os.path.join(cfg.out, 'assets'), cfg.zip))
        res = measure(cfg, board)
    except (BenchError, AssertionError) as e:
        traceback.print_exc()
        print('web benchmark failed: %s' % e, file=sys.stderr)
        return 1
    s = summary(ROWS, res)
    md = markdown_table(table(ROWS, s, HEAD)) + '\n'
    write_report(cfg.out, 'report-web', md, {'summary': s, 'raw': res})
    print(md)
    return 0


if __name__ == '__main__':
    sys.exit(main())
