"""The web page on phones, in headless Chromium with mobile emulation and a
touch screen (CDP Input.dispatchTouchEvent), and in Firefox with W3C touch
actions: the canvas and the controls fit the viewport, portrait and
landscape, with no shift as the page loads; the Start, R and Esc controls
do what the keys do; a round is played by touch alone; the sound control
silences what the page plays; and in a 640x480 frame the game shows at its
own size, the board pixel for pixel."""
import os
import time

import numpy as np
import pytest

import harness as H
from harness import web as W

PHONES = [(360, 640, 3), (390, 844, 3), (412, 915, 2.625)]
CONTROLS = ['#start', '#restart', '#end', '#sound']
# Quicker than a pass of the frame loop: the port's queue must keep the press into one.
TAP = 0.01


def viewport(page):
    return page.js('[document.documentElement.clientWidth, document.documentElement.clientHeight,'
                   ' document.documentElement.scrollWidth, window.devicePixelRatio]')


def inside(box, width, height):
    left, top, w, h = box
    return left >= 0 and top >= 0 and left + w <= width + 0.01 and top + h <= height + 0.01


def has_ended(page, timeout=10):
    return H.wait_until(lambda: 'the game has ended' in page.text().lower(), timeout, 0.1)


def tap_round(page, board, seq, what):
    """Taps the colours of seq on the board; returns when the page said "That's correct!"."""
    for i, c in enumerate(seq):
        H.PagePlayer(page, board).enter_colour(c, kind='finger', hold=TAP, last=(i == len(seq) - 1))
    t, _ = page.wait_text(*H.CORRECT, 5)
    assert t is not None, 'taps did not clear %s' % what
    return t


@pytest.mark.parametrize('width,height,ratio', [(w, h, r) for w, h, r in PHONES] +
                         [(h, w, r) for w, h, r in PHONES] + [(320, 568, 2), (2560, 1440, 1)])
def test_page_fits(chromium, server, board, width, height, ratio):
    chromium.phone(width, height, ratio, mobile=width < 1000)
    chromium.open(server.url())
    H.PagePlayer(chromium, board).wait_instructions()
    vw, vh, scroll_width, dpr = viewport(chromium)
    # A desktop's scroll bar may take its width off the viewport.
    assert dpr == ratio and width - 20 <= vw <= width and vh == height, (vw, vh, dpr)
    assert scroll_width <= vw, 'the page is %d px wide in a viewport of %d' % (scroll_width, vw)
    canvas = chromium.box('#canvas')
    assert inside(canvas, vw, vh), 'the canvas %s overflows %dx%d' % (canvas, vw, vh)
    for control in CONTROLS:
        b = chromium.box(control)
        assert inside(b, vw, vh), '%s at %s lies outside %dx%d' % (control, b, vw, vh)
        assert b[2] >= 44 and b[3] >= 44, '%s is %sx%s CSS px, too small for a finger' % (control, b[2], b[3])
    # Fitted before it was first drawn: nothing on the page moved as it loaded.
    chromium.js('(window.__shifts = [], new PerformanceObserver(function (l) { l.getEntries().forEach('
                'function (e) { window.__shifts.push(e.value); }); }).observe({type: "layout-shift", buffered: true}), 0)')
    time.sleep(0.3)
    shifts = chromium.js('window.__shifts')
    assert not shifts, 'the page moved as it loaded (layout shifts %s)' % shifts
    # No double-tap zoom or scroll on the game, but the page still pinch-zooms.
    assert chromium.js('getComputedStyle(document.getElementById("canvas")).touchAction') == 'none'
    assert 'user-scalable' not in chromium.js('document.querySelector("meta[name=viewport]").content')
    help_top = chromium.box('#help')[1]
    assert help_top < 2 * vh, 'the help is more than one scroll away (at %d)' % help_top
    scale = canvas[2] / H.WIDTH
    rendering = chromium.js('getComputedStyle(document.getElementById("canvas")).imageRendering')
    if scale < 1:
        assert rendering == 'auto', 'scaled down to %.2f and not smoothed (%s)' % (scale, rendering)
    else:
        assert rendering == 'pixelated' and abs(canvas[2] * dpr % H.WIDTH) < 0.01, \
            'scaled up to %.3f, not whole device pixels (%s)' % (scale, rendering)
    if (width, height) in ((390, 844), (844, 390)):
        chromium.screenshot('web-phone-%dx%d-instructions.png' % (width, height))
    H.measured('phone', '%dx%d at %s: canvas %.0fx%.0f, %s' % (width, height, ratio, canvas[2], canvas[3],
                                                              chromium.js('document.getElementById("app").className') or 'below'))


