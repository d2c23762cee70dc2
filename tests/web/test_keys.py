"""The game's keys on the page, in headless Chromium with real key and mouse
events: the keypad's digits enter colours as the top row's do; a colour key
held down while the game loses the focus is let go, so that colour is entered
once and not again and again; and after the Sound or Full screen control,
pressed by mouse, by finger or from the keyboard, Enter starts the game and
a digit enters its colour, and a mute set before the first key (by mouse or
finger: from the keyboard, Tab is the first) holds once the sound starts."""
import numpy as np
import pytest

import harness as H

CORRECT = H.CORRECT[0]
TAP = 0.05
TAB = '\ue004'
PRESS = 0.5         # seconds the game lights a pressed colour
HELD = 1.8          # seconds a colour key stays down after the focus left: three of the game's 500 ms presses


def turn(page, board, url):
    """A fresh game at its first turn: (player, the demonstration's colours)."""
    p = H.PagePlayer(page, board).open(url)
    demo = p.watch_demonstration(3, since=p.start())
    return p, demo.colours


def test_the_keypad_digits_enter_colours(chromium, server, board):
    p, colours = turn(chromium, board, server.url())
    for i, c in enumerate(colours):
        p.enter_colour(c, kind='keypad', hold=TAP, last=i == 2)
    t, _ = p.wait_status(CORRECT, 5)
    assert t is not None, 'the keypad\'s digits %s did not clear the round' % colours


def beside_the_game(page):
    """A point of the page left of the canvas, on nothing that takes the focus."""
    left, top, _, h = page.canvas_rect()
    assert left >= 10, 'the canvas leaves no room beside it (%s)' % left
    return int(left / 2), int(top + h / 2)


def lit_spans(page, board, code, since):
    """The spans [start, end] of page time code's button showed lit in the pictures noted from since."""
    spans, was = [], False
    for t, f in page.pictures(since, 0.3):
        lit = code in board.lit_codes(f)
        if lit and not was:
            spans.append([t, t])
        elif was:
            spans[-1][1] = t
        was = lit
    return spans


