"""Lighthouse's mobile preset on the page as a static host serves it: one run
in a Chromium of its own, and what the benchmark takes of its report."""
import json
import os
import subprocess

import harness as H
from harness import web as W
from report import BenchError

HERE = os.path.dirname(os.path.abspath(__file__))
CATEGORIES = ('performance', 'accessibility', 'best-practices', 'seo')


def node_tools():
    """The folder of the pinned npm tools (scripts/web-tools installs them when missing)."""
    r = subprocess.run([os.path.join(HERE, '..', 'scripts', 'web-tools')], stdout=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise BenchError('scripts/web-tools could not install Lighthouse (its message is above)')
    return r.stdout.strip().splitlines()[-1]


def run(tools, url, report):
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


def figures(r):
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
