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

This file is the run, lists of steps (PAGE_STEPS, HOST_STEPS,
HOST_STEPS_OWN_BROWSER); the pages and their bytes are webpages.py, the pace
webpace.py, the CPU cpu.py, Lighthouse lighthouse.py, the sound
weblatency.py, the phone's text webtextsize.py; the report is webrows.py
(ROWS), on report.py, which the desktop benchmark shares.
Writes report-web.md and report-web.json into --out. Exits non-zero on
errors, never because of a time.
"""
import os
import sys
import time
import traceback

import common as C
import cpu
import harness as H
import lighthouse
import weblatency
import webpace
from common import in_turn
from harness import web as W
from report import BenchError, markdown_table, summary, table, write_report
from webpages import fetched, first_picture, lay_out, slow_first_picture, wait_plain_instructions, zip_totals
from webrows import HEAD, ROWS
from webtextsize import text_sizes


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
    used = run.res['cpu'] = {'game': [], 'bare': []}
    for k in range(run.cfg.cpu_slices):
        for name in in_turn(k, ('game', 'bare')):
            run.page.open(run.server.url(name + '/index.html'))
            if name == 'game':
                wait_plain_instructions(run.page, run.board)
            time.sleep(run.cfg.settle)
            used[name].append(cpu.browser_percent(driver, run.cfg.cpu_seconds))


def rounds_and_presses(run):
    """Rounds 1-3 of the hooked game, then presses in round 3's turn, left open."""
    page = run.page
    player = H.PagePlayer(page, run.board).open(run.server.url('game-hooked/index.html'))
    rounds = C.play_rounds(player, player.start())
    p = run.res['play'] = {'rounds': [webpace.round_pace(page, r) for r in rounds]}
    C.open_round(player, len(rounds[-1].demo.colours))
    turn0 = page.now()
    presses = C.timed_presses(player, run.cfg.presses)
    downs = webpace.pointer_downs(page, [e for _, e in presses])
    p['presses'] = [{'code': c, 'ms': 1000 * (e.lit_at - t)} for (c, e), t in zip(presses, downs)]
    p['pass_ms'], p['frame_ms'] = webpace.loop_steps(page, turn0, page.now())


def page_sound(run):
    """Round 1's demonstration on the page without hooks, at full and slowed CPU."""
    run.res['sound'] = weblatency.measure_page_sound(run.page, run.server, H.Tones(os.path.join(run.site, 'game')),
                                          run.cfg.sound_runs)


def slow_first_pictures(run):
    run.res['slow_first'] = [slow_first_picture(run.page, run.server, run.board) for _ in range(run.cfg.slow_runs)]


def lighthouse_runs(run):
    """Lighthouse's runs, each in a Chromium of its own."""
    tools = lighthouse.node_tools()
    run.res['lighthouse'] = [
        lighthouse.figures(lighthouse.run(tools, run.server.url('game/index.html'),
                                          os.path.join(run.cfg.out, 'lighthouse-%d.json' % (k + 1))))
        for k in range(run.cfg.lighthouse_runs)]


# The steps on the benchmark's own server, then on the static host (those
# in one Chromium of the benchmark's, then those that bring their own), in
# order; a new measure adds its step to one of them and its group of rows to ROWS.
PAGE_STEPS = (page_bytes, first_pictures, browser_cpu, rounds_and_presses, text_sizes, page_sound)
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


def parse_args():
    ap = C.arguments(__doc__, 'report-web.md and report-web.json')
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
