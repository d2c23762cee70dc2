"""The page's start-up in short steps, in headless Chromium slowed four times
as Lighthouse slows it for a phone, on a first visit (a browser of its own,
nothing cached): between its start and the end of its first pass (the
instruction screen drawn) the program hands the page back to the browser (it
sleeps) more than once, and none of its
steps, the runs between two sleeps, is longer than Lighthouse's long-task
line beyond the longest task of a bare page loaded the same way in the same
run, which is what the browser itself takes there now."""
import os
import time

import harness as H
from harness import web as W

SLOWDOWN = 4        # Lighthouse's CPU slowdown for a phone
LINE = 0.050        # Lighthouse's long task, in seconds

# Put into the page before its scripts: the program's start (the runtime's
# onRuntimeInitialized, just before main), every timer and animation frame
# asked for (the program's sleeps among them: its first frame wait ends its
# first pass) and how long each callback ran (the program's steps after the
# first).
STEPS = r'''(function () {
  const S = window.__steps = {start: null, asked: [], frame: null, runs: []};
  let module;
  Object.defineProperty(window, 'Module', {configurable: true, get: function () { return module; },
    set: function (m) {
      module = m;
      const before = m.onRuntimeInitialized;
      m.onRuntimeInitialized = function () { S.start = performance.now(); if (before) before(); };
    }});
  function timed(fn) {
    return function (...args) {
      const t = performance.now();
      try { return fn.apply(this, args); } finally { S.runs.push([t, performance.now() - t]); }
    };
  }
  const setTimer = window.setTimeout, frame = window.requestAnimationFrame;
  window.setTimeout = function (fn, ms, ...args) {
    S.asked.push(performance.now());
    return setTimer.call(window, typeof fn === 'function' ? timed(fn) : fn, ms, ...args);
  };
  window.requestAnimationFrame = function (fn) {
    const now = performance.now();
    S.asked.push(now);
    if (S.frame === null && S.start !== null) S.frame = now;
    return frame.call(window, timed(fn));
  };
})();'''

# Put into the bare page: the longest time its thread was held, from a message
# bounced to itself as often as the thread lets it, over its first 1.5 s.
HELD = r'''(function () {
  const c = new MessageChannel();
  let last = performance.now();
  window.__held = 0;
  c.port1.onmessage = function () {
    const now = performance.now();
    window.__held = Math.max(window.__held, now - last);
    last = now;
    if (now < 1500) c.port2.postMessage(0);
  };
  c.port2.postMessage(0);
})();'''

BARE = '<!DOCTYPE html><html lang="en"><head><title>bare</title></head><body></body></html>'


def first_visit(server, path, script, read, wait):
    """Loads path in a Chromium of its own, slowed SLOWDOWN times from the
    start, with script put into the page; returns read's value after wait s."""
    with W.chromium() as page:
        page.open(server.url('bare.html'))
        page.cdp('Page.addScriptToEvaluateOnNewDocument', {'source': script})
        page.cdp('Emulation.setCPUThrottlingRate', {'rate': SLOWDOWN})
        # Within the site, so the slowed renderer is the one that loads it.
        page.js('(location.href = %r, 0)' % server.url(path))
        assert H.wait_until(lambda: page.js('location.pathname.endsWith(%r)' % path), 10, 0.05)
        time.sleep(wait)
        return page.js(read)


def test_the_start_up_runs_in_short_steps(tmp_path):
    # The page as a player gets it: no test hooks loading its thread.
    folder = W.unpack(str(tmp_path))
    with open(os.path.join(folder, 'bare.html'), 'w') as f:
        f.write(BARE)
    server = W.Server(folder)
    try:
        bare = first_visit(server, 'bare.html', HELD, 'window.__held', 2.0) / 1000.0
        s = first_visit(server, 'index.html', STEPS, 'window.__steps', 4.0)
    finally:
        server.close()
    assert s['start'] is not None and s['frame'] is not None, 'the game did not start its frame loop: %s' % s
    start, frame = s['start'], s['frame']
    yields = [t for t in s['asked'] if start < t < frame]
    assert len(yields) > 1, 'from its start to its first pass\'s end (%.0f ms) the program slept %d times' % (
        frame - start, len(yields))
    # Its steps: main's first run to its first sleep, then every callback
    # from the start up to a second after its first pass (the board's files
    # are read in the second).
    slept = min(t for t in s['asked'] if t > start)
    steps = [(start, slept - start)] + [(t, d) for t, d in s['runs'] if start <= t <= frame + 1000]
    longest = max(d for _, d in steps) / 1000.0
    allowed = LINE + bare
    assert longest <= allowed, 'a start-up step ran %.0f ms at %dx slowdown (allowed %.0f ms: the %d ms line ' \
        'and a bare page\'s %.0f ms); steps over 10 ms: %s' % (
            longest * 1000, SLOWDOWN, allowed * 1000, LINE * 1000, bare * 1000,
            [(round(t - start), round(d)) for t, d in steps if d > 10])
    H.measured('startup', 'at %dx: %d sleeps in the first pass, longest step %.1f ms, bare page %.1f ms' % (
        SLOWDOWN, len(yields), longest * 1000, bare * 1000))
