"""What the page's looks say, in Chromium, Firefox and WebKitGTK: Start looks
like the main action while the instruction screen waits and not during a game,
after it or at its restart message, and a game ended by a pointer on the Esc
control leaves the focus on Play again; the focus ring (not in headless
Firefox, whose window never has the focus) is a colour no rule of the
page gives a control for its state, and it shows on the screen (read from
screenshots) on the canvas and every control reached by Tab, and on Play again
after a game ended by a pointer; and in Firefox set to block sound, the line
saying the sound did not start leaves the board where it was."""
import numpy as np
import pytest

import harness as H
from harness import web as W

ENGINES = ['chromium', 'firefox', 'webkit']
TAB = '\ue004'
SHIFT = '\ue008'

# Whether Start looks unlike Restart (border and background), as the main action does.
START_STANDS_OUT = '''(function () {
    const look = function (id) { const s = getComputedStyle(document.getElementById(id));
                                 return [s.borderTopColor, s.backgroundColor].join(); };
    return look('start') !== look('restart');
})()'''

# The focused element's id (or tag) and its outline's colour, normalised.
FOCUSED = '''(function () {
    const e = document.activeElement;
    if (!e || e === document.body) return null;
    const s = getComputedStyle(e);
    return [e.id || e.tagName.toLowerCase(), s.outlineStyle, s.outlineColor];
})()'''

# Every colour the page's style rules give, outside its focus rules: what
# controls show their states (main, held, hover, pressed) in.
STATE_COLOURS = '''(function () {
    const out = new Set(), probe = document.createElement('i');
    document.body.appendChild(probe);
    const walk = function (rules) {
        Array.prototype.forEach.call(rules, function (r) {
            if (r.cssRules) walk(r.cssRules);
            if (!r.style || /focus/.test(r.selectorText || '')) return;
            for (let i = 0; i < r.style.length; i++) {
                const v = r.style.getPropertyValue(r.style[i]);
                (v.match(/#[0-9a-f]{3,8}\\b|rgba?\\([^)]*\\)/gi) || []).forEach(function (c) {
                    probe.style.color = '';
                    probe.style.color = c;
                    out.add(getComputedStyle(probe).color);
                });
            }
        });
    };
    Array.prototype.forEach.call(document.styleSheets, function (s) { walk(s.cssRules); });
    probe.remove();
    return Array.from(out);
})()'''


@pytest.fixture(params=ENGINES)
def engine(request):
    if request.param == 'chromium':
        yield request.getfixturevalue('chromium')
        return
    page = getattr(W, request.param)()
    yield page
    page.close()


def rgb(css):
    return [int(float(v)) for v in css[css.index('(') + 1:css.index(')')].split(',')[:3]]


def ring_pixels(page, selector, colour):
    """How many device pixels of the ring's colour show around selector's box, and its
    perimeter in device pixels: the ring as the player sees it."""
    shot, k = page.view()
    left, top, w, h = page.box(selector)
    x0, y0 = max(0, int((left - 6) * k)), max(0, int((top - 6) * k))
    band = shot[y0:int((top + h + 6) * k), x0:int((left + w + 6) * k)]
    near = (np.abs(band - np.array(colour)).max(axis=2) < 40).sum()
    return near, 2 * (w + h) * k


def test_start_is_the_main_action_only_on_the_instruction_screen(engine, server, board):
    p = H.PagePlayer(engine, board).open(server.url())
    p.wait_instructions()
    assert engine.js(START_STANDS_OUT), 'on the instruction screen Start does not stand out'
    p.watch_demonstration(None, since=p.key('Return'))
    assert not engine.js(START_STANDS_OUT), 'in the player\'s turn Start still looks like the main action'
    t = p.key('r')
    seen, _ = engine.wait_text(*H.RESTARTING, 5, since=t)
    assert seen is not None and not engine.js(START_STANDS_OUT), \
        'during the restart message Start looks like the main action'
    p.wait_instructions()
    assert H.wait_until(lambda: engine.js(START_STANDS_OUT), 2, 0.05), 'back on the instructions Start does not stand out'
    # Ended by a pointer on the Esc control: Play again is the main action and has the focus.
    engine.js('(document.getElementById("end").scrollIntoView({block: "nearest"}), 0)')
    engine.press_at(*engine.centre('#end'), hold=0.05)
    assert H.wait_until(p.ended, 10, 0.1), 'the Esc control did not end the game'
    assert not engine.js(START_STANDS_OUT), 'once the game has ended Start still looks like the main action'
    assert H.wait_until(lambda: engine.js('document.activeElement.id') == 'again', 3, 0.05), \
        'Play again does not have the focus but %r' % engine.js('document.activeElement.id')


