"""The web build installed and offline, in headless Chromium: Chromium finds
the page installable and its manifest's icons load at their sizes; after a
first load its service worker plays the game with the server gone; a rebuilt
copy with one file changed is picked up once online again and the old cache
goes; the page as an installed app (display mode standalone); and the
loading note, which stays until the first picture and says what failed, and
the message that names a script of the page left out of an upload."""
import json
import os
import shutil
import subprocess

import pytest
from PIL import Image

import harness as H
from harness import web as W

MAKE_SW = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'packaging', 'web', 'make-sw')
MARK = '<p id="rebuilt">A new build.</p>'


def make_sw(folder):
    """Writes the folder's sw.js as the build does; returns its cache's build name."""
    subprocess.run([MAKE_SW, folder], check=True)
    with open(os.path.join(folder, 'sw.js')) as f:
        return f.read().split("var BUILD = '", 1)[1].split("'", 1)[0]


def settle(page, expr, timeout=20):
    """The value of a promise expr in the page, waited for."""
    page.js('(window.__settled = undefined, Promise.resolve(%s).then(function (v) { window.__settled = '
            'JSON.stringify(v === undefined ? null : v); }, function (e) { window.__settled = '
            'JSON.stringify({error: String(e)}); }), 0)' % expr)
    got = H.wait_until(lambda: page.js('window.__settled'), timeout, 0.05)
    assert got, 'the page did not settle %s in %d s' % (expr, timeout)
    return json.loads(got)


@pytest.fixture
def own_site(game_dir, tmp_path):
    """A copy of the served build whose service worker also keeps the test hooks."""
    folder = str(tmp_path / 'site')
    shutil.copytree(game_dir, folder)
    make_sw(folder)
    return folder


def test_installable_with_its_icons(chromium, server, board, game_dir):
    chromium.open(server.url())
    H.PagePlayer(chromium, board).wait_instructions()
    assert chromium.js('document.getElementById("loading").hidden'), 'the loading note outlived the first picture'
    errors = chromium.cdp('Page.getInstallabilityErrors')['installabilityErrors']
    assert errors == [], 'Chromium finds the page not installable: %s' % errors
    manifest = json.loads(chromium.cdp('Page.getAppManifest')['data'])
    for field in ('name', 'short_name', 'id', 'start_url', 'scope', 'theme_color', 'background_color'):
        assert manifest.get(field), 'the manifest has no %s' % field
    assert manifest['display'] == 'standalone'
    purposes = set()
    for icon in manifest['icons']:
        size = settle(chromium, 'new Promise(function (ok, no) { const i = new Image(); '
                      'i.onload = function () { ok([i.naturalWidth, i.naturalHeight]); }; '
                      'i.onerror = function () { no("did not load"); }; i.src = %s; })' % json.dumps(icon['src']))
        assert size == [int(n) for n in icon['sizes'].split('x')], '%s: %s' % (icon['src'], size)
        purposes.add((icon['sizes'], icon.get('purpose', 'any')))
    assert {('192x192', 'any'), ('512x512', 'any'), ('512x512', 'maskable')} <= purposes, purposes
    # Apple's home screen icon: 180 px square, opaque.
    href = chromium.js('document.querySelector("link[rel=apple-touch-icon]").getAttribute("href")')
    apple = Image.open(os.path.join(game_dir, href))
    assert apple.size == (180, 180) and apple.convert('RGBA').getextrema()[3][0] == 255, \
        'the Apple touch icon is %s, %s' % (apple.size, apple.mode)


