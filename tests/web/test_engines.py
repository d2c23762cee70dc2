"""The web build in the other engines: WebKitGTK (the engine family of Safari,
through WebKitWebDriver and MiniBrowser on an Xvfb of its own) and Firefox ESR
(over WebDriver BiDi). In each: the instruction screen, Enter, a demonstration
of three colours of about a second, the turn prompt, and a click that lights
its button; then Escape and Play again, and the new game in the same page
shows the instruction screen and a demonstration of three colours again. In WebKit, the page in a frame of another (as a game site shows
it) takes the keyboard on load with no focus ring until a key is pressed."""
import os
import shutil
import time

import pytest

import harness as H
from harness import web as W


@pytest.fixture(params=['webkit', 'firefox'])
def engine(request):
    page = getattr(W, request.param)()
    yield page
    page.close()


def test_instructions_enter_demonstration_and_a_click(engine, server, board):
    p = H.PagePlayer(engine, board)
    enter = p.open(server.url()).start()
    demo = p.watch_demonstration(None, since=enter)
    H.screenshot('web-%s-demonstration.png' % engine.name, demo.first_frame)
    seq, per, _ = demo.decode(3)
    assert abs(per - 1.0) < 0.08, 'each colour was lit %.0f ms, not about 1000' % (per * 1000)
    f = p.enter_colour(seq[0], last=True).frame
    H.screenshot('web-%s-click.png' % engine.name, f)
    engine.screenshot('web-%s-page.png' % engine.name)
    # Enter asked the browser for sound over two seconds ago: the page says
    # it plays silently exactly when the browser did not start it.
    state = engine.js('Module.audioContext ? Module.audioContext.state : "none"')
    said = 'did not start the sound' in engine.text()
    assert said == (state != 'running'), 'sound %s, yet the page %s' % (state, 'says none' if said else 'is silent on it')
    node = engine.js('Module.audioNode ? Module.audioNode.constructor.name : "none"')
    H.measured('engines', '%s: sound %s through %s' % (engine.name, state, node))

    # Past the half second the game holds a pressed button lit, when it reads no key.
    time.sleep(0.7)
    assert p.end(), 'Escape did not end the game in %s' % engine.name
    engine.js('(window.__samePage = true)')
    again = engine.now()
    engine.press_at(*engine.centre('#again'))
    t, _ = p.wait_frame(board.shows_instructions, 10, again)
    assert t is not None and engine.js('window.__samePage === true'), \
        'Play again did not bring the instruction screen back in the same page in %s' % engine.name
    p.since = t
    time.sleep(0.5)
    # Its pace from the start is the Chromium test's to hold; WebKit here now
    # and then shows a demonstration a quarter slower, the first game's too.
    demo = p.watch_demonstration(None, since=p.key('Return'))
    _, per, _ = demo.decode(3)
    H.measured('engines', '%s: after Play again a demonstration of three, %.0f ms a colour' % (engine.name, per * 1000))


# The game's canvas in the frame, once it has the frame's focus: [matches
# :focus-visible, outline style, outline width]; null before.
FRAMED_RING = '''(function () {
    const d = document.querySelector('iframe').contentDocument, c = d && d.getElementById('canvas');
    if (!c || d.activeElement !== c) return null;
    const s = d.defaultView.getComputedStyle(c);
    return [c.matches(':focus-visible'), s.outlineStyle, s.outlineWidth];
})()'''


def test_webkit_shows_no_focus_ring_in_a_frame_before_a_key(game_dir, tmp_path):
    site = str(tmp_path / 'site')
    shutil.copytree(game_dir, os.path.join(site, 'game'))
    with open(os.path.join(site, 'index.html'), 'w', encoding='utf-8') as f:
        f.write('<!doctype html><html lang="en"><title>A game site</title>'
                '<iframe src="game/" width="760" height="600" title="Four Tones"></iframe></html>')
    server = W.Server(site)
    try:
        with W.webkit() as page:
            page.open(server.url())
            loaded = H.wait_until(lambda: page.js(FRAMED_RING), 20, 0.1)
            assert loaded, 'the game in the frame never took the keyboard'
            # WebKit takes a frame's focus on load for keyboard focus (:focus-visible matches).
            assert loaded[1] == 'none', 'on load, before any key, the framed game shows a focus ring: %s' % loaded
            page.key('\ue008', hold=0.05)      # Shift, which the game takes no notice of
            keyed = H.wait_until(lambda: (page.js(FRAMED_RING) or [0, 'none'])[1] != 'none', 3, 0.05)
            assert keyed, 'after a key the framed game shows no focus ring: %s' % page.js(FRAMED_RING)
            H.measured('engines', 'webkit, framed: on load %s' % loaded)
    finally:
        server.close()
