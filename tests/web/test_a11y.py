"""The page's accessibility in headless Chromium: axe-core (pinned in
tests/web/node, installed by scripts/web-tools) finds no violation, its best
practices included, on the instruction screen, during play and after a loss;
the Tab key, pressed as a player presses it, leaves the canvas and reaches
every control of the page, each showing where the focus is; after a cleared
round the accessibility tree (CDP Accessibility.getFullAXTree) holds the game's
own words in a polite live region and a named control for each colour."""
import os
import subprocess

import pytest

import harness as H

HERE = os.path.dirname(os.path.abspath(__file__))
TAB = '\ue004'

# Everything a browser may put in the tab order.
FOCUSABLE = ('a[href], area[href], button, input, select, textarea, summary, iframe, '
             '[tabindex], [contenteditable=""], [contenteditable="true"], audio[controls], video[controls]')


@pytest.fixture(scope='module')
def axe_source():
    tools = subprocess.run([os.path.join(HERE, '..', '..', 'scripts', 'web-tools')], check=True,
                           stdout=subprocess.PIPE, text=True).stdout.strip().splitlines()[-1]
    with open(os.path.join(tools, 'node_modules', 'axe-core', 'axe.min.js'), encoding='utf-8') as f:
        return f.read()


def violations(page, axe_source):
    """axe-core's violations on the page as it is now: [(rule, impact, help, [element selectors])]."""
    d = page.link.driver
    d.execute_script(axe_source)
    found = d.execute_async_script(
        'const done = arguments[arguments.length - 1];'
        'axe.run(document, {resultTypes: ["violations"]})'
        '   .then(r => done(r.violations.map(v => [v.id, v.impact, v.help, v.nodes.map(n => n.target.join(" "))])),'
        '         e => done([["axe-error", "", String(e), []]]));')
    return [tuple(v) for v in found]


def assert_clean(page, axe_source, where):
    found = violations(page, axe_source)
    if found:
        page.screenshot('web-a11y-%s.png' % where)
    assert not found, 'axe-core, %s:\n%s' % (where, '\n'.join('  %s (%s): %s at %s' % v for v in found))


def lose(page, server, board):
    """Starts a game and enters round 1 wrong; returns once the page says the game has ended."""
    p = H.PagePlayer(page, board)
    enter = p.open(server.url()).start()
    demo = p.watch_demonstration(None, since=enter)
    seq, _, _ = demo.decode(3)
    wrong = [1 + c % 4 for c in seq]
    for i, c in enumerate(wrong):
        p.enter_colour(c, last=(i == len(wrong) - 1))
    t, _ = page.wait_text(*H.GAMEOVER, 5)
    assert t is not None, 'no loss shown after a wrong repetition'
    assert H.wait_until(lambda: page.js('(function(){const e = document.activeElement;'
                                        'return !!e && e.tagName === "BUTTON";})()'), 10, 0.1), \
        'the page offers no control once the game has ended: %r' % page.text()


def test_no_violation_on_instructions_during_play_and_after_a_loss(chromium, server, board, axe_source):
    chromium.open(server.url())
    p = H.PagePlayer(chromium, board)
    p.wait_instructions()
    assert_clean(chromium, axe_source, 'instruction screen')

    enter = p.open(server.url()).start()
    demo = p.watch_demonstration(None, since=enter)
    assert board.shows_board(demo.prompt_frame)
    assert_clean(chromium, axe_source, 'during play')

    lose(chromium, server, board)
    assert_clean(chromium, axe_source, 'after a loss')


def controls(page):
    """Every control a player can reach on the page now, in document order, each
    marked with a data-a11y number; returns [(number, description)]."""
    return page.js('''(function () {
        const out = [];
        document.querySelectorAll(%r).forEach(function (e, i) {
            e.dataset.a11y = i;
            const s = getComputedStyle(e);
            const shown = e.getClientRects().length > 0 && s.visibility !== 'hidden';
            if (e.tabIndex < 0 || e.disabled || e.inert || !shown) return;
            out.push([i, e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + ' "' +
                     (e.getAttribute('aria-label') || e.textContent).trim().slice(0, 40) + '"']);
        });
        return out;
    })()''' % FOCUSABLE)


def focused(page):
    """The data-a11y number of the focused element (None: the page itself), and
    whether it shows a focus ring (an outline or a box shadow)."""
    return page.js('''(function () {
        const e = document.activeElement;
        if (!e || e === document.body || e.dataset.a11y === undefined) return [null, false];
        const s = getComputedStyle(e);
        const ring = (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0) || s.boxShadow !== 'none';
        return [Number(e.dataset.a11y), ring];
    })()''')


