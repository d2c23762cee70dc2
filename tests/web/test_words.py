"""The game's words in the page and its colours from the keyboard: on a phone
(Chromium with mobile emulation, real touches), in Firefox and in WebKitGTK,
the page's text reads what the game draws at each step of a game, word for
word, in view with the canvas, off the screen's edge, clear of the board and
at least 16 CSS px, and on the screen each is seen once: the canvas's own
small copy is covered (read from screenshots); its live region gains each new
text once, in order; a round from the keyboard alone (Tab, Enter, the keys 1 to 4),
a round by the colour controls with Space and a wrong colour by key get the
verdicts taps get; at the end the note stands over the greyed canvas."""
import time

import numpy as np
import pytest

import harness as H
from harness import web as W

TAP = 0.01
PROMPT, CORRECT, WRONG, GAMEOVER, RESTARTING = (H.PROMPT[0], H.CORRECT[0], H.WRONG[0], H.GAMEOVER[0],
                                                H.RESTARTING[0])


def score(n):
    return H.score_text(n)[0]


def viewport(page):
    return page.js('[document.documentElement.clientWidth, document.documentElement.clientHeight]')


def inside(box, width, height):
    left, top, w, h = box
    return left >= 0 and top >= 0 and left + w <= width + 0.01 and top + h <= height + 0.01


# The page's copies of the game's words drawn without their glyphs (their
# backgrounds kept), or as they are: what shows through them is the canvas's.
BARE = '''(function (on) {
    let s = document.getElementById('__bare');
    if (on && !s) {
        s = document.createElement('style');
        s.id = '__bare';
        s.textContent = '#words p, #best { color: transparent !important; }';
        document.head.appendChild(s);
    }
    if (!on && s) s.remove();
    return 0;
})(%s)'''


def cut(rgb, k, box):
    """The part of rgb under a CSS box (left, top, width, height), whole device pixels inside it."""
    left, top, w, h = box
    return rgb[int(np.ceil(top * k)):int((top + h) * k), int(np.ceil(left * k)):int((left + w) * k)]


def views(page, step):
    """The page's words and two screenshots of one screen, the page's letters made
    transparent in the first: (lines, bare, full, device pixels per CSS px). Both
    are taken again should the game change its words between them."""
    for _ in range(3):
        lines = page.words()
        page.js(BARE % 'true')
        try:
            bare, k = page.view()
        finally:
            page.js(BARE % 'false')
        full, _ = page.view()
        if page.words() == lines:
            return lines, bare, full, k
    raise AssertionError('%s: the words kept changing: %s' % (step, page.words()))


def seen_once(page, drawn, step):
    """Each of the game's texts drawn is seen once on the screen: no light pixel of the
    canvas's own copy shows past the page's copies, and every character of each page
    copy is painted where the player sees it (it differs from the same screen bare)."""
    lines, bare, full, k = views(page, step)
    left, top, width, _ = page.box('#canvas')
    scale = width / H.WIDTH
    for text, x, y in drawn:
        bx, by, bw, bh = H.text_box(text, x, y)
        under = cut(bare, k, (left + bx * scale, top + by * scale, bw * scale, bh * scale))
        assert under.size and under.max() < 48, \
            '%s: the canvas\'s own copy of "%s" shows on the screen (up to %d)' % (step, text, under.max())
    for text, (wx, wy, ww, wh), px in lines:
        pad = 0.3 * px
        cell = (ww - 2 * pad) / len(text)
        for i, ch in enumerate(text):
            if ch == ' ':
                continue
            box = (wx + pad + i * cell, wy, cell, wh)
            painted = np.abs(cut(full, k, box) - cut(bare, k, box)).max(axis=2) > 64
            assert painted.sum() >= 2, '%s: "%s" of "%s" does not show on the screen' % (step, ch, text)


