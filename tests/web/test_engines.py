"""The web build in the other engines: WebKitGTK (the engine family of Safari,
through WebKitWebDriver and MiniBrowser on an Xvfb of its own) and Firefox ESR
(over WebDriver BiDi). In each: the instruction screen, Enter, a demonstration
of three colours of about a second, the turn prompt, and a click that lights
its button."""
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
    seq, per, _ = H.decode(demo.samples, 3)
    assert abs(per - 1.0) < 0.08, 'each colour was lit %.0f ms, not about 1000' % (per * 1000)
    f = p.enter_colour(seq[0], last=True).frame
    H.screenshot('web-%s-click.png' % engine.name, f)
    engine.screenshot('web-%s-page.png' % engine.name)
    # Enter asked the browser for sound over two seconds ago: the page says
    # it plays silently exactly when the browser did not start it.
    state = engine.js('Module.audioContext ? Module.audioContext.state : "none"')
    said = 'did not start the sound' in engine.text()
    assert said == (state != 'running'), 'sound %s, yet the page %s' % (state, 'says none' if said else 'is silent on it')
    H.measured('engines', '%s: sound %s' % (engine.name, state))