def test_a_game_by_touch_alone(chromium, server, board):
    chromium.phone(390, 844)
    chromium.open(server.url())
    p = H.PagePlayer(chromium, board)
    p.wait_instructions()
    # Start: a tap on the control, shorter than a pass.
    enter = chromium.touch(*chromium.centre('#start'), hold=TAP)
    demo = p.watch_demonstration(None, since=enter)
    seq, per, _ = demo.decode(3)
    assert abs(per - 1.0) < 0.05, 'each colour lit %.0f ms' % (per * 1000)
    loud = chromium.sound().samples
    assert np.abs(loud).max() > 1000, 'the page played nothing during the demonstration'
    t = tap_round(chromium, board, seq, 'round 1')
    chromium.screenshot('web-phone-390x844-board.png')

    # Muted: round 2's demonstration keeps its pace, and nothing reaches the destination.
    chromium.touch(*chromium.centre('#sound'), hold=TAP)
    assert chromium.js('document.getElementById("sound").getAttribute("aria-pressed")') == 'false'
    chromium.sound()
    demo = p.watch_demonstration(None, score=1, since=t)
    seq, per, _ = demo.decode(4)
    assert abs(per - 0.975) < 0.05, 'muted, each colour lit %.0f ms' % (per * 1000)
    muted = chromium.sound().samples
    assert len(muted) > 2 * chromium.js('window.__webtest.rate'), 'no sound blocks recorded while muted'
    assert np.abs(muted).max() == 0, 'muted, the page still played up to %d' % np.abs(muted).max()

    # Landscape in the middle of the game: the board refits beside the controls.
    chromium.phone(844, 390)
    H.wait_until(lambda: chromium.js('document.getElementById("app").className') == 'side', 3, 0.05)
    t = tap_round(chromium, board, seq, 'round 2, in landscape')
    chromium.screenshot('web-phone-844x390-board.png')

    # Unmuted again, round 3 is heard.
    chromium.touch(*chromium.centre('#sound'), hold=TAP)
    chromium.sound()
    p.watch_demonstration(None, score=2, since=t)
    assert np.abs(chromium.sound().samples).max() > 1000, 'unmuted, the page played nothing'

    # R: back to the instructions; Esc: the game ends, as the keys do.
    restart = chromium.touch(*chromium.centre('#restart'), hold=TAP)
    t, _ = chromium.wait_frame(lambda f: H.image_match(f, board.instructions) > 0.98, 5, since=restart)
    assert t is not None, 'the R control did not bring back the instruction screen'
    assert not has_ended(chromium, 0)
    chromium.touch(*chromium.centre('#end'), hold=TAP)
    assert has_ended(chromium), 'the Esc control did not end the game: %r' % chromium.text()


def test_keyboard_reaches_the_controls(chromium, server, board):
    """Tab moves from the canvas through the controls; Space on Start starts the game."""
    chromium.phone(1000, 800, 1, mobile=False)
    chromium.open(server.url())
    p = H.PagePlayer(chromium, board)
    p.wait_instructions()
    chromium.js('(document.getElementById("canvas").focus(), 0)')
    order = []
    for _ in range(6):
        chromium.key('\ue004')      # Tab
        order.append(chromium.js('document.activeElement.id'))
    assert order[:5] == ['start', 'restart', 'end', 'sound', 'fullscreen'], 'Tab went %s' % order
    outline = chromium.js('(function(){document.getElementById("start").focus();'
                          'return getComputedStyle(document.activeElement).outlineStyle;})()')
    assert outline != 'none', 'the focused control shows no focus ring'
    # Shift+Tab from Start back to the game, which shows its ring too.
    chromium.link.perform([{'type': 'key', 'id': 'keyboard', 'actions': [
        {'type': 'keyDown', 'value': '\ue008'}, {'type': 'keyDown', 'value': '\ue004'},
        {'type': 'keyUp', 'value': '\ue004'}, {'type': 'keyUp', 'value': '\ue008'}]}])
    ring = chromium.js('[document.activeElement.id, getComputedStyle(document.activeElement).outlineStyle]')
    assert ring[0] == 'canvas' and ring[1] != 'none', 'Shift+Tab back to the game: %s' % ring
    chromium.js('(document.getElementById("start").focus(), 0)')
    t = chromium.now()
    chromium.key('space')
    demo = p.watch_demonstration(None, since=t)
    demo.decode(3)
    # Started from its control, the game has the keyboard again: the keys 1 to 4 reach it.
    assert chromium.js('document.activeElement.id') == 'canvas', \
        'after Space on Start the focus is on %r' % chromium.js('document.activeElement.id')