def check_words(page, wanted, drawn, step, steady=True):
    """The page's words are exactly wanted while the canvas shows each of drawn
    (the game's texts at their places): in view with the canvas, two pixels or more
    off the screen's edge, clear of the board, 16 px or more, and, on a screen that
    stays until the player acts (steady), each seen once. The screens that pass by
    themselves (a verdict's second, a demonstration) are gone before a slow engine
    has taken the three screenshots that tell it, so the next step would be missed."""
    got = page.wait_words(wanted, 5)
    assert got == wanted, '%s: the page reads %s, the game drew %s' % (step, got, wanted)
    frame = page.grab()
    for text, x, y in drawn:
        assert H.text_at(frame, text, x, y), '%s: the canvas does not show "%s"' % (step, text)
    width, height = viewport(page)
    canvas = page.box('#canvas')
    assert inside(canvas, width, height), '%s: the canvas is out of view' % step
    scale = canvas[2] / H.WIDTH
    bx, by, bw, bh = H.BOARD_BOX
    board = (canvas[0] + bx * scale, canvas[1] + by * scale, bw * scale, bh * scale)
    for text, box, px in page.words():
        left, top, w, h = box
        assert inside((left - 2, top - 2, w + 4, h + 4), width, height), \
            '%s: "%s" at %s is out of the %dx%d view or touches its edge' % (step, text, box, width, height)
        assert px >= 16 and box[3] >= 16, '%s: "%s" is %.1f px (its line %.1f px)' % (step, text, px, box[3])
        assert (left + w <= board[0] or board[0] + board[2] <= left or
                top + h <= board[1] or board[1] + board[3] <= top), \
            '%s: "%s" at %s covers the board at %s' % (step, text, box, board)
    if steady:
        seen_once(page, drawn, step)


def play_steps(p, kind, shots=None):
    """A game's steps on PagePlayer p, the page's words checked at each: the turn
    prompt, a round cleared (by kind of press), the restart message, a round lost."""
    page = p.page

    def shot(name):
        if shots:
            page.screenshot('web-words-%s-%s.png' % (shots, name))

    p.wait_instructions()
    check_words(page, [], [], 'the instruction screen')
    page.listen()
    demo = p.watch_demonstration(3, since=p.key('Return'))
    check_words(page, [PROMPT, score(0)], [H.PROMPT, H.score_text(0)], 'the turn prompt')
    shot('prompt')
    for i, c in enumerate(demo.colours):
        p.enter_colour(c, kind=kind, hold=TAP, last=i == 2)
    check_words(page, [CORRECT, score(0)], [H.CORRECT], 'a round cleared', steady=False)
    shot('cleared')
    check_words(page, [score(1)], [H.score_text(1)], 'the next demonstration', steady=False)
    check_words(page, [PROMPT, score(1)], [H.PROMPT, H.score_text(1)], 'round 2')

    p.key('r')
    check_words(page, [RESTARTING], [H.RESTARTING], 'the restart', steady=False)
    p.wait_instructions()
    check_words(page, [], [], 'the instructions again')

    demo = p.watch_demonstration(3, since=p.key('Return'))
    for i, c in enumerate(demo.colours):
        p.enter_colour(1 + c % 4, kind=kind, hold=TAP, last=i == 2)
    check_words(page, [WRONG, GAMEOVER, score(0)], [H.WRONG, H.GAMEOVER], 'a loss')
    shot('loss')
    # Each new text once, in the game's order: nothing for a text drawn again.
    assert page.heard() == [score(0), PROMPT, CORRECT, score(1), PROMPT, RESTARTING,
                            score(0), PROMPT, WRONG, GAMEOVER], 'the live region gained %s' % page.heard()


@pytest.mark.parametrize('width,height', [(390, 844), (844, 390)])
def test_a_phone_reads_the_game_s_words(chromium, server, board, width, height):
    chromium.phone(width, height)
    play_steps(H.PagePlayer(chromium, board).open(server.url()), 'finger', '%dx%d' % (width, height))


@pytest.mark.parametrize('engine', ['firefox', 'webkit'])
def test_other_engines_read_the_game_s_words(server, board, engine):
    with getattr(W, engine)() as page:
        play_steps(H.PagePlayer(page, board).open(server.url()), 'mouse', engine)