@pytest.mark.parametrize('stage', ['instruction screen', 'after a loss'])
def test_tab_leaves_the_canvas_and_reaches_every_control(chromium, server, board, stage):
    if stage == 'after a loss':
        lose(chromium, server, board)
    else:
        chromium.open(server.url())
        H.PagePlayer(chromium, board).wait_instructions()
        chromium.js('(document.querySelector("canvas").focus(), true)')
    wanted = dict(controls(chromium))
    assert wanted, 'the page has no control'
    start, _ = focused(chromium)
    reached, ringless, order = set(), set(), []
    # Twice round the page and back: each control, the page itself between rounds.
    for _ in range(2 * len(wanted) + 2):
        chromium.key(TAB, hold=0.02)
        at, ring = focused(chromium)
        order.append(wanted.get(at, at))
        if at is not None:
            reached.add(at)
            if not ring:
                ringless.add(at)
    canvas = chromium.js('Number(document.querySelector("canvas").dataset.a11y)')
    if start == canvas:
        assert order[0] != wanted[canvas], 'Tab did not leave the canvas (focus went: %s)' % order
    missed = [wanted[i] for i in wanted if i not in reached]
    assert not missed, 'Tab never reached %s (focus went: %s)' % (missed, order)
    assert not ringless, 'no visible focus ring on %s' % [wanted[i] for i in ringless]


def ax_tree(page):
    """Chromium's accessibility tree: {nodeId: node}, the nodes a reader is shown."""
    page.cdp('Accessibility.enable')
    nodes = page.cdp('Accessibility.getFullAXTree')['nodes']
    return {n['nodeId']: n for n in nodes}


def ax_value(node, field):
    return (node.get(field) or {}).get('value', '')


def ax_texts(tree, node):
    """The names of the text nodes under node, in order, as a reader gets them."""
    out = []
    for child in node.get('childIds', []):
        c = tree.get(child)
        if not c:
            continue
        if not c.get('ignored') and ax_value(c, 'role') == 'StaticText':
            out.append(ax_value(c, 'name'))
        else:
            out += ax_texts(tree, c)
    return out


def live_regions(tree):
    """[(politeness, [texts])] of every live region in the tree."""
    out = []
    for n in tree.values():
        live = [ax_value(p, 'value') for p in n.get('properties', []) if p.get('name') == 'live']
        if live and not n.get('ignored'):
            out.append((live[0], ax_texts(tree, n)))
    return out


def test_a_reader_finds_the_game_s_words_and_the_colour_controls(chromium, server, board, axe_source):
    """After a cleared round the tree holds the live region with the game's own
    text and a named control for each colour; the game says how to play it from
    the keyboard; axe-core finds nothing then, nor with a colour control unfolded."""
    p = H.PagePlayer(chromium, board).open(server.url())
    p.start()
    p.play_round(3)
    t, _ = p.wait_status(H.CORRECT[0], 5)
    assert t is not None, 'no "%s" after a right round' % H.CORRECT[0]
    wanted = ('polite', [H.CORRECT[0], H.score_text(0)[0]])
    assert H.wait_until(lambda: wanted in live_regions(ax_tree(chromium)), 0.8, 0.05), \
        'the tree\'s live regions: %s' % live_regions(ax_tree(chromium))
    tree = ax_tree(chromium)
    buttons = [ax_value(n, 'name') for n in tree.values() if ax_value(n, 'role') == 'button' and not n.get('ignored')]
    for name in ('1 Red', '2 Green', '3 Blue', '4 Yellow'):
        assert name in buttons, 'no "%s" control in the tree: %s' % (name, buttons)
    game = [n for n in tree.values() if ax_value(n, 'name').startswith('Four Tones game')]
    assert game, 'the tree has no game'
    told = ax_value(game[0], 'name') + ' ' + ax_value(game[0], 'description')
    for words in ('Enter starts', '1 to 4', 'R restarts', 'Esc quits'):
        assert words in told, 'the game\'s name and description do not say "%s": %r' % (words, told)
    H.measured('a11y', 'after a cleared round, live regions %s; game: %r; buttons %s'
               % (live_regions(tree), told, buttons))
    assert_clean(chromium, axe_source, 'after a cleared round')
    chromium.js('(document.querySelector("[data-colour]").focus(), 0)')
    assert_clean(chromium, axe_source, 'a colour control unfolded')
