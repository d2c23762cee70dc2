"""Each browser's launch: its driver and the browser, started by the harness
and ended together, every process by its pid. Each returns a Page."""
import json
import os
import shutil
import subprocess
import tempfile

from ..config import paths
from ..processes import end_tree, free_port, start, wait_port, wait_until
from ..xserver import Xvfb
from .links import BiDiLink, WebDriverLink
from .page import Page

CHROMEDRIVER = shutil.which('chromedriver') or '/usr/bin/chromedriver'
WEBKITDRIVER = shutil.which('WebKitWebDriver') or '/usr/bin/WebKitWebDriver'
MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'
FIREFOX = shutil.which('firefox-esr') or '/usr/bin/firefox-esr'
VIEW = (800, 640)       # the browser window (headless Chromium shows a viewport of 800x497 in it)
ROOT = hasattr(os, 'geteuid') and os.geteuid() == 0


class Browser:
    """The processes of one browser (driver, browser, X server) and its link, ended together."""

    def __init__(self):
        self.procs = []
        self.tmp = tempfile.TemporaryDirectory(prefix='fourtones-web-')
        self.link = None

    def close(self):
        if self.link:
            try:
                self.link.quit()
            except Exception:
                pass
            self.link = None
        for p in reversed(self.procs):
            end_tree(p)
        self.procs = []
        self.tmp.cleanup()


def launch(make):
    """Runs make(browser), which starts its processes and returns (link, name); a Page,
    or every process ended should the start fail."""
    b = Browser()
    try:
        b.link, name = make(b)
        return Page(b, b.link, name)
    except BaseException:
        b.close()
        raise


def _remote(port, options, connection=None):
    from selenium import webdriver
    return webdriver.Remote(command_executor=connection or 'http://127.0.0.1:%d' % port, options=options)


def chromium_path():
    """The Chromium to drive: the installed paths' one, else the system's."""
    return paths().chromium or shutil.which('chromium') or '/usr/bin/chromium'


def chromium_args(profile, size=VIEW):
    """Headless Chromium's flags: offline, no first-run work, a profile of its own."""
    args = ['--headless=new', '--disable-gpu', '--window-size=%d,%d' % size, '--user-data-dir=' + profile,
            '--no-first-run', '--disable-background-networking', '--disable-component-update',
            '--disable-sync', '--disable-quic', '--no-default-browser-check']
    if ROOT:
        args.append('--no-sandbox')     # Chromium refuses to start as root without it
    return args


def chromium(size=VIEW, args=(), headless=True, prefs=None):
    """Headless Chromium (or, headless False, shown on $DISPLAY) through chromedriver,
    with args added to its flags and prefs (a dict) to its profile's settings; returns a Page."""
    def make(b):
        from selenium import webdriver
        from selenium.webdriver.chromium.remote_connection import ChromiumRemoteConnection
        port = free_port()
        b.procs.append(start([CHROMEDRIVER, '--port=%d' % port], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL))
        assert wait_port(port, 20, b.procs[-1]), 'chromedriver did not start'
        o = webdriver.ChromeOptions()
        o.binary_location = chromium_path()
        for a in chromium_args(os.path.join(b.tmp.name, 'profile'), size) + list(args):
            if headless or not a.startswith('--headless'):
                o.add_argument(a)
        if prefs:
            o.add_experimental_option('prefs', prefs)
        # chromedriver's own commands too: the DevTools protocol (WebDriverLink.cdp).
        connection = ChromiumRemoteConnection('http://127.0.0.1:%d' % port, 'goog', 'chrome')
        return WebDriverLink(_remote(port, o, connection)), 'chromium'
    return launch(make)


def webkit():
    """WebKitGTK's MiniBrowser through WebKitWebDriver on an Xvfb of its own; returns a Page."""
    def make(b):
        from selenium.webdriver.common.options import ArgOptions
        x = Xvfb('1024x768x24')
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
        link = WebDriverLink(_remote(port, o))
        link.driver.set_window_size(*VIEW)
        return link, 'webkit'
    return launch(make)


def firefox(prefs=None):
    """Headless Firefox ESR, driven over WebDriver BiDi, with prefs (a dict) added to its
    profile's settings; returns a Page."""
    def make(b):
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
            for name, value in (prefs or {}).items():
                f.write('user_pref(%s, %s);\n' % (json.dumps(name), json.dumps(value)))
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
        ws = wait_until(listening, 60, 0.1)
        assert ws, 'Firefox did not open WebDriver BiDi'
        return BiDiLink(ws), 'firefox'
    return launch(make)
