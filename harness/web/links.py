"""The two ways the harness speaks to a browser, with the same calls
(navigate, js, screenshot, perform): classic WebDriver through selenium
(Chromium, WebKitGTK) and WebDriver BiDi over a WebSocket (Firefox)."""
import base64
import json
import time

# The script both links run: its value wrapped, so that undefined (no "v")
# is told apart from a reply that did not come.
_WRAPPED = 'JSON.stringify({v: (%s)})'
# A loaded browser now and then answers a script with nothing: asked again
# this many times, a quarter of a second apart, before the test is told.
_ASKS = 8


def _unwrap(expr, ask):
    """The JSON value of expr from ask() (the wrapped script's reply: a string,
    or None when nothing came), asked again while nothing comes; None for undefined."""
    for i in range(_ASKS):
        reply = ask()
        if reply is not None:
            return json.loads(reply).get('v')
        time.sleep(0.25)
    raise AssertionError('the browser did not answer the script %s (%d times asked, no reply)' % (expr, _ASKS))


class WebDriverLink:
    """Classic WebDriver (through selenium): scripts and W3C actions."""

    def __init__(self, driver):
        self.driver = driver

    def navigate(self, url):
        self.driver.get(url)

    def js(self, expr):
        """Evaluates expr in the page; returns its JSON value (None for undefined)."""
        return _unwrap(expr, lambda: self.driver.execute_script('return %s;' % (_WRAPPED % expr)))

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

    def quit(self):
        self.driver.quit()


class BiDiLink:
    """WebDriver BiDi over a WebSocket: the same scripts and W3C actions."""

    def __init__(self, ws_url):
        import websocket
        self.ws = websocket.create_connection(ws_url.rstrip('/') + '/session', suppress_origin=True, timeout=60)
        self.next_id = 0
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
        def ask():
            r = self.call('script.evaluate', {'expression': _WRAPPED % expr, 'awaitPromise': False,
                                              'target': {'context': self.context}})
            if r.get('type') == 'exception':
                raise AssertionError('script failed: %s: %s' % (expr, r['exceptionDetails'].get('text')))
            return (r.get('result') or {}).get('value')
        return _unwrap(expr, ask)

    def screenshot(self):
        r = self.call('browsingContext.captureScreenshot', {'context': self.context})
        return base64.b64decode(r['data'])

    def perform(self, actions):
        self.call('input.performActions', {'context': self.context, 'actions': actions})
        self.call('input.releaseActions', {'context': self.context})

    def cdp(self, method, params=None):
        raise AssertionError('the DevTools protocol is Chromium\'s; this is WebDriver BiDi')

    def quit(self):
        try:
            self.call('session.end', {})
        finally:
            self.ws.close()