@pytest.mark.parametrize('how', ['tab', 'click'], ids=['Tab to the controls', 'a click beside the game'])
def test_a_colour_held_as_the_game_loses_the_focus_is_let_go(chromium, server, board, how):
    p, colours = turn(chromium, board, server.url())
    first = colours[0]
    digit = str(first)
    # The digit goes down and the colour lights; then the focus leaves (a
    # key's or the pointer's tick), and the digit comes up only HELD seconds
    # later, elsewhere.
    keys = [{'type': 'keyDown', 'value': digit}, {'type': 'pause', 'duration': 300}]
    pointer = [{'type': 'pause', 'duration': 0}, {'type': 'pause', 'duration': 300}]
    if how == 'tab':
        keys += [{'type': 'keyDown', 'value': TAB}, {'type': 'keyUp', 'value': TAB}]
        pointer += [{'type': 'pause', 'duration': 0}, {'type': 'pause', 'duration': 0}]
    else:
        x, y = beside_the_game(chromium)
        keys += [{'type': 'pause', 'duration': 0}] * 3
        pointer += [{'type': 'pointerMove', 'x': x, 'y': y, 'origin': 'viewport', 'duration': 0},
                    {'type': 'pointerDown', 'button': 0}, {'type': 'pointerUp', 'button': 0}]
    keys += [{'type': 'pause', 'duration': int(HELD * 1000)}, {'type': 'keyUp', 'value': digit}]
    pointer += [{'type': 'pause', 'duration': int(HELD * 1000)}, {'type': 'pause', 'duration': 0}]
    pressed = chromium.now()
    chromium.link.perform([{'type': 'key', 'id': 'keyboard', 'actions': keys},
                           {'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                            'actions': pointer}])
    left = chromium.js('document.activeElement ? document.activeElement.id || document.activeElement.tagName : ""')
    assert left != 'canvas', 'the game kept the focus after %s' % how
    up = [e[2] for e in chromium.events() if e[0] == 'keyup' and e[3] == digit and e[2] > pressed]
    assert up, 'the page saw no key-up of %s' % digit
    # Let go, the colour is one press, lit once for PRESS; held, the game
    # would take a press each pass, lit on and on until the key came up.
    spans = lit_spans(chromium, board, first, pressed)
    assert len(spans) == 1 and spans[0][1] - spans[0][0] < 2 * PRESS, \
        '%s held down while the game lost the focus (%s) showed lit %s s after the press, the key coming up ' \
        'at %.2f s' % (
            H.NAMES[first], how, [(round(a - pressed, 2), round(b - pressed, 2)) for a, b in spans], up[0] - pressed)
    # The rest of the round, back in the game: one entry was made, not more.
    chromium.js('(document.getElementById("canvas").focus(), 0)')
    for i, c in enumerate(colours[1:]):
        p.enter_colour(c, kind='key', hold=TAP, last=i == 1)
    t, _ = p.wait_status(CORRECT, 5)
    assert t is not None, 'after %s held through the focus leaving, the round was not cleared: %s' % (
        H.NAMES[first], p.status())


def use_control(page, selector, way):
    """Presses the page's control by mouse or finger, or reaches it with Tab
    (the game's first key, then) and presses Space."""
    if way in ('mouse', 'finger'):
        # Folded under the game, the controls may be a scroll away.
        page.js('(document.querySelector(%r).scrollIntoView({block: "nearest"}), 0)' % selector)
        if way == 'mouse':
            page.press_at(*page.centre(selector))
        else:
            page.touch(*page.centre(selector), hold=TAP)
    else:
        # From the game, as a player tabs to it.
        page.js('(document.getElementById("canvas").focus(), 0)')
        page.tab_until('e === document.querySelector(%r)' % selector, 12)
        page.key('space')


def loudest(page):
    """The loudest sample the page played since the last look, and how many it played."""
    s = page.sound().samples
    return (int(np.abs(s).max()) if len(s) else 0), len(s)


@pytest.fixture
def screen(chromium):
    """The module's Chromium, set back to its own screen after the test."""
    yield chromium
    chromium.cdp('Emulation.clearDeviceMetricsOverride')
    chromium.cdp('Emulation.setTouchEmulationEnabled', {'enabled': False})


@pytest.mark.parametrize('control,way', [('#sound', 'mouse'), ('#sound', 'finger'), ('#sound', 'keyboard'),
                                         ('#fullscreen', 'mouse'), ('#fullscreen', 'keyboard')])
def test_after_a_control_enter_starts_and_a_digit_enters(screen, server, board, control, way):
    chromium = screen
    what = '%s by %s' % (control[1:], way)
    if way == 'finger':
        chromium.phone(390, 844)
    p = H.PagePlayer(chromium, board).open(server.url())
    p.wait_instructions()
    use_control(chromium, control, way)
    if control == '#fullscreen':
        assert H.wait_until(lambda: chromium.js('!!document.fullscreenElement'), 3, 0.05), \
            'the Full screen control did not put the page in full screen'
    else:
        assert chromium.js('document.getElementById("sound").getAttribute("aria-pressed")') == 'false'
    # Enter: the demonstration begins, and the control did not take the key
    # (the mute and the full screen still stand).
    enter = p.key('Return')
    t, _ = chromium.wait_frame(board.shows_board, 3, since=enter)
    assert t is not None, 'after %s, Enter did not start the game (the focus is on %r)' % (
        what, chromium.js('document.activeElement.id'))
    state = chromium.js('[document.getElementById("sound").getAttribute("aria-pressed"), !!document.fullscreenElement]')
    assert state == (['false', False] if control == '#sound' else ['true', True]), \
        'after %s, Enter went to the control: sound on %s, full screen %s' % (what, state[0], state[1])
    demo = p.watch_demonstration(3, since=enter)
    peak, played = loudest(chromium)
    rate = chromium.js('window.__webtest.rate')
    assert played > 2 * rate, 'the page played only %d samples over a demonstration' % played
    if control == '#sound':
        # Muted by mouse or finger before the first key, so before the
        # page's sound was made: the whole demonstration silent.
        assert peak == 0, 'muted by %s, the demonstration still played up to %d' % (way, peak)
        use_control(chromium, control, way)
    else:
        assert peak > 1000, 'the demonstration played nothing (loudest %d)' % peak
    # A digit: its colour lit and heard.
    f = p.enter_colour(demo.colours[0], kind='key', hold=H.HOLD, last=True).frame
    assert board.lit_codes(f) == [demo.colours[0]], 'after %s, the digit %d lit %s' % (
        what, demo.colours[0], [H.NAMES[c] for c in board.lit_codes(f)])
    assert H.wait_until(lambda: loudest(chromium)[0] > 1000, 1.5, 0.1), \
        'after %s, the digit\'s colour was not heard' % what
