"""The web build in real browsers: served on 127.0.0.1, played with real input.

* ``build``     ``unpack(dest)``, ``add_hooks(folder)``: the zip's files in a
                folder of the test's own, the test hooks (hooks.js) loaded first
* ``links``     ``WebDriverLink`` (classic WebDriver, through selenium) and
                ``BiDiLink`` (WebDriver BiDi over a WebSocket): one set of calls
* ``browsers``  ``chromium()``, ``webkit()``, ``firefox()``: each browser's
                launch, every process of it ended by pid; each returns a Page
* ``page``      ``Page`` (navigation, W3C actions at canvas pixels, the pictures
                the hooks noted, the page's text, the game's words over the
                canvas and what their live region gained) and ``Sound`` (what
                it played)

The static server is the harness's ``webserver``; playing the page is
``player.PagePlayer``. Needs selenium, websocket and PIL, so ``import
harness`` does not load it."""
from ..webserver import Server
from .browsers import ROOT, VIEW, chromium, chromium_path, firefox, webkit
from .build import add_hooks, unpack
from .page import Page, Sound, decode_png, rest_calls

__all__ = ['ROOT', 'VIEW', 'Page', 'Server', 'Sound', 'add_hooks', 'chromium', 'chromium_path',
           'decode_png', 'firefox', 'rest_calls', 'unpack', 'webkit']
