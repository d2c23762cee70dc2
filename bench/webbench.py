#!/usr/bin/python3
"""The web build measured against a bare page (bench/bare.html: an
animation-frame loop clearing a 640x480 canvas), in one headless Chromium,
through the harness's browser pieces (tests/harness/web/):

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
  * the page as a static host serves it (gzip, a long Cache-Control): the
    scores of Lighthouse's mobile preset (median of its runs), its longest
    task at 4x CPU slowdown, and the first picture on a slow phone network.

Writes report-web.md and report-web.json into --out. Exits non-zero on
errors, never because of a time.
"""
import argparse
import gzip
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
import traceback
import urllib.parse

import numpy as np

import harness as H
from harness import web as W
from harness.webserver import Server

import webtextsize

HERE = os.path.dirname(os.path.abspath(__file__))

DURATIONS = {1: 1.000, 2: 0.975, 3: 0.950}     # seconds per colour of each round's demonstration
SEAM = (226, 227)       # on the seam row: inside red's and blue's areas, two entries a press
TARGETS = {'kb': 400, 'first_ms': 500, 'cpu_ratio': 1.5, 'pace_ms': 1.5, 'light_extra_ms': 5,
           'performance': 90, 'accessibility': 100, 'best-practices': 100, 'seo': 100,
           'long_task_ms': 200, 'slow_first_ms': 3000}
CATEGORIES = ('performance', 'accessibility', 'best-practices', 'seo')
CATEGORY_NAMES = {'performance': 'Performance', 'accessibility': 'Accessibility',
                  'best-practices': 'Best Practices', 'seo': 'SEO'}
# Lighthouse's mobile preset: a slow 4G phone network. Chromium's emulation
# takes bytes a second and adds the round trip to every request.
SLOW_NETWORK = {'offline': False, 'latency': 150, 'downloadThroughput': 1.6e6 / 8, 'uploadThroughput': 750e3 / 8}


class BenchError(Exception):
    pass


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


# --------------------------------------------------------------------------
# Lighthouse, and the first picture on a slow network
# --------------------------------------------------------------------------

