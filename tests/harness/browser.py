"""Browser harness for the web build: serves an unpacked copy of the web zip on
127.0.0.1 and drives real browsers with real input events.

* ``unpack(dest)``, ``add_hooks(folder)``  the zip's files in a folder of the
                     test's own, and the test hooks (hooks.js) put into its
                     page before the game's script
* ``Server``         python3's http.server on a free port of 127.0.0.1
* ``chromium()``, ``webkit()``, ``firefox()``
                     a browser with its driver, each started and ended by the
                     harness (every process of it, by pid); each returns a
                     ``Page``
* ``Page``           one page of one browser: navigation, W3C actions (keys,
                     mouse, touch) at canvas pixels, the canvas's pictures as
                     the hooks noted them (numpy RGB, page time in ms), the
                     page's text, and what the page played (``Sound``)

The canvas is read through the hooks: once an animation frame they copy it
and keep the copy when it differs from the last one, so a test sees every
picture the player saw, stamped with the page's own clock, without racing the
game. Judging pictures (texts by the library font, which buttons are lit) is
the rest of the harness's (this package).
"""
import base64
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import zipfile

import numpy as np
from PIL import Image

import harness as H

HOOKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'hooks.js')
CHROMEDRIVER = shutil.which('chromedriver') or '/usr/bin/chromedriver'
WEBKITDRIVER = shutil.which('WebKitWebDriver') or '/usr/bin/WebKitWebDriver'
MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'
FIREFOX = shutil.which('firefox-esr') or '/usr/bin/firefox-esr'
VIEW = (800, 640)       # the browser window (headless Chromium shows a viewport of 800x497 in it)
ROOT = hasattr(os, 'geteuid') and os.geteuid() == 0


# --------------------------------------------------------------------------
# Processes, each ended by its pid together with everything it started
# --------------------------------------------------------------------------

