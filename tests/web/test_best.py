"""The best score the page keeps, in headless Chromium on a phone's screen: a
round cleared shows "Best: 1" beside the game's score, on its line, in view;
the end note says it; it is still 1 after Play again (a new game in the same
page), after a reload and after an offline start (the server gone, the
service worker serving the game), and
another copy of the game on the same site keeps its own; where the browser
refuses the page its storage, the game plays on with no best shown and no
word about it."""
import os
import shutil

import pytest

import harness as H
from harness import web as W
from test_install import make_sw, settle

TAP = 0.01
CORRECT = H.CORRECT[0]
# Chromium's own setting for a player who blocks cookies and site data.
NO_SITE_DATA = {'profile.default_content_setting_values.cookies': 2}


def viewport(page):
    return page.js('[document.documentElement.clientWidth, document.documentElement.clientHeight]')


def best_shown(page):
    """The best as shown ("Best: N") and its box, or (None, None) when none is."""
    got = page.js('(function () { const b = document.getElementById("best"); if (b.hidden) return null;'
                  ' const r = b.getBoundingClientRect(); return [b.textContent, r.left, r.top, r.width, r.height]; })()')
    return (got[0], tuple(got[1:])) if got else (None, None)


def check_best(page, score, best, step):
    """The game's score is score and "Best: best" stands beside it: on its line, right of
    it, in view and two pixels or more off the screen's edge."""
    wanted = H.score_text(score)[0]
    assert H.wait_until(lambda: wanted in [t for t, _, _ in page.words()] and
                        best_shown(page)[0] == 'Best: %d' % best, 5, 0.05), \
        '%s: the page shows %s with its words %s' % (step, best_shown(page)[0], [t for t, _, _ in page.words()])
    line = [b for t, b, _ in page.words() if t == wanted][0]
    _, box = best_shown(page)
    width, height = viewport(page)
    middle = box[1] + box[3] / 2
    assert line[1] <= middle <= line[1] + line[3] and line[0] + line[2] <= box[0] <= line[0] + line[2] + 40, \
        '%s: the best at %s is not beside the score at %s' % (step, box, line)
    assert box[0] >= 2 and box[1] >= 2 and box[0] + box[2] <= width - 2 and box[1] + box[3] <= height - 2, \
        '%s: the best at %s is out of the %dx%d view or touches its edge' % (step, box, width, height)


def start(p, page):
    p.wait_instructions()
    return p.watch_demonstration(None, since=page.touch(*page.centre('#start'), hold=TAP))


@pytest.fixture
def site(game_dir, tmp_path):
    """Two copies of the served build on one site, each its own folder with its own service worker."""
    top = str(tmp_path / 'site')
    for name in ('one', 'two'):
        shutil.copytree(game_dir, os.path.join(top, name))
        make_sw(os.path.join(top, name))
    return top


def test_the_best_survives_a_reload_and_an_offline_start(chromium, board, site):
    server = W.Server(site)
    port = server.port
    try:
        chromium.phone(390, 844)
        p = H.PagePlayer(chromium, board).open(server.url('one/'))
        p.wait_instructions()
        settle(chromium, 'navigator.serviceWorker.ready.then(function (r) { return r.active.state; })')
        demo = start(p, chromium)
        assert best_shown(chromium)[0] == 'Best: 0', 'a first game shows %s' % (best_shown(chromium)[0],)
        for i, c in enumerate(demo.decode(3)[0]):
            p.enter_colour(c, kind='finger', hold=TAP, last=i == 2)
        check_best(chromium, 1, 1, 'round 1 cleared')
        chromium.screenshot('web-best-390x844.png')
        # A loss ends the game: the end note says the best.
        demo = p.watch_demonstration(4, score=1)
        for i, c in enumerate(demo.colours):
            p.enter_colour(c if i else 1 + c % 4, kind='finger', hold=TAP, last=i == 3)
        assert H.wait_until(p.ended, 10, 0.1), 'the page did not say the game ended'
        note = chromium.js('document.getElementById("ended").innerText')
        assert 'Best score in this browser: 1' in note, 'the end note reads %r' % note
        chromium.screenshot('web-best-end.png')

        # Play again starts a new game in this same page.
        chromium.js('(window.__samePage = true)')
        p.since = chromium.now()
        chromium.touch(*chromium.centre('#again'), hold=TAP)
        start(p, chromium)
        check_best(chromium, 0, 1, 'after Play again')
        assert chromium.js('window.__samePage === true'), 'Play again loaded the page again'
        p.open(server.url('one/'))
        start(p, chromium)
        check_best(chromium, 0, 1, 'after a reload')

        # Another copy of the game on the site has a best of its own.
        p.open(server.url('two/'))
        start(p, chromium)
        check_best(chromium, 0, 0, 'another copy on the same site')
        H.wait_until(lambda: chromium.js('!!navigator.serviceWorker.controller'), 10, 0.1)
    finally:
        server.close()

    # The server gone, the first copy starts from its service worker's cache.
    p.open('http://127.0.0.1:%d/one/' % port)
    start(p, chromium)
    check_best(chromium, 0, 1, 'offline')


def test_storage_refused_the_game_plays_on(board, server):
    with W.chromium(prefs=NO_SITE_DATA) as page:
        page.phone(390, 844)
        p = H.PagePlayer(page, board).open(server.url())
        refused = page.js('(function () { try { return localStorage ? "open" : "none"; }'
                          ' catch (e) { return e.name; } })()')
        assert refused == 'SecurityError', 'Chromium did not refuse the page its storage: %s' % refused
        demo = start(p, page)
        assert best_shown(page)[0] is None, 'with storage refused, a first game shows %s' % (best_shown(page)[0],)
        for i, c in enumerate(demo.decode(3)[0]):
            p.enter_colour(c, kind='finger', hold=TAP, last=i == 2)
        t, _ = p.wait_status(CORRECT, 5)
        assert t is not None, 'with storage refused, a right round was not cleared'
        assert page.wait_words([H.score_text(1)[0]], 5) == [H.score_text(1)[0]], 'no score 1 in the page\'s words'
        assert best_shown(page)[0] is None, 'with storage refused, the page shows %s' % (best_shown(page)[0],)
        # Quit in the player's turn, the keys read again.
        p.watch_demonstration(None, score=1)
        page.touch(*page.centre('#end'), hold=TAP)
        assert H.wait_until(p.ended, 10, 0.1), 'the page did not say the game ended'
        note = page.js('document.getElementById("ended").innerText')
        assert 'Best' not in note, 'with storage refused, the end note reads %r' % note
        said = page.js('document.getElementById("messages").textContent')
        assert said == '', 'with storage refused, the page says %r' % said
