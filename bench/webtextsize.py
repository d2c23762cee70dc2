"""The web benchmark's row for the game's text on a phone: the smallest CSS height
of the game's words as the page shows them (packaging/web/page/words.js), at the turn
prompt, on phones 320, 390 and 412 px wide, beside the height the canvas's own
8-pixel font is scaled to there. A step of webbench.py's PAGE_STEPS and a group of
its ROWS."""
import harness as H
from report import Rows, when, yes

PHONES = ((320, 568, 2), (390, 844, 3), (412, 915, 2.625))
TARGET_PX = 16


def text_sizes(run):
    """{width: [the page's smallest text px, the canvas font's px]} at each phone's width."""
    page, out = run.page, {}
    try:
        for width, height, ratio in PHONES:
            page.phone(width, height, ratio)
            p = H.PagePlayer(page, run.board).open(run.server.url('game-hooked/index.html'))
            p.start()
            p.watch_demonstration(None)
            sizes = [px for _, _, px in page.words()]
            out[width] = [min(sizes) if sizes else None, 8 * page.box('#canvas')[2] / H.WIDTH]
    finally:
        page.cdp('Emulation.clearDeviceMetricsOverride')
        page.cdp('Emulation.setTouchEmulationEnabled', {'enabled': False})
    run.res['text_px'] = out


def summarise(res):
    return {'text_px': res['text_px']} if 'text_px' in res else {}


def rows(s):
    """The smallest size at each width, and whether each is 16 px or more."""
    sizes = s['text_px']
    widths = sorted(sizes, key=int)
    seen = [sizes[w][0] for w in widths]
    return [("The game's text as the page shows it at %s px wide, smallest (CSS px)" % ' / '.join(map(str, widths)),
             ' / '.join('n/a' if v is None else '%.0f' % v for v in seen), '',
             "the canvas's own font %s" % ' / '.join('%.1f' % sizes[w][1] for w in widths),
             '>= %d' % TARGET_PX, yes(all(v is not None and v >= TARGET_PX for v in seen)))]


TEXT_ROWS = Rows(summarise, when('text_px', rows))