def descendants(pid):
    """The pids of every living process below pid."""
    kids = {}
    for d in os.listdir('/proc'):
        if not d.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % d) as f:
                ppid = int(f.read().rsplit(')', 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        kids.setdefault(ppid, []).append(int(d))
    out, todo = [], [pid]
    while todo:
        for k in kids.get(todo.pop(), []):
            out.append(k)
            todo.append(k)
    return out


def end_tree(proc, grace=3.0):
    """Ends proc's process group, then by pid any process below it that left the group."""
    if proc is None:
        return
    below = descendants(proc.pid)
    H.kill_group(proc, grace)
    for p in below:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


def start(argv, **kw):
    """Starts argv in a session of its own, ended with the test should the test die first."""
    kw.setdefault('stdin', subprocess.DEVNULL)
    return subprocess.Popen(H.OWNED + argv, start_new_session=True, **kw)


def free_port():
    """A TCP port of 127.0.0.1 that nothing listens on now."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_port(port, timeout, proc=None):
    """Waits until something listens on 127.0.0.1:port; False if not in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            return False
        with socket.socket() as s:
            if s.connect_ex(('127.0.0.1', port)) == 0:
                return True
        time.sleep(0.05)
    return False


# --------------------------------------------------------------------------
# The build, as served
# --------------------------------------------------------------------------

def unpack(dest, zip_path=None):
    """Unpacks the web zip into a folder of dest named after it, as a player unpacks
    a zip that holds its files at its root; returns the folder that holds index.html."""
    zip_path = zip_path or H.paths().web_zip
    dest = os.path.join(dest, os.path.splitext(os.path.basename(zip_path))[0])
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(dest)
    for top, _, files in os.walk(dest):
        if 'index.html' in files:
            return top
    raise AssertionError('the web zip has no index.html')


def add_hooks(folder):
    """Puts hooks.js into folder and loads it first thing in its index.html."""
    shutil.copy(HOOKS, os.path.join(folder, 'webtest-hooks.js'))
    page = os.path.join(folder, 'index.html')
    with open(page, encoding='utf-8') as f:
        html = f.read()
    at = html.lower().find('<script')
    assert at >= 0, 'index.html loads no script'
    html = html[:at] + '<script src="webtest-hooks.js"></script>\n' + html[at:]
    with open(page, 'w', encoding='utf-8') as f:
        f.write(html)
    return folder


class Server:
    """Python's static http.server for folder on a free port of 127.0.0.1."""

    def __init__(self, folder, port=None):
        self.port = port or free_port()
        self.log = tempfile.TemporaryFile()
        self.proc = start(['/usr/bin/python3', '-m', 'http.server', str(self.port), '--bind', '127.0.0.1',
                           '--directory', folder], stdout=self.log, stderr=self.log)
        if not wait_port(self.port, 20, self.proc):
            self.close()
            raise AssertionError('the web server did not start')

    def url(self, path='index.html'):
        return 'http://127.0.0.1:%d/%s' % (self.port, path)

    def close(self):
        end_tree(self.proc)
        self.proc = None


# --------------------------------------------------------------------------
# Browsers
# --------------------------------------------------------------------------

def chromium_args(profile, size=VIEW):
    """Headless Chromium's flags: offline, no first-run work, a profile of its own."""
    args = ['--headless=new', '--disable-gpu', '--window-size=%d,%d' % size, '--user-data-dir=' + profile,
            '--no-first-run', '--disable-background-networking', '--disable-component-update',
            '--disable-sync', '--disable-quic', '--no-default-browser-check']
    if ROOT:
        args.append('--no-sandbox')     # Chromium refuses to start as root without it
    return args


class Browser:
    """The processes of one browser (driver, browser, X server), ended together."""

    def __init__(self):
        self.procs = []
        self.tmp = tempfile.TemporaryDirectory(prefix='fourtones-web-')
        self.quit = None

    def close(self):
        if self.quit:
            try:
                self.quit()
            except Exception:
                pass
            self.quit = None
        for p in reversed(self.procs):
            end_tree(p)
        self.procs = []
        self.tmp.cleanup()


def _remote(browser, port, options, connection=None):
    from selenium import webdriver
    driver = webdriver.Remote(command_executor=connection or 'http://127.0.0.1:%d' % port, options=options)
    browser.quit = driver.quit
    return driver


def chromium_path():
    """The Chromium to drive: the installed paths' one, else the system's."""
    return H.paths().chromium or shutil.which('chromium') or '/usr/bin/chromium'


def chromium(size=VIEW, args=(), headless=True):
    """Headless Chromium (or, headless False, shown on DISPLAY) through chromedriver,
    with args added to its flags; returns a Page."""
    from selenium import webdriver
    b = Browser()
    try:
        port = free_port()
        b.procs.append(start([CHROMEDRIVER, '--port=%d' % port], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL))
        assert wait_port(port, 20, b.procs[-1]), 'chromedriver did not start'
        o = webdriver.ChromeOptions()
        o.binary_location = chromium_path()
        for a in chromium_args(os.path.join(b.tmp.name, 'profile'), size) + list(args):
            if headless or not a.startswith('--headless'):
                o.add_argument(a)
        # chromedriver's own commands too: the DevTools protocol (WebDriverLink.cdp).
        from selenium.webdriver.chromium.remote_connection import ChromiumRemoteConnection
        connection = ChromiumRemoteConnection('http://127.0.0.1:%d' % port, 'goog', 'chrome')
        return Page(b, WebDriverLink(_remote(b, port, o, connection)), 'chromium')
    except BaseException:
        b.close()
        raise


def webkit():
    """WebKitGTK's MiniBrowser through WebKitWebDriver on an Xvfb of its own; returns a Page."""
    from selenium.webdriver.common.options import ArgOptions
    b = Browser()
    try:
        x = H.Xvfb('1024x768x24')
        b.procs.append(x.proc)
        env = dict(os.environ, DISPLAY=x.display, HOME=b.tmp.name,
                   # No accessibility bus on a bare X server.
                   NO_AT_BRIDGE='1', WEBKIT_DISABLE_COMPOSITING_MODE='1')
        env.pop('WAYLAND_DISPLAY', None)
        port = free_port()
        b.procs.append(start([WEBKITDRIVER, '--port=%d' % port], env=env, stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(b.tmp.name, 'driver.log'), 'wb')))
        assert wait_port(port, 20, b.procs[-1]), 'WebKitWebDriver did not start'
        o = ArgOptions()
        o.set_capability('browserName', 'MiniBrowser')
        o.set_capability('webkitgtk:browserOptions', {'binary': MINIBROWSER, 'args': ['--automation']})
        page = Page(b, WebDriverLink(_remote(b, port, o)), 'webkit')
        page.link.driver.set_window_size(*VIEW)
        return page
    except BaseException:
        b.close()
        raise


def firefox():
    """Headless Firefox ESR, driven over WebDriver BiDi; returns a Page."""
    b = Browser()
    try:
        port = free_port()
        profile = os.path.join(b.tmp.name, 'profile')
        os.makedirs(profile)
        with open(os.path.join(profile, 'user.js'), 'w') as f:
            # Offline: no update, telemetry or first-run pages.
            f.write('user_pref("app.update.enabled", false);\n'
                    'user_pref("browser.shell.checkDefaultBrowser", false);\n'
                    'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n'
                    'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);\n'
                    'user_pref("browser.startup.homepage_override.mstone", "ignore");\n')
        log = os.path.join(b.tmp.name, 'firefox.log')
        env = dict(os.environ, HOME=b.tmp.name, MOZ_HEADLESS_WIDTH=str(VIEW[0]), MOZ_HEADLESS_HEIGHT=str(VIEW[1]))
        b.procs.append(start([FIREFOX, '--headless', '--no-remote', '--profile', profile,
                              '--remote-debugging-port', str(port)], env=env,
                             stdout=subprocess.DEVNULL, stderr=open(log, 'wb')))

        def listening():
            with open(log, errors='replace') as f:
                for line in f:
                    if 'WebDriver BiDi listening on ' in line:
                        return line.split('listening on ', 1)[1].strip()
            return None
        ws = H.wait_until(listening, 60, 0.1)
        assert ws, 'Firefox did not open WebDriver BiDi'
        return Page(b, BiDiLink(b, ws), 'firefox')
    except BaseException:
        b.close()
        raise


class WebDriverLink:
    """Classic WebDriver (through selenium): scripts and W3C actions."""

    def __init__(self, driver):
        self.driver = driver

    def navigate(self, url):
        self.driver.get(url)

    def js(self, expr):
        """Evaluates expr in the page; returns its JSON value."""
        return json.loads(self.driver.execute_script('return JSON.stringify(%s);' % expr))

    def screenshot(self):
        """The viewport as PNG bytes."""
        return self.driver.get_screenshot_as_png()

    def perform(self, actions):
        from selenium.webdriver.remote.command import Command
        self.driver.execute(Command.W3C_ACTIONS, {'actions': actions})
        self.driver.execute(Command.W3C_CLEAR_ACTIONS)

    def cdp(self, method, params=None):
        """One DevTools protocol command to the page (Chromium only); returns its result."""
        return self.driver.execute('executeCdpCommand', {'cmd': method, 'params': params or {}})['value']


class BiDiLink:
    """WebDriver BiDi over a WebSocket: the same scripts and W3C actions."""

    def __init__(self, browser, ws_url):
        import websocket
        self.ws = websocket.create_connection(ws_url.rstrip('/') + '/session', suppress_origin=True, timeout=60)
        self.next_id = 0
        browser.quit = self.quit
        self.call('session.new', {'capabilities': {}})
        tree = self.call('browsingContext.getTree', {})
        self.context = tree['contexts'][0]['context']

    def call(self, method, params):
        """Sends one command and returns its result, skipping events."""
        self.next_id += 1
        self.ws.send(json.dumps({'id': self.next_id, 'method': method, 'params': params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get('id') == self.next_id:
                if msg.get('type') == 'error' or 'error' in msg and msg.get('type') != 'success':
                    raise AssertionError('%s: %s %s' % (method, msg.get('error'), msg.get('message')))
                return msg['result']

    def navigate(self, url):
        self.call('browsingContext.navigate', {'context': self.context, 'url': url, 'wait': 'complete'})

    def js(self, expr):
        r = self.call('script.evaluate', {'expression': 'JSON.stringify(%s)' % expr, 'awaitPromise': False,
                                          'target': {'context': self.context}})
        if r.get('type') == 'exception':
            raise AssertionError('script failed: %s' % r['exceptionDetails'].get('text'))
        return json.loads(r['result']['value'])

    def screenshot(self):
        r = self.call('browsingContext.captureScreenshot', {'context': self.context})
        return base64.b64decode(r['data'])

    def perform(self, actions):
        self.call('input.performActions', {'context': self.context, 'actions': actions})
        self.call('input.releaseActions', {'context': self.context})

    def quit(self):
        try:
            self.call('session.end', {})
        finally:
            self.ws.close()


# --------------------------------------------------------------------------
# One page
# --------------------------------------------------------------------------

# W3C key values: \ue006 is the main Enter key (code "Enter"); \ue007 is the
# keypad's (code "NumpadEnter"), which the game does not take.
KEYS = {'Return': '\ue006', 'KP_Enter': '\ue007', 'Escape': '\ue00c', 'r': 'r', 'space': ' '}


def decode_png(url):
    """RGB array of a PNG data URL."""
    raw = base64.b64decode(url.split(',', 1)[1])
    return np.asarray(Image.open(io.BytesIO(raw)).convert('RGB'))


class Page:
    """The game's page in one browser; times are the page's clock, in seconds."""

    def __init__(self, browser, link, name):
        self.browser = browser
        self.link = link
        self.name = name
        self.seen = []          # (time, frame) of every picture the hooks noted, in order

    def close(self):
        self.browser.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def open(self, url):
        """Navigates to url and waits for the page's load."""
        self.seen = []
        self.link.navigate(url)

    def js(self, expr):
        return self.link.js(expr)

    def cdp(self, method, params=None):
        return self.link.cdp(method, params)

    def now(self):
        """The page's clock (performance.now) in seconds."""
        return self.js('performance.now()') / 1000.0

    def text(self):
        """What the page shows as text."""
        return self.js('document.body.innerText')

    def screenshot(self, name):
        """Saves the whole viewport, page and canvas, as name in the screenshots folder."""
        shots = H.paths().screenshots
        if shots:
            os.makedirs(shots, exist_ok=True)
            with open(os.path.join(shots, name), 'wb') as f:
                f.write(self.link.screenshot())

    # -- the canvas ---------------------------------------------------------

    def frames(self):
        """The pictures noted since the last call: [(time, RGB array)], also kept in seen."""
        new = [(t / 1000.0, decode_png(u)) for t, u in self.js('window.__webtest.takeFrames()')]
        self.seen += new
        return new

    def grab(self):
        """The canvas now, as an RGB array."""
        return decode_png(self.js('window.__webtest.grab()')[1])

    def wait_frame(self, pred, timeout, since=None):
        """Waits for a noted picture (after page time since) for which pred is true;
        returns (time, frame), or (None, the last picture)."""
        deadline = time.monotonic() + timeout
        for t, f in self.seen:
            if (since is None or t >= since) and pred(f):
                return t, f
        while True:
            for t, f in self.frames():
                if (since is None or t >= since) and pred(f):
                    return t, f
            if time.monotonic() > deadline:
                return None, (self.seen[-1][1] if self.seen else self.grab())
            time.sleep(0.05)

    def wait_text(self, text, x, y, timeout, since=None):
        """Waits for text at (x, y) in the library font; (time, frame) or (None, frame)."""
        return self.wait_frame(lambda f: H.text_at(f, text, x, y), timeout, since)

    def canvas_rect(self):
        """The canvas's box in the viewport: (left, top, width, height)."""
        r = self.js('(function(){const r = document.querySelector("canvas").getBoundingClientRect();'
                    'return [r.left, r.top, r.width, r.height];})()')
        return tuple(r)

    def at(self, x, y):
        """Viewport point of canvas pixel (x, y), wherever and however large the canvas is shown."""
        left, top, w, h = self.canvas_rect()
        # The pixel's middle, floored: actions take whole CSS pixels.
        return int(left + (x + 0.5) * w / H.WIDTH), int(top + (y + 0.5) * h / H.HEIGHT)

    # -- input (W3C actions: the browser makes real, trusted events) ---------

    def key(self, name, hold=H.HOLD):
        """Key down, a pause of hold seconds, key up."""
        k = KEYS.get(name, name)
        self.link.perform([{'type': 'key', 'id': 'keyboard', 'actions': [
            {'type': 'keyDown', 'value': k}, {'type': 'pause', 'duration': int(hold * 1000)},
            {'type': 'keyUp', 'value': k}]}])

    def click(self, x, y, hold=H.HOLD, kind='mouse', button=0):
        """A press of hold seconds at canvas pixel (x, y) by a mouse, pen or touch pointer
        (W3C actions), or a finger on an emulated touch screen (kind 'finger', Chromium);
        returns the page time just before it."""
        if kind == 'finger':
            return self.touch(*self.at(x, y), hold=hold)
        return self.press_at(*self.at(x, y), hold=hold, kind=kind, button=button)

    def press_at(self, vx, vy, hold=H.HOLD, kind='mouse', button=0):
        """A press of hold seconds at viewport point (vx, vy); returns the page time just before it."""
        t = self.now()
        self.link.perform([{'type': 'pointer', 'id': kind, 'parameters': {'pointerType': kind}, 'actions': [
            {'type': 'pointerMove', 'x': int(vx), 'y': int(vy), 'origin': 'viewport', 'duration': 0},
            {'type': 'pointerDown', 'button': button},
            {'type': 'pause', 'duration': int(hold * 1000)},
            {'type': 'pointerUp', 'button': button}]}])
        return t

    def box(self, selector):
        """An element's box in the viewport: (left, top, width, height), None if there is none."""
        return self.js('(function(){const e = document.querySelector(%s); if (!e) return null;'
                       'const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];})()'
                       % json.dumps(selector))

    def centre(self, selector):
        """The middle of an element's box, in whole viewport pixels."""
        b = self.box(selector)
        assert b, 'the page has no %s' % selector
        return int(b[0] + b[2] / 2), int(b[1] + b[3] / 2)

    # -- a phone (Chromium's DevTools protocol) -------------------------------

    def phone(self, width, height, ratio=3.0, mobile=True):
        """Emulates a screen of width x height CSS pixels at ratio device pixels each, with touch."""
        self.cdp('Emulation.setDeviceMetricsOverride', {'width': width, 'height': height,
                                                         'deviceScaleFactor': ratio, 'mobile': mobile})
        self.cdp('Emulation.setTouchEmulationEnabled', {'enabled': mobile, 'maxTouchPoints': 5})

    def touch(self, vx, vy, hold=H.HOLD):
        """A finger down at viewport point (vx, vy) for hold seconds, then lifted, as a touch
        screen sends it; returns the page time just before it."""
        t = self.now()
        self.cdp('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': vx, 'y': vy}]})
        time.sleep(hold)
        self.cdp('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
        return t

    def move(self, x, y):
        """Moves the mouse to canvas pixel (x, y)."""
        vx, vy = self.at(x, y)
        self.link.perform([{'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'}, 'actions': [
            {'type': 'pointerMove', 'x': vx, 'y': vy, 'origin': 'viewport', 'duration': 0}]}])

    def events(self):
        """The input events the page saw: [(type, event time s, page time s, key or pointer kind)]."""
        return [(e[0], e[1] / 1000.0, e[2] / 1000.0, e[3]) for e in self.js('window.__webtest.events')]

    # -- sound ----------------------------------------------------------------

    def sound(self):
        """Everything the page played so far, as a Sound."""
        return Sound(self.js('window.__webtest.rate'), self.js('window.__webtest.takeAudio()'))


class Sound:
    """The page's output, block by block: samples on the audio context's clock,
    with the page time at which each block was handed over."""

    def __init__(self, rate, blocks):
        self.rate = rate
        self.samples = np.zeros(0)
        self.times = np.zeros(0)
        if not blocks:
            return
        pcm, times = [], []
        for play_at, _, _, data in blocks:
            x = np.frombuffer(base64.b64decode(data), dtype='<i2').astype(np.float64)
            pcm.append(x)
            times.append(play_at + np.arange(len(x)) / rate)
        self.samples = np.concatenate(pcm)
        self.times = np.concatenate(times)

    def segments(self, tones, t0=None, t1=None):
        """Tones heard (on the context's clock), as the black-box recording finds them."""
        rec = H.Recording('')
        rec.rate, rec.samples, rec.times = self.rate, self.samples, self.times
        return rec.segments(tones, t0, t1)


# --------------------------------------------------------------------------
# Playing, on the pictures the hooks noted
# --------------------------------------------------------------------------

def wait_instructions(page, board, timeout=20):
    """Waits for the instruction image; returns (page time, frame) once the game takes input.

    The first pass also loads the board's files, and a press that begins and
    ends within one pass may be its only one, so input waits half a second more.
    """
    t, f = page.wait_frame(lambda f: H.image_match(f, board.instructions) > 0.98, timeout)
    assert t is not None, 'the instruction image did not show in %s (page: %r)' % (page.name, page.text())
    time.sleep(0.5)
    return t, f


def start_game(page, server, board, path='index.html'):
    """Loads the page, waits for the instructions and presses Enter; returns Enter's page time."""
    page.open(server.url(path))
    _, f = wait_instructions(page, board)
    H.screenshot('web-%s-instructions.png' % page.name, f)
    t = page.now()
    page.key('Return')
    return t


def watch_demonstration(page, board, since, score=0, timeout=40):
    """The pictures from page time since until the turn prompt, as the black-box
    harness's watch_demonstration returns them (times in page seconds).

    Pictures count from the first that shows "Score: score": after a right
    repetition the last press stays lit until the next pass, which draws the
    new score first."""
    samples, first, deadline, scored = [], None, time.monotonic() + timeout, False
    while True:
        for t, f in page.frames():
            if t < since:
                continue
            scored = scored or H.text_at(f, *H.score_text(score))
            if not scored:
                continue
            if H.text_at(f, *H.PROMPT):
                # The last light may go out in the very picture that shows the prompt.
                samples.append((t, board.lit_codes(f)))
                lit_times = [s for s, lit in samples if lit]
                dark = [s for s, lit in samples if not lit and lit_times and s > lit_times[-1]]
                return {'samples': samples, 'first_frame': first, 'prompt_frame': f, 'prompt_at': t,
                        'lit_at': lit_times[0] if lit_times else None, 'dark_at': dark[0] if dark else t}
            lit = board.lit_codes(f)
            if lit or samples:
                samples.append((t, lit))
                if lit and first is None:
                    first = f
        if time.monotonic() > deadline:
            raise AssertionError('no turn prompt within %d s in %s' % (timeout, page.name))
        time.sleep(0.05)


def enter_colour(page, board, code, kind='mouse', hold=H.HOLD, last=False):
    """Presses one button with a mouse or touch pointer; returns (press time, lit time, lit frame).

    Waits to see it lit, and (unless last) unlit again, so that the next press
    does not fall into the game's 500 ms wait."""
    t = page.click(*H.CENTRES[code], hold=hold, kind=kind)
    lit, f = page.wait_frame(lambda f: board.cell_state(f, code) == 'lit', 3, since=t)
    if lit is None:
        H.screenshot('web-%s-unlit-press.png' % page.name, f)
    assert lit is not None, 'a %s press on %s did not light it (lit: %s; events: %s)' % (
        kind, H.NAMES[code], [H.NAMES[c] for c in board.lit_codes(f)], page.events()[-4:])
    if not last:
        back, _ = page.wait_frame(lambda f: board.cell_state(f, code) == 'normal', 3, since=lit)
        assert back is not None, '%s stayed lit after its press' % H.NAMES[code]
    return t, lit, f