def test_the_focus_ring_is_its_own_colour_and_shows(engine, server, board):
    if engine.name == 'firefox' and not engine.js('document.hasFocus()'):
        # Headless, its window never has the focus (nor shown on an Xvfb with
        # Openbox, nor in its focus test mode): no element matches :focus there.
        pytest.skip('headless Firefox\'s window never has the focus, so it draws no focus ring')
    p = H.PagePlayer(engine, board).open(server.url())
    p.wait_instructions()
    used = engine.js(STATE_COLOURS)
    engine.key(SHIFT, hold=0.02)
    engine.js('(document.getElementById("canvas").focus(), 0)')
    rings = {}
    for _ in range(12):
        got = engine.js(FOCUSED)
        engine.js('(document.activeElement.scrollIntoView({block: "nearest"}), 0)')
        if got and got[0] not in rings and got[0] in ('canvas', 'start', 'restart', 'end', 'sound', 'fullscreen',
                                                      'button', 'summary'):
            name, style, colour = got
            assert style != 'none', 'Tab reached %s and it shows no ring' % name
            assert colour not in used, 'the ring on %s is %s, a colour controls show states in' % (name, colour)
            selector = '#' + name if name not in ('button', 'summary') else ':focus'
            near, perimeter = ring_pixels(engine, selector, rgb(colour))
            if near < perimeter:
                engine.screenshot('web-looks-%s-%s-ring.png' % (engine.name, name))
            assert near >= perimeter, 'the ring on %s shows %d pixels of its colour around a %.0f perimeter' % (
                name, near, perimeter)
            rings[name] = colour
        engine.key(TAB, hold=0.02)
    assert {'canvas', 'start', 'restart', 'end', 'sound'} <= set(rings), 'Tab reached rings on %s' % sorted(rings)
    assert len(set(rings.values())) == 1, 'the rings differ: %s' % rings

    # Ended by a pointer on the Esc control, the game gives Play again the focus: ringed too.
    engine.js('(document.getElementById("end").scrollIntoView({block: "nearest"}), 0)')
    engine.press_at(*engine.centre('#end'), hold=0.05)
    assert H.wait_until(p.ended, 10, 0.1), 'the Esc control did not end the game'
    assert H.wait_until(lambda: engine.js('document.activeElement.id') == 'again', 3, 0.05), \
        'Play again does not have the focus'
    name, style, colour = engine.js(FOCUSED)
    near, perimeter = ring_pixels(engine, '#again', rgb(colour))
    engine.screenshot('web-looks-%s-again.png' % engine.name)
    assert style != 'none' and colour == list(rings.values())[0] and near >= perimeter, \
        'Play again shows %s %s, %d pixels of it around a %.0f perimeter' % (style, colour, near, perimeter)


def test_a_notice_never_moves_the_board(server, board):
    # Firefox set to block sound: it does not start the page's, and the page says so.
    with W.firefox(prefs={'media.autoplay.default': 5, 'media.autoplay.blocking_policy': 2}) as page:
        # Room to spare, so the page stands centred in it, where a line more would move it.
        page.link.call('browsingContext.setViewport', {'context': page.link.context,
                                                       'viewport': {'width': 1000, 'height': 1000}})
        p = H.PagePlayer(page, board).open(server.url())
        p.wait_instructions()
        before = page.box('#canvas')
        p.watch_demonstration(None, since=p.key('Return'))
        said = H.wait_until(lambda: page.js('document.getElementById("messages").textContent'), 5, 0.1)
        assert said and 'did not start the sound' in said, 'Firefox blocking sound, the page says %r' % said
        after = page.box('#canvas')
        page.screenshot('web-looks-firefox-notice.png')
        assert after == before, 'the notice %r moved the board from %s to %s' % (said, before, after)
