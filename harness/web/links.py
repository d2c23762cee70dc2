"""The two ways the harness speaks to a browser, with the same calls
(navigate, js, screenshot, perform): classic WebDriver through selenium
(Chromium, WebKitGTK) and WebDriver BiDi over a WebSocket (Firefox)."""
import base64
import json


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

    def cdp(self, method, params=None):
        raise AssertionError('the DevTools protocol is Chromium\'s; this is WebDriver BiDi')

    def quit(self):
        try:
            self.call('session.end', {})
        finally:
            self.ws.close()
