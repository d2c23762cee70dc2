"""The web build installed and offline, in headless Chromium: the zip as the
build makes it holds index.html at its top, where a game site or a static
host looks for it; Chromium finds the page installable and its manifest's
icons load at their sizes, and served from a sub-folder it installs there
and its installed start opens the game there; after a first load its service
worker plays the game with the server gone; a rebuilt copy with one file
changed is picked up once online again and the old cache goes, and so is a
rebuild that changes a picture and a tone without changing their sizes; the
page as an installed app (display mode standalone); and the loading note,
which stays until the first picture and says what failed, and the message
that names a script of the page left out of an upload."""
import contextlib
import hashlib
import json
import os
import shutil
import subprocess
import urllib.parse
import zipfile

import pytest
from PIL import Image

import harness as H
from harness import web as W

MAKE_SW = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'packaging', 'web', 'make-sw')
MARK = '<p id="rebuilt">A new build.</p>'
SAME_SIZE = ('images/red.pcx', 'sounds/one.wav')     # a byte changed at each one's end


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
    # Unsettled it is undefined, which JSON cannot carry back: polled as null.
    got = H.wait_until(lambda: page.js('window.__settled || null'), timeout, 0.05)
    assert got, 'the page did not settle %s in %d s' % (expr, timeout)
    return json.loads(got)


def app_manifest(page, timeout=20):
    """Chromium's (url, manifest) of the page, waited for: under load it answers
    with no manifest until it has fetched and parsed it."""
    got = H.wait_until(lambda: (lambda r: r if r.get('data') else None)(page.cdp('Page.getAppManifest')),
                       timeout, 0.1)
    assert got, 'Chromium gave no manifest for the page in %d s' % timeout
    return got['url'], json.loads(got['data'])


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
    _, manifest = app_manifest(chromium)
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


def test_the_zip_holds_index_html_at_its_top():
    with zipfile.ZipFile(H.paths().web_zip) as z:
        names = [n for n in z.namelist() if not n.endswith('/')]
    assert 'index.html' in names, 'the zip\'s index.html is not at its top: %s' % [
        n for n in names if n.endswith('index.html')]


def test_from_a_sub_folder_it_installs_and_starts_there(chromium, board, game_dir, tmp_path):
    """Served as a folder of a larger site, the page is installable, and the
    installed app's start (the manifest's start_url, within its scope) opens the game there."""
    site = tmp_path / 'site'
    folder = str(site / 'games' / 'fourtones')
    shutil.copytree(game_dir, folder)
    make_sw(folder)
    server = W.Server(str(site))
    try:
        here = server.url('games/fourtones/')
        p = H.PagePlayer(chromium, board).open(here)
        p.wait_instructions()
        settle(chromium, 'navigator.serviceWorker.ready.then(function (r) { return r.scope; })')
        errors = chromium.cdp('Page.getInstallabilityErrors')['installabilityErrors']
        assert errors == [], 'served from %s, Chromium finds the page not installable: %s' % (here, errors)
        url, manifest = app_manifest(chromium)
        start, scope = (urllib.parse.urljoin(url, manifest[k]) for k in ('start_url', 'scope'))
        assert scope == here and start.startswith(scope), \
            'served from %s, the installed app would start at %s within %s' % (here, start, scope)
        p.open(start)
        p.wait_instructions()
    finally:
        server.close()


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
    demo.decode(3)
    chromium.screenshot('web-offline-demonstration.png')

    assert chromium.js('!!document.querySelector(".install").offsetParent'), 'the page does not say how to install it'

    # A new build on the same address: one file changed gives a new cache,
    # which replaces the old one; the next load shows the new file.
    prefix = first[0].rsplit(' ', 1)[0] + ' '
    with open(os.path.join(own_site, 'index.html'), encoding='utf-8') as f:
        page = f.read()
    with open(os.path.join(own_site, 'index.html'), 'w', encoding='utf-8') as f:
        f.write(page.replace('<main id="app">', '<main id="app">' + MARK, 1))
    with next_load(chromium, own_site, port, prefix, 'a page grown by a line'):
        assert chromium.js('!!document.getElementById("rebuilt")'), 'the reload still shows the old build'
        p.wait_instructions()

    # A picture and a tone changed, their sizes kept: the next load has them too.
    for name in SAME_SIZE:
        with open(os.path.join(own_site, name), 'r+b') as f:
            f.seek(-1, os.SEEK_END)
            last = f.read(1)[0]
            f.seek(-1, os.SEEK_END)
            f.write(bytes([last ^ 1]))
    with next_load(chromium, own_site, port, prefix, 'a picture and a tone changed in place'):
        for name in SAME_SIZE:
            with open(os.path.join(own_site, name), 'rb') as f:
                wanted = hashlib.sha256(f.read()).hexdigest()
            got = settle(chromium, 'fetch(%s).then(function (r) { return r.arrayBuffer(); }).then(function (b) {'
                         ' return crypto.subtle.digest("SHA-256", b); }).then(function (d) {'
                         ' return Array.from(new Uint8Array(d), function (x) {'
                         ' return x.toString(16).padStart(2, "0"); }).join(""); })' % json.dumps(name))
            assert got == wanted, 'the next load still has the old %s' % name
        p.wait_instructions()


# Loads of the page a new build is given to show up in, and how long each waits.
LOADS, EACH = 3, 10

# The page's service workers now, by their state.
WORKERS = ('navigator.serviceWorker.getRegistration().then(function (r) { return r ? {installing: !!r.installing,'
           ' waiting: !!r.waiting, active: r.active && r.active.state} : null; })')


@contextlib.contextmanager
def next_load(chromium, folder, port, prefix, change):
    """The folder rebuilt (its sw.js written afresh) and served on port; once a load
    of the page there holds the new build's cache alone, it is loaded again for the
    body. The browser looks for a new service worker a second or so after a load;
    one whose look came to nothing looks again at the next load, as at a player's
    later visit: LOADS loads, each waited on EACH seconds."""
    build = make_sw(folder)
    server = W.Server(folder, port=port)
    try:
        seen = []
        for _ in range(LOADS):
            chromium.open(server.url())
            if H.wait_until(lambda: settle(chromium, 'caches.keys()') == [prefix + build], EACH, 0.2):
                break
            seen.append(settle(chromium, WORKERS))
        caches = settle(chromium, 'caches.keys()')
        assert caches == [prefix + build], 'caches after a new build (%s), %d loads %d s each: %s (the new one %s); ' \
            'the service workers after each load: %s' % (change, LOADS, EACH, caches, prefix + build, seen)
        if seen:
            H.measured('install', 'the new build (%s) came at load %d; before, the service workers were %s' % (
                change, len(seen) + 1, seen))
        chromium.open(server.url())
        yield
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