def test_offline_then_a_new_build(chromium, board, own_site):
    server = W.Server(own_site)
    port = server.port
    try:
        chromium.phone(390, 844)
        chromium.open(server.url())
        p = H.PagePlayer(chromium, board)
        p.wait_instructions()
        settle(chromium, 'navigator.serviceWorker.ready.then(function (r) { return r.active.state; })')
        H.wait_until(lambda: chromium.js('!!navigator.serviceWorker.controller'), 10, 0.1)
        first = settle(chromium, 'caches.keys()')
        assert len(first) == 1, 'caches after the first load: %s' % first
    finally:
        server.close()

    # The server is gone: the game comes from the cache.
    chromium.open('http://127.0.0.1:%d/' % port)
    p.wait_instructions()
    t = chromium.now()
    chromium.touch(*chromium.centre('#start'), hold=0.05)
    demo = p.watch_demonstration(None, since=t)
    H.decode(demo.samples, 3)
    chromium.screenshot('web-offline-demonstration.png')

    assert chromium.js('!!document.querySelector(".install").offsetParent'), 'the page does not say how to install it'

    # A new build on the same address: one file changed gives a new cache,
    # which replaces the old one; the next load shows the new file.
    with open(os.path.join(own_site, 'index.html'), encoding='utf-8') as f:
        page = f.read()
    with open(os.path.join(own_site, 'index.html'), 'w', encoding='utf-8') as f:
        f.write(page.replace('<main id="app">', '<main id="app">' + MARK, 1))
    build = make_sw(own_site)
    server = W.Server(own_site, port=port)
    try:
        chromium.open(server.url())
        H.wait_until(lambda: settle(chromium, 'caches.keys()') == [first[0].rsplit(' ', 1)[0] + ' ' + build],
                     20, 0.2)
        caches = settle(chromium, 'caches.keys()')
        assert caches == [first[0].rsplit(' ', 1)[0] + ' ' + build], 'caches after the new build: %s' % caches
        chromium.open(server.url())
        assert chromium.js('!!document.getElementById("rebuilt")'), 'the reload still shows the old build'
        p.wait_instructions()
    finally:
        server.close()


def test_as_an_installed_app(server, board):
    """Chromium's app window (--app) shows the page in display mode standalone, as installed."""
    with W.chromium(args=['--app=' + server.url()]) as app:
        app.phone(390, 844)
        app.open(server.url())
        H.PagePlayer(app, board).wait_instructions()
        assert app.js('matchMedia("(display-mode: standalone)").matches'), 'the app window is not standalone'
        assert not app.js('document.querySelector(".install").offsetParent'), \
            'installed, the page still says how to install it'
        app.screenshot('web-phone-standalone.png')


@pytest.mark.parametrize('missing, said', [
    ('fourtones.js', 'could not load fourtones.js'),
    ('fourtones.wasm', 'could not load fourtones.wasm'),
])
def test_loading_says_what_failed(chromium, game_dir, tmp_path, missing, said):
    folder = str(tmp_path / 'site')
    shutil.copytree(game_dir, folder)
    os.remove(os.path.join(folder, missing))
    server = W.Server(folder)
    try:
        chromium.open(server.url())
        note = H.wait_until(lambda: chromium.js('document.getElementById("loading").className === "failed" && '
                                                '!document.getElementById("loading").hidden && '
                                                'document.getElementById("loading").innerText'), 10, 0.1)
        assert note and said in note, 'without %s the loading note says %r' % (missing, chromium.text())
        chromium.screenshot('web-loading-without-%s.png' % missing.replace('.', '-'))
    finally:
        server.close()


def test_a_missing_page_script_is_named(chromium, game_dir, tmp_path, board):
    """One of the page's own scripts left out of an upload (here the one that
    fits the page and shows it) is named in the message area, which shows,
    and the game still comes up without that part."""
    folder = str(tmp_path / 'site')
    shutil.copytree(game_dir, folder)
    os.remove(os.path.join(folder, 'page', 'fit.js'))
    server = W.Server(folder)
    try:
        chromium.open(server.url())
        H.PagePlayer(chromium, board).wait_instructions()
        # innerText leaves out what is not shown.
        said = H.wait_until(lambda: chromium.js('document.getElementById("messages").innerText'), 10, 0.1)
        assert said and 'could not load page/fit.js' in said, 'without page/fit.js the page says %r' % said
    finally:
        server.close()