@pytest.fixture
def framed(game_dir):
    """A host page that shows the game in a 640x480 frame, as a game site embeds it."""
    with open(os.path.join(game_dir, 'frame.html'), 'w') as f:
        f.write('<!DOCTYPE html><html><body style="margin:0;background:#444">'
                '<iframe src="index.html" width="640" height="480" style="border:0;display:block"></iframe>'
                '</body></html>')
    return 'frame.html'


def test_a_640x480_frame_shows_the_game_at_its_size(chromium, server, board, framed):
    chromium.phone(900, 700, 1, mobile=False)
    chromium.open(server.url(framed))
    frame = 'document.querySelector("iframe").contentWindow'
    H.wait_until(lambda: chromium.js('!!(%s.Module && %s.Module.allegroKey)' % (frame, frame)), 10, 0.1)
    box = chromium.js('(function(){const r = %s.document.getElementById("canvas").getBoundingClientRect();'
                      'return [r.left, r.top, r.width, r.height];})()' % frame)
    assert box == [0, 0, 640, 480], 'in a 640x480 frame the canvas is shown at %s' % box
    assert chromium.js('%s.document.documentElement.scrollWidth' % frame) <= 640
    chromium.js('(%s.document.getElementById("canvas").focus(), 0)' % frame)
    t = chromium.now()
    chromium.key('Return')
    text, x, y = H.score_text(0)

    def scored():
        try:
            return H.text_at(W.decode_png(chromium.js('%s.__webtest.grab()' % frame)[1]), text, x, y)
        except AssertionError:
            return False
    assert H.wait_until(scored, 10, 0.1), 'no score on the framed canvas'
    game = W.decode_png(chromium.js('%s.__webtest.grab()' % frame)[1])
    chromium.screenshot('web-frame-640x480.png')
    from PIL import Image
    import io
    shot = np.asarray(Image.open(io.BytesIO(chromium.link.screenshot())).convert('RGB'))
    # The board as shown is the game's own pixels; its 8 px score stands under
    # the page's 16 px copy, read once (the words' own tests look at that).
    bx, by, bw, bh = H.BOARD_BOX
    seen = shot[by:by + bh, bx:bx + bw]
    assert (seen == game[by:by + bh, bx:bx + bw]).all(), \
        'the board as shown differs from the game\'s own pixels in %d places' % (
            (seen != game[by:by + bh, bx:bx + bw]).any(axis=2).sum())
    words = chromium.js('%s.document.getElementById("words").innerText' % frame)
    assert text in words, 'the framed page does not show "%s" (its words: %r)' % (text, words)
    assert t is not None


def test_firefox_touch_starts_and_lights(server, board):
    with W.firefox() as page:
        page.open(server.url())
        p = H.PagePlayer(page, board)
        p.wait_instructions()
        # Firefox's 800x554 viewport has the controls folded under the game, still in view.
        view = page.js('[document.documentElement.clientWidth, document.documentElement.clientHeight]')
        assert inside(page.box('#start'), *view), 'Start lies outside Firefox\'s viewport %s' % view
        enter = page.press_at(*page.centre('#start'), hold=TAP, kind='touch')
        demo = p.watch_demonstration(None, since=enter)
        seq, _, _ = demo.decode(3)
        f = p.enter_colour(seq[0], kind='touch', hold=TAP, last=True).frame
        H.screenshot('web-firefox-touch.png', f)
        assert 'touch' in [e[3] for e in page.events() if e[0] == 'pointerdown'], 'Firefox sent no touch pointer'


def test_full_screen_holds_the_page_and_says_what_esc_does(chromium, server, board):
    chromium.phone(844, 390)
    chromium.open(server.url())
    H.PagePlayer(chromium, board).wait_instructions()
    chromium.touch(*chromium.centre('#fullscreen'), hold=TAP)
    assert H.wait_until(lambda: chromium.js('document.fullscreenElement && document.fullscreenElement.id'), 5, 0.05) \
        == 'app', 'the full-screen control did not put the page in full screen'
    note = H.wait_until(lambda: chromium.js('document.getElementById("fsnote").textContent'), 3, 0.05)
    assert note and 'Esc' in note, 'in full screen the page does not say what Esc does: %r' % note
    vw, vh = viewport(chromium)[:2]
    assert inside(chromium.box('#canvas'), vw, vh) and inside(chromium.box('#start'), vw, vh)
    chromium.screenshot('web-phone-fullscreen.png')
    chromium.touch(*chromium.centre('#fullscreen'), hold=TAP)
    assert H.wait_until(lambda: not chromium.js('!!document.fullscreenElement'), 5, 0.05), 'full screen did not end'
    H.measured('phone', 'full screen: %s' % note)
