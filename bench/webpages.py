"""The web benchmark's pages as served: the game and the bare page, each plain
and with the test hooks, their first picture (on a fast or a slow phone
network), and the bytes they fetch."""
import gzip
import os
import shutil
import urllib.parse

import harness as H
from harness import web as W
from report import BenchError

HERE = os.path.dirname(os.path.abspath(__file__))
# Lighthouse's mobile preset: a slow 4G phone network. Chromium's emulation
# takes bytes a second and adds the round trip to every request.
SLOW_NETWORK = {'offline': False, 'latency': 150, 'downloadThroughput': 1.6e6 / 8, 'uploadThroughput': 750e3 / 8}
FAST_NETWORK = {'offline': False, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1}


def lay_out(zip_path, out):
    """Serves four folders from out/site: the game and the bare page, each plain and with the hooks."""
    site = os.path.join(out, 'site')
    shutil.rmtree(site, ignore_errors=True)
    os.makedirs(site)
    for name in ('game', 'game-hooked'):
        shutil.move(W.unpack(os.path.join(out, 'unpack-' + name), zip_path), os.path.join(site, name))
        shutil.rmtree(os.path.join(out, 'unpack-' + name))
    for name in ('bare', 'bare-hooked'):
        os.makedirs(os.path.join(site, name))
        shutil.copy(os.path.join(HERE, 'bare.html'), os.path.join(site, name, 'index.html'))
    W.add_hooks(os.path.join(site, 'game-hooked'))
    W.add_hooks(os.path.join(site, 'bare-hooked'))
    return site


def canvas_png(page):
    """The canvas now, read by the page itself (for the pages without hooks)."""
    return W.decode_png(page.js('document.querySelector("canvas").toDataURL("image/png")'))


def wait_plain_instructions(page, board, timeout=20):
    """Waits until a page without hooks shows the instruction image."""
    ok = H.wait_until(lambda: H.image_match(canvas_png(page), board.instructions) > 0.98, timeout, 0.05)
    if not ok:
        raise BenchError('the instruction image did not show (page: %r)' % page.text())


def first_picture(page, server, board, path, game):
    """ms from navigation to the first picture: the instruction image, or the bare page's first frame."""
    page.open(server.url(path))
    if game:
        t, _ = page.wait_frame(lambda f: H.image_match(f, board.instructions) > 0.98, 20)
    else:
        t = H.wait_until(lambda: page.js('window.__webtest.firstDrawn'), 20, 0.02)
        t = t / 1000.0 if t else None
    if t is None:
        raise BenchError('no first picture on %s' % path)
    return 1000 * t


def network(page, conditions, cached):
    page.cdp('Network.emulateNetworkConditions', conditions)
    page.cdp('Network.setCacheDisabled', {'cacheDisabled': not cached})
    page.cdp('Network.setBypassServiceWorker', {'bypass': not cached})


def slow_first_picture(page, host, board):
    """ms from navigation to the instruction image on a slow phone network, nothing cached
    (neither by the browser nor by the page's service worker)."""
    page.cdp('Network.enable')
    network(page, SLOW_NETWORK, cached=False)
    try:
        return first_picture(page, host, board, 'game-hooked/index.html', True)
    finally:
        network(page, FAST_NETWORK, cached=True)


def gzip9(path):
    with open(path, 'rb') as f:
        return len(gzip.compress(f.read(), 9))


def fetched(page, site, served):
    """What the page fetched: [(path, bytes on the wire, body bytes, gzip -9 bytes)]."""
    entries = page.js('performance.getEntriesByType("navigation").concat(performance.getEntriesByType("resource"))'
                      '.map(e => [e.name, e.transferSize, e.encodedBodySize])')
    out = []
    for url, wire, body in entries:
        path = urllib.parse.unquote(urllib.parse.urlparse(url).path).lstrip('/')
        local = os.path.join(site, path)
        if os.path.isdir(local):
            local = os.path.join(local, 'index.html')
        if not os.path.isfile(local):
            continue        # asked for but not there (a browser's own favicon.ico): nothing came
        out.append((os.path.relpath(local, served), wire, body, gzip9(local)))
    return out


def zip_totals(folder):
    """Every file of the unpacked zip: (count, bytes, gzip -9 bytes)."""
    n = raw = gz = 0
    for top, _, files in os.walk(folder):
        for name in files:
            p = os.path.join(top, name)
            n, raw, gz = n + 1, raw + os.path.getsize(p), gz + gzip9(p)
    return n, raw, gz