def test_a_game_from_the_keyboard_alone(chromium, server, board):
    p = H.PagePlayer(chromium, board).open(server.url())
    p.wait_instructions()
    chromium.js('(document.activeElement.blur(), 0)')
    chromium.tab_until('e.id === "canvas"')
    demo = p.watch_demonstration(3, since=p.key('Return'))
    for i, c in enumerate(demo.colours):
        p.enter_colour(c, kind='key', hold=0.05, last=i == 2)
    t, _ = p.wait_status(CORRECT, 5)
    assert t is not None, 'the keys 1 to 4 did not clear round 1'

    # Round 2 by the colour controls, each reached with Tab and pressed with Space.
    demo = p.watch_demonstration(4, score=1, since=t)
    for i, c in enumerate(demo.colours):
        chromium.tab_until('e.dataset.colour === "%d"' % c)
        box = chromium.box('[data-colour="%d"]' % c)
        assert box[2] >= 44 and box[3] >= 44 and inside(box, *viewport(chromium)), \
            'the focused %s control is %s' % (H.NAMES[c], box)
        p.enter_colour(c, kind='space', hold=0.05, last=i == 3)
    t, _ = p.wait_status(CORRECT, 5)
    assert t is not None, 'the colour controls did not clear round 2'

    # Round 3 lost by a wrong key.
    chromium.tab_until('e.id === "canvas"')
    demo = p.watch_demonstration(5, score=2, since=t)
    for i, c in enumerate(demo.colours):
        p.enter_colour(c if i else 1 + c % 4, kind='key', hold=0.05, last=i == 4)
    t, _ = p.wait_frame(lambda f: p.status(f) == WRONG and H.text_at(f, *H.GAMEOVER), 5)
    assert t is not None, 'a wrong key did not lose the game'


def test_the_end_stands_in_view_over_a_greyed_canvas(chromium, server, board):
    chromium.phone(320, 568, 2)
    p = H.PagePlayer(chromium, board).open(server.url())
    p.wait_instructions()
    p.watch_demonstration(None, since=chromium.touch(*chromium.centre('#start'), hold=TAP))
    # Quit in the player's turn, the prompt still up.
    chromium.touch(*chromium.centre('#end'), hold=TAP)
    assert H.wait_until(p.ended, 10, 0.1), 'the page did not say the game ended'
    time.sleep(0.3)
    width, height = viewport(chromium)
    note, again, canvas = chromium.box('#ended'), chromium.box('#again'), chromium.box('#canvas')
    assert inside(note, width, height) and inside(again, width, height), \
        'the end note %s or Play again %s is out of the %dx%d view' % (note, again, width, height)
    assert inside(note, canvas[0] + canvas[2], canvas[1] + canvas[3]) and note[0] >= canvas[0], \
        'the end note %s does not stand over the canvas %s' % (note, canvas)
    assert again[3] >= 44, 'Play again is %.0f px tall' % again[3]
    assert 'grayscale' in chromium.js('getComputedStyle(document.getElementById("canvas")).filter'), \
        'the canvas still looks like a live game'
    chromium.screenshot('web-words-320x568-end.png')


def test_a_large_window_leaves_the_words_to_the_canvas(chromium, server, board):
    """Where the canvas is twice its size or more its own text is 16 px or more:
    the player sees the canvas's copy alone, and the page's copies stay laid out
    for readers."""
    chromium.phone(1400, 1100, 1.0, mobile=False)
    try:
        p = H.PagePlayer(chromium, board).open(server.url())
        p.wait_instructions()
        p.watch_demonstration(None, since=p.key('Return'))
        wanted, drawn = [PROMPT, score(0)], [H.PROMPT, H.score_text(0)]
        assert chromium.wait_words(wanted, 5) == wanted, 'the page reads %s' % chromium.words()
        left, top, width, _ = chromium.box('#canvas')
        scale = width / H.WIDTH
        assert scale >= 2, 'the canvas is %.0f px wide in a 1400x1100 window' % width
        lines, bare, full, k = views(chromium, 'a large window')
        for text, box, _ in lines:
            assert box[2] > 0 and box[3] > 0, 'the page\'s "%s" is no longer laid out for readers' % text
            painted = np.abs(cut(full, k, box) - cut(bare, k, box)).max()
            assert painted <= 64, 'the page\'s copy of "%s" shows over the canvas (%d)' % (text, painted)
        # Every lit pixel of the canvas's own copy shows, read at its middle on the screen.
        for text, x, y in drawn:
            ys, xs = np.nonzero(H.text_mask(text))
            rows = ((top + (y + ys + 0.5) * scale) * k).astype(int)
            cols = ((left + (x + xs + 0.5) * scale) * k).astype(int)
            hidden = int((full[rows, cols].max(axis=1) < 160).sum())
            assert hidden == 0, 'the canvas\'s own "%s" is covered: %d of its %d lit pixels do not show' % (
                text, hidden, len(ys))
    finally:
        chromium.cdp('Emulation.clearDeviceMetricsOverride')
