"""The web benchmark's row for the game's text on a phone: the smallest CSS height
of the game's words as the page shows them (packaging/web/page/words.js), at the turn
prompt, on phones 320, 390 and 412 px wide, beside the height the canvas's own
8-pixel font is scaled to there."""
import harness as H

PHONES = ((320, 568, 2), (390, 844, 3), (412, 915, 2.625))
TARGET_PX = 16


def measure(page, server, board, path='game-hooked/index.html'):
    """{width: [the page's smallest text px, the canvas font's px]} at each phone's width."""
    out = {}
    try:
        for width, height, ratio in PHONES:
            page.phone(width, height, ratio)
            p = H.PagePlayer(page, board).open(server.url(path))
            p.start()
            p.watch_demonstration(None)
            canvas = page.box('#canvas')
            sizes = [px for _, _, px in page.words()]
            out[width] = [min(sizes) if sizes else None, 8 * canvas[2] / H.WIDTH]
    finally:
        page.cdp('Emulation.clearDeviceMetricsOverride')
        page.cdp('Emulation.setTouchEmulationEnabled', {'enabled': False})
    return out


def rows(sizes, yes):
    """The report's row: the smallest size at each width, and whether each is 16 px or more."""
    widths = sorted(sizes, key=int)
    seen = [sizes[w][0] for w in widths]
    return [("The game's text as the page shows it at %s px wide, smallest (CSS px)" % ' / '.join(map(str, widths)),
             ' / '.join('n/a' if v is None else '%.0f' % v for v in seen), '',
             "the canvas's own font %s" % ' / '.join('%.1f' % sizes[w][1] for w in widths),
             '>= %d' % TARGET_PX, yes(all(v is not None and v >= TARGET_PX for v in seen)))]
