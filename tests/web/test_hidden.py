"""A hidden page holds the game still, in headless Chromium: with another tab
in front for several seconds in the middle of a demonstration's first colour,
the canvas keeps that colour lit and nothing sounds; once the page is in front
again the demonstration carries on where it was, the lit colour lit for the
rest of its time, then the colours it still owed, none skipped, at its pace,
and the tones heard are the colours shown. The page's audio context is
suspended while it is hidden and running again once it is shown."""
import base64
import time

import numpy as np

import harness as H
from harness import web as W

HIDDEN = 4.0        # seconds another tab stays in front

# The page's visibility and its audio context's state.
STATE = '[document.visibilityState, Module.audioContext ? Module.audioContext.state : "none"]'

# The page's visibility changes, as it saw them: [[page ms, state]].
WATCH = ('(function(){window.__shown = [];'
         'document.addEventListener("visibilitychange", function () {'
         '  window.__shown.push([performance.now(), document.visibilityState]); });'
         'return 1;})()')


def other_tab_in_front(page, seconds, every=0.5):
    """Opens a blank tab in front of the page for seconds, then brings the page
    back and closes the tab; returns the page's (grabbed canvas, visibility, audio
    context's state) every `every` seconds meanwhile, and its canvas once back."""
    me = page.link.cdp('Target.getTargetInfo')['targetInfo']['targetId']
    other = page.link.cdp('Target.createTarget', {'url': 'about:blank'})['targetId']
    seen = []
    try:
        page.link.cdp('Target.activateTarget', {'targetId': other})
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(every)
            seen.append((page.grab(),) + tuple(page.js(STATE)))
    finally:
        page.link.cdp('Target.activateTarget', {'targetId': me})
        page.link.cdp('Target.closeTarget', {'targetId': other})
    return seen, page.grab()


def test_hidden_page_holds_the_demonstration(chromium, server, board, tones):
    p = H.PagePlayer(chromium, board)
    enter = p.open(server.url()).start()
    chromium.js(WATCH)
    assert H.wait_until(lambda: board.lit_codes(chromium.grab()), 10, 0.02), 'no colour lit after Enter'
    # Early in the colour, while most of its tone is still to sound.
    time.sleep(0.1)
    held = board.lit_codes(chromium.grab())
    assert len(held) == 1, 'lit at once: %s' % held
    during, after = other_tab_in_front(chromium, HIDDEN)

    # While hidden: the page knew it, its sound was suspended and its canvas kept the colour lit.
    assert during and all(v == 'hidden' for _, v, _ in during), \
        'the page was not hidden behind the other tab: %s' % [v for _, v, _ in during]
    assert all(a == 'suspended' for _, _, a in during), \
        'hidden, the page\'s audio context was %s' % [a for _, _, a in during]
    assert H.wait_until(lambda: chromium.js(STATE) == ['visible', 'running'], 5, 0.05), \
        'shown again, the page and its audio context are %s' % chromium.js(STATE)
    shown = [board.lit_codes(f) for f, _, _ in during]
    assert all(lit == held for lit in shown), 'the demonstration went on while hidden: lit %s, then %s' % (
        [H.NAMES[c] for c in held], [[H.NAMES[c] for c in lit] for lit in shown])
    assert board.lit_codes(after) == held, 'shown again, the canvas lit %s, not %s as when hidden' % (
        [H.NAMES[c] for c in board.lit_codes(after)], [H.NAMES[c] for c in held])
    changes = chromium.js('window.__shown')
    assert [s for _, s in changes] == ['hidden', 'visible'], 'visibility changes: %s' % changes
    hid, back = changes[0][0] / 1000.0, changes[1][0] / 1000.0

    # Shown again: the rest of the demonstration, on the page's clock less the
    # hidden span (no picture is noted while hidden).
    demo = p.watch_demonstration(None, since=enter)
    samples = [(t - (back - hid) if t >= back else t, lit) for t, lit in demo.samples]
    assert not any(hid < t < back for t, _ in demo.samples), 'pictures noted while hidden'
    seq, per, runs = H.decode(samples, 3)
    assert seq[0] == held[0], 'the colour lit when hidden was %s, the demonstration began with %s' % (
        H.NAMES[held[0]], H.NAMES[seq[0]])
    assert abs(per - 1.0) < 0.05, 'each colour was lit %.0f ms (hidden span left out), not about 1000' % (
        per * 1000)
    # A colour shown twice running is one light of twice the time.
    first = runs[0][2] - runs[0][1]
    count = max(1, round(first / per))
    assert count * per - 0.05 < first < count * per + 0.15, 'the colour lit across the hidden span was lit ' \
        '%.0f ms shown, for %d colours of %.0f ms' % (first * 1000, count, per * 1000)
    H.screenshot('web-hidden-during.png', during[-1][0])
    H.screenshot('web-hidden-after.png', after)

    # Sound: silent while hidden, and the tones heard are the colours shown.
    blocks = chromium.js('window.__webtest.takeAudio()')
    sound = W.Sound(chromium.js('window.__webtest.rate'), blocks)
    loud = []
    for _, at, _, data in blocks:
        if hid + 0.1 < at / 1000.0 < back:
            pcm = np.frombuffer(base64.b64decode(data), dtype='<i2')
            if np.abs(pcm).max() > 200:
                loud.append(round(at / 1000.0 - hid, 2))
    assert not loud, 'the page played sound while hidden, %s s after it was hidden' % loud
    segs = sound.segments(tones)
    assert [c for c, _, _, _ in segs] == seq, 'heard %s, the canvas showed %s' % (
        [H.NAMES[c] for c, _, _, _ in segs], [H.NAMES[c] for c in seq])
    H.measured('hidden', 'hidden %.1f s in %s: that light lit %.0f ms shown for %d colours of %.0f ms; '
               '%d audio blocks while hidden' % (back - hid, H.NAMES[held[0]], first * 1000, count, per * 1000,
                                                 sum(1 for _, at, _, _ in blocks if hid < at / 1000.0 < back)))