def node_tools():
    """The folder of the pinned npm tools (scripts/web-tools installs them when missing)."""
    r = subprocess.run([os.path.join(HERE, '..', 'scripts', 'web-tools')], stdout=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise BenchError('scripts/web-tools could not install Lighthouse (its message is above)')
    return r.stdout.strip().splitlines()[-1]


def lighthouse(tools, url, report):
    """One Lighthouse run of the mobile preset on url; its JSON report is written to report."""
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


def slow_first_picture(page, host, board):
    """ms from navigation to the instruction image on a slow phone network, nothing cached
    (neither by the browser nor by the page's service worker)."""
    page.cdp('Network.enable')
    page.cdp('Network.setCacheDisabled', {'cacheDisabled': True})
    page.cdp('Network.setBypassServiceWorker', {'bypass': True})
    page.cdp('Network.emulateNetworkConditions', SLOW_NETWORK)
    try:
        return first_picture(page, host, board, 'game-hooked/index.html', True)
    finally:
        page.cdp('Network.emulateNetworkConditions', {'offline': False, 'latency': 0, 'downloadThroughput': -1,
                                                       'uploadThroughput': -1})
        page.cdp('Network.setCacheDisabled', {'cacheDisabled': False})
        page.cdp('Network.setBypassServiceWorker', {'bypass': False})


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

def lit_starts(samples):
    """(code, time) where a different button lights up, from demonstration samples."""
    out, prev = [], None
    for t, lit in samples:
        code = lit[0] if lit else None
        if code is not None and code != prev:
            out.append((code, t))
        prev = code
    return out


def canvas_pace(demo, seq, duration):
    """Errors (ms) of each light's start on the canvas against its place in seq at duration a colour."""
    starts = lit_starts(demo.samples)
    # Where a colour repeats, its button stays lit: the next start is n colours on.
    places = []
    for k, c in enumerate(seq):
        if k == 0 or c != seq[k - 1]:
            places.append(k)
    if len(places) != len(starts):
        raise BenchError('the canvas showed %d lights, the sequence %s has %d' % (len(starts), seq, len(places)))
    errors = []
    for (p0, (_, t0)), (p1, (_, t1)) in zip(zip(places, starts), zip(places[1:], starts[1:])):
        errors.append(abs((t1 - t0) - (p1 - p0) * duration) * 1000)
    return errors


def asked_pace(calls, duration):
    """Errors (ms) between consecutive tone starts the game asked for, against duration."""
    return [abs((b - a) - duration) * 1000 for a, b in zip(calls, calls[1:])]


def demonstration_calls(page, t0, t1, duration):
    """Page times (s) of the game's play_sample calls in a demonstration between t0 and t1.

    The demonstration starts each tone with play_sample and at once rests
    for duration. The port's rest first hands the screen to the canvas
    (converting it, then one putImageData) and then sleeps with one
    setTimeout, both noted by the hooks, with no yield in between: each
    rest's putImageData is its play_sample's time plus the same conversion.
    Also returns the setTimeout calls' times.
    """
    waits = [t / 1000.0 for t, ms in page.js('window.__webtest.waits')
             if t0 <= t / 1000.0 <= t1 and duration * 1000 - 20 <= ms <= duration * 1000]
    presents = [t / 1000.0 for t in page.js('window.__webtest.presents')]
    handed = [max([p for p in presents if w - 0.02 <= p <= w], default=None) for w in waits]
    gaps = [w - p for w, p in zip(waits, handed) if p is not None]
    if not gaps:
        raise BenchError('no picture was handed over before a rest of %d ms' % (duration * 1000))
    gap = statistics.median(gaps)
    return [p if p is not None else w - gap for w, p in zip(waits, handed)], waits


def press_to_light(page, board, code, point=None):
    """A press: (page time of its pointerdown, of the first frame with code lit)."""
    before = len(page.events())
    t = page.click(*(point or H.CENTRES[code]))
    down = [e for e in page.events()[before:] if e[0] == 'pointerdown']
    if not down:
        raise BenchError('the page saw no pointerdown')
    lit, _ = page.wait_frame(lambda f: board.cell_state(f, code) == 'lit', 3, since=t)
    if lit is None:
        raise BenchError('a press on %s did not light it' % H.NAMES[code])
    back, _ = page.wait_frame(lambda f: board.cell_state(f, code) != 'lit', 3, since=lit)
    if back is None:
        raise BenchError('%s stayed lit after its press' % H.NAMES[code])
    return down[0][1], lit


def step(times, t0, t1):
    """Median step (ms) between times within [t0, t1]."""
    ts = [t for t in times if t0 <= t <= t1]
    return 1000 * statistics.median(np.diff(ts)) if len(ts) > 2 else None


def play_rounds(page, server, board, presses):
    """Rounds 1-3 of the hooked game, then presses in an open round; returns what was timed."""
    r = {'rounds': []}
    player = H.PagePlayer(page, board).open(server.url('game-hooked/index.html'))
    since = player.start()
    for rnd in (1, 2, 3):
        demo = player.watch_demonstration(rnd + 2, score=rnd - 1, since=since)
        seq = demo.colours
        rd = {'round': rnd, 'seq': seq, 'canvas_ms': canvas_pace(demo, seq, DURATIONS[rnd])}
        calls, waits = demonstration_calls(page, since, demo.prompt_at, DURATIONS[rnd])
        if len(calls) != len(seq):
            raise BenchError('round %d: %d rests of %d ms for %d colours' % (
                rnd, len(calls), DURATIONS[rnd] * 1000, len(seq)))
        rd['asked_ms'] = asked_pace(calls, DURATIONS[rnd])
        rd['timer_ms'] = asked_pace(waits, DURATIONS[rnd])
        r['rounds'].append(rd)
        if rnd == 3:
            break
        for i, c in enumerate(seq):
            player.enter_colour(c, last=(i == len(seq) - 1))
        since, _ = page.wait_text(*H.CORRECT, 5)
        if since is None:
            raise BenchError('round %d was not cleared' % rnd)
    # Seam presses enter two colours each, so the count passes the round's
    # length of 5 and the round stays open for any number of presses.
    for _ in range(3):
        _, lit = press_to_light(page, board, 1, SEAM)
        blue, _ = page.wait_frame(lambda f: board.cell_state(f, 3) == 'lit', 2, since=lit)
        if blue is None or page.wait_frame(lambda f: board.cell_state(f, 3) != 'lit', 2, since=blue)[0] is None:
            raise BenchError('a press on the seam row did not light blue after red')
    turn0 = page.now()
    r['presses'] = []
    for _ in range(presses):
        code = random.choice(list(H.NAMES))
        down, lit = press_to_light(page, board, code)
        r['presses'].append({'code': code, 'ms': 1000 * (lit - down)})
        time.sleep(random.uniform(0.02, 0.12))
    turn1 = page.now()
    passes = [t / 1000.0 for t in page.js('window.__webtest.passes')]
    ticks = [t / 1000.0 for t in page.js('window.__webtest.ticks')]
    r['pass_ms'] = step(passes, turn0, turn1)
    r['frame_ms'] = step(ticks, turn0, turn1)
    return r


# --------------------------------------------------------------------------
# A run
# --------------------------------------------------------------------------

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


def page_quality(cfg, board, site, res):
    """The static host's rows: the first picture on a slow network, then Lighthouse's runs."""
    host = Server(site, host=True)
    try:
        page = W.chromium()
        try:
            res['slow_first'] = [slow_first_picture(page, host, board) for _ in range(cfg.slow_runs)]
        finally:
            page.close()
        tools = node_tools()
        res['lighthouse'] = [lighthouse(tools, host.url('game/index.html'),
                                        os.path.join(cfg.out, 'lighthouse-%d.json' % (k + 1)))
                             for k in range(cfg.lighthouse_runs)]
    finally:
        host.close()


def run(cfg, board):
    site = lay_out(cfg.zip, cfg.out)
    res = {'zip': zip_totals(os.path.join(site, 'game'))}
    if cfg.page_quality:
        page_quality(cfg, board, site, res)
        return res
    server = W.Server(site)
    page = W.chromium()
    try:
        page.open(server.url('game/index.html'))
        wait_plain_instructions(page, board)
        time.sleep(1.0)             # the first pass also loads the board's files
        res['game_files'] = fetched(page, site, os.path.join(site, 'game'))
        page.open(server.url('bare/index.html'))
        time.sleep(0.5)
        res['bare_files'] = fetched(page, site, os.path.join(site, 'bare'))

        res['first'] = {'game': [], 'bare': []}
        for k in range(cfg.startups):
            order = [('game', 'game-hooked/index.html'), ('bare', 'bare-hooked/index.html')]
            for name, path in (order if k % 2 == 0 else order[::-1]):
                res['first'][name].append(first_picture(page, server, board, path, name == 'game'))

        driver = page.browser.procs[0].pid
        res['cpu'] = {'game': [], 'bare': []}
        for k in range(cfg.cpu_slices):
            order = ['game', 'bare'] if k % 2 == 0 else ['bare', 'game']
            for name in order:
                page.open(server.url(name + '/index.html'))
                if name == 'game':
                    wait_plain_instructions(page, board)
                time.sleep(cfg.settle)
                res['cpu'][name].append(cpu_percent(driver, cfg.cpu_seconds))

        res['play'] = play_rounds(page, server, board, cfg.presses)
        res['text_px'] = webtextsize.measure(page, server, board)
    finally:
        page.close()
        server.close()
    page_quality(cfg, board, site, res)
    return res


# --------------------------------------------------------------------------
# The report
# --------------------------------------------------------------------------

def summarise(res):
    s = {}
    s['zip_files'], raw, gz = res['zip']
    s['zip_kb'], s['zip_gz_kb'] = raw / 1024, gz / 1024
    if 'lighthouse' in res:
        runs = res['lighthouse']
        for c in CATEGORIES:
            s['lh_' + c] = statistics.median(r['scores'][c] for r in runs)
            s['lh_%s_all' % c] = [r['scores'][c] for r in runs]
        s['lh_long_task'] = statistics.median(r['long_task_ms'] for r in runs)
        s['lh_long_tasks_all'] = [r['long_task_ms'] for r in runs]
        s['lh_tbt'] = statistics.median(r['tbt_ms'] for r in runs)
        s['lh_fcp'] = statistics.median(r['fcp_ms'] for r in runs)
        s['lh_kb'] = statistics.median(r['bytes'] for r in runs) / 1024
        s['lh_below'] = sorted(set(a for r in runs for a in r['below']))
        s['slow_first'] = statistics.median(res['slow_first'])
        s['slow_first_worst'] = max(res['slow_first'])
    if 'play' not in res:
        return s
    s['files'] = len(res['game_files'])
    s['wire_kb'] = sum(w for _, w, _, _ in res['game_files']) / 1024
    s['body_kb'] = sum(b for _, _, b, _ in res['game_files']) / 1024
    s['gz_kb'] = sum(g for _, _, _, g in res['game_files']) / 1024
    s['bare_wire_kb'] = sum(w for _, w, _, _ in res['bare_files']) / 1024
    s['bare_gz_kb'] = sum(g for _, _, _, g in res['bare_files']) / 1024
    s['first_game'] = statistics.median(res['first']['game'])
    s['first_bare'] = statistics.median(res['first']['bare'])
    s['first_worst'] = max(res['first']['game'])
    s['cpu_game'] = statistics.median(res['cpu']['game'])
    s['cpu_bare'] = statistics.median(res['cpu']['bare'])
    s['cpu_ratio'] = s['cpu_game'] / s['cpu_bare'] if s['cpu_bare'] else float('inf')
    p = res['play']
    canvas = [e for rd in p['rounds'] for e in rd['canvas_ms']]
    s['canvas_worst'] = max(canvas) if canvas else None
    s['asked_worst'] = max(e for rd in p['rounds'] for e in rd['asked_ms'])
    s['timer_worst'] = max(e for rd in p['rounds'] for e in rd['timer_ms'])
    s['asked_median'] = statistics.median(e for rd in p['rounds'] for e in rd['asked_ms'])
    s['timer_median'] = statistics.median(e for rd in p['rounds'] for e in rd['timer_ms'])
    lights = [x['ms'] for x in p['presses']]
    s['light_median'], s['light_worst'] = statistics.median(lights), max(lights)
    s['pass_ms'], s['frame_ms'] = p['pass_ms'], p['frame_ms']
    s['light_limit'] = (p['pass_ms'] or 0) + (p['frame_ms'] or 0) + TARGETS['light_extra_ms']
    s['text_px'] = res['text_px']
    return s


def yes(b):
    return 'yes' if b else '**no**'


def f1(v):
    return 'n/a' if v is None else '%.1f' % v


def quality_rows(s, n_lh, n_slow):
    """The static host's rows: Lighthouse's scores and longest task, the slow network's first picture."""
    rows = []
    for c in CATEGORIES:
        op = '>=' if c == 'performance' else '='
        rows.append(('Lighthouse %s (mobile, gzip), median of %d' % (CATEGORY_NAMES[c], n_lh),
                     '%g' % s['lh_' + c], '', 'runs %s' % ' / '.join('%g' % v for v in s['lh_%s_all' % c]),
                     '%s %d' % (op, TARGETS[c]), yes(s['lh_' + c] >= TARGETS[c])))
    rows += [
        ('Longest start-up task at 4x CPU slowdown (Lighthouse, ms), median of %d' % n_lh, '%.0f' % s['lh_long_task'],
         '', 'runs %s' % ' / '.join('%.0f' % v for v in s['lh_long_tasks_all']), '<= %d' % TARGETS['long_task_ms'],
         yes(s['lh_long_task'] <= TARGETS['long_task_ms'])),
        ('  Total Blocking Time / first contentful paint (Lighthouse, ms)', '%.0f / %.0f' % (s['lh_tbt'], s['lh_fcp']),
         '', '', '', ''),
        ('  transferred with gzip (Lighthouse, KB)', f1(s['lh_kb']), '', '', '', ''),
        ('  audits below full marks', ', '.join(s['lh_below']) or 'none', '', '', '', ''),
        ('First picture, 1.6 Mbit/s and 150 ms round trip, gzip (ms), median of %d' % n_slow, '%.0f' % s['slow_first'],
         '', 'worst %.0f' % s['slow_first_worst'], '<= %d' % TARGETS['slow_first_ms'],
         yes(s['slow_first'] <= TARGETS['slow_first_ms'])),
    ]
    return rows


def table(s, n_first, n_cpu, n_press, n_lh, n_slow):
    rows = [('Measure', 'Game page', 'Bare page', 'Ratio / difference', 'Target', 'Holds')]
    if 'files' in s:
        rows += main_rows(s, n_first, n_cpu, n_press)
    if 'lh_performance' in s:
        rows += quality_rows(s, n_lh, n_slow)
    head = '| ' + ' | '.join(rows[0]) + ' |\n|' + '---|' * len(rows[0]) + '\n'
    return head + ''.join('| ' + ' | '.join(r) + ' |\n' for r in rows[1:])


def main_rows(s, n_first, n_cpu, n_press):
    return webtextsize.rows(s['text_px'], yes) + [
        ('Bytes fetched by the page, gzip -9 (KB; %d files)' % s['files'], f1(s['gz_kb']), f1(s['bare_gz_kb']),
         '', '< %d KB' % TARGETS['kb'], yes(s['gz_kb'] < TARGETS['kb'])),
        ('  as transferred, uncompressed (KB, with headers)', f1(s['wire_kb']), f1(s['bare_wire_kb']), '', '', ''),
        ('  the whole zip: %d files, raw / gzip -9 (KB)' % s['zip_files'], '%s / %s' % (f1(s['zip_kb']), f1(s['zip_gz_kb'])),
         '', '', '', ''),
        ('Navigation to first picture (ms), median of %d' % n_first, f1(s['first_game']), f1(s['first_bare']),
         'worst %s' % f1(s['first_worst']), '<= %d' % TARGETS['first_ms'], yes(s['first_game'] <= TARGETS['first_ms'])),
        ('Browser CPU, instruction screen (%% of a core), median of %d' % n_cpu, f1(s['cpu_game']), f1(s['cpu_bare']),
         '%.2f x' % s['cpu_ratio'], '<= %.1f x' % TARGETS['cpu_ratio'], yes(s['cpu_ratio'] <= TARGETS['cpu_ratio'])),
        ('Demonstration pace, rounds 1-3, asked (play_sample to play_sample): largest / median error (ms)',
         '%s / %s' % (f1(s['asked_worst']), f1(s['asked_median'])), '', '', '<= %.1f' % TARGETS['pace_ms'],
         yes(s['asked_worst'] <= TARGETS['pace_ms'])),
        ("  the rests' setTimeout calls: largest / median error (ms)", '%s / %s' % (f1(s['timer_worst']), f1(s['timer_median'])),
         '', '', '', ''),
        ('  same on the canvas (lights\' starts): largest error (ms)', f1(s['canvas_worst']), '', '', '', ''),
        ('Press to light (ms), median / worst of %d' % n_press, '%s / %s' % (f1(s['light_median']), f1(s['light_worst'])),
         '', '', '<= %s (pass + frame + 5)' % f1(s['light_limit']), yes(s['light_worst'] <= s['light_limit'])),
        ('  one pass of the game\'s loop / one frame of the page (ms)', '%s / %s' % (f1(s['pass_ms']), f1(s['frame_ms'])),
         '', '', '', ''),
    ]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--zip', required=True, help="scripts/build-web's zip")
    ap.add_argument('--render', required=True, help='the bb_render helper')
    ap.add_argument('--out', required=True, help='where report-web.md and report-web.json go')
    ap.add_argument('--short', action='store_true', help='fewer and shorter samples; for CI')
    ap.add_argument('--page-quality', action='store_true',
                    help="only the static host's rows: Lighthouse and the slow network")
    cfg = ap.parse_args()
    cfg.zip = os.path.abspath(cfg.zip)
    H.install(H.Paths(render=os.path.abspath(cfg.render), web_zip=cfg.zip))
    cfg.startups, cfg.cpu_slices, cfg.cpu_seconds, cfg.settle, cfg.presses = \
        (2, 2, 3.0, 1.0, 6) if cfg.short else (7, 6, 10.0, 2.0, 20)
    cfg.lighthouse_runs, cfg.slow_runs = (1, 1) if cfg.short else (3, 3)
    os.makedirs(cfg.out, exist_ok=True)
    try:
        board = None
        site_probe = W.unpack(os.path.join(cfg.out, 'assets'), cfg.zip)
        board = H.Board(site_probe)
        res = run(cfg, board)
    except (BenchError, AssertionError) as e:
        traceback.print_exc()
        print('web benchmark failed: %s' % e, file=sys.stderr)
        return 1
    s = summarise(res)
    md = table(s, cfg.startups, cfg.cpu_slices, cfg.presses, cfg.lighthouse_runs, cfg.slow_runs)
    with open(os.path.join(cfg.out, 'report-web.md'), 'w') as f:
        f.write(md)
    with open(os.path.join(cfg.out, 'report-web.json'), 'w') as f:
        json.dump({'summary': s, 'raw': res}, f, indent=1, default=float)
    print(md)
    return 0


if __name__ == '__main__':
    sys.exit(main())
