"""The game's words as the web page shows them over the canvas (packaging/web/page/words.js),
read from the page as a player and a screen reader meet them: each line's text, where
it stands and how large; and what the live region announced, in order."""
import time

# Every line of the game's words now: [text, left, top, width, height, font size in CSS px].
_LINES = '''(function () {
    return Array.prototype.map.call(document.querySelectorAll('#words p'), function (p) {
        const r = p.getBoundingClientRect();
        return [p.textContent, r.left, r.top, r.width, r.height, parseFloat(getComputedStyle(p).fontSize)];
    });
})()'''

# Notes each text the live region gains, as a reader hears it: a line added, or a
# line's text replaced (the score growing in place).
_LISTEN = '''(function () {
    const heard = window.__heard = [];
    new MutationObserver(function (changes) {
        changes.forEach(function (c) {
            c.addedNodes.forEach(function (n) {
                if (n.nodeName === 'P') heard.push(n.textContent);
                else if (n.nodeType === 3 && n.parentNode && n.parentNode.nodeName === 'P') heard.push(n.textContent);
            });
        });
    }).observe(document.getElementById('words'), {childList: true, subtree: true, characterData: true});
    return true;
})()'''


def lines(page):
    """The lines of the game's words now: [(text, (left, top, width, height), font px)]."""
    return [(t, (x, y, w, h), px) for t, x, y, w, h, px in page.js(_LINES)]


def texts(page):
    return [t for t, _, _ in lines(page)]


def wait_texts(page, wanted, timeout):
    """Waits until the page's words are exactly wanted (a list, top to bottom); returns them."""
    deadline = time.monotonic() + timeout
    while True:
        now = texts(page)
        if now == list(wanted) or time.monotonic() > deadline:
            return now
        time.sleep(0.02)


def listen(page):
    """From now on, note what the live region gains (read with heard)."""
    page.js(_LISTEN)


def heard(page):
    return page.js('window.__heard || []')


def smallest_px(page):
    """The smallest line of the game's words, in CSS px (its font size), or None."""
    sizes = [px for _, _, px in lines(page)]
    return min(sizes) if sizes else None
