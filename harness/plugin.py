"""The harness as a pytest plugin (``-p harness.plugin``, as ctest runs every
Python suite): the paths installed once pytest is configured, and the
fixtures the suites share.

* ``session``   factory: session(**Session arguments) starts a game on an X
                server of its own; all are torn down after the test
* ``assets_dir`` the folder whose images and tones the tests judge by: the web
                build's own when the run is given a web zip, else the game's
* ``board``, ``tones``  the buttons' and instruction images, the tones' pitches
* ``game_dir``  the web zip unpacked with the test hooks in its page
* ``server``    that folder served on 127.0.0.1 for the whole run
* ``chromium``  one headless Chromium for the test file (its size the file's
                WINDOW, if it sets one)
* ``player``    a Player on a fresh game: request.param 'desktop' (a Session)
                or 'page' (the page in the test file's Chromium), for tests
                of play written once for both (``@pytest.mark.parametrize(
                'player', ['desktop', 'page'], indirect=True)``)"""
import os

import pytest

from .config import Paths, install, paths


def pytest_configure(config):
    install(Paths.from_environment())


def pytest_collection_finish(session):
    """Starts each test file's measurement notes afresh."""
    folder = paths().measurements
    if not folder:
        return
    for module in {item.module.__name__ for item in session.items}:
        if module.startswith('test_'):
            try:
                os.remove(os.path.join(folder, module[5:] + '.txt'))
            except FileNotFoundError:
                pass


@pytest.fixture
def session():
    """Factory: session(**Session arguments) starts a game; all are torn down after the test."""
    from .session import Session
    made = []

    def make(**kw):
        s = Session(**kw)
        made.append(s)
        return s
    yield make
    for s in made:
        s.close()


@pytest.fixture(scope='session')
def game_dir(tmp_path_factory):
    """The unpacked web build, its page loading the test hooks first."""
    from .web import add_hooks, unpack
    return add_hooks(unpack(str(tmp_path_factory.mktemp('web'))))


@pytest.fixture(scope='session')
def assets_dir(request):
    """The web build's own folder when the run plays a web zip, else the game's run folder."""
    return request.getfixturevalue('game_dir') if paths().web_zip else paths().run_dir


@pytest.fixture(scope='session')
def board(assets_dir):
    """The button and instruction images, as the library loads them."""
    from .screen import Board
    return Board(assets_dir)


@pytest.fixture(scope='session')
def tones(assets_dir):
    """The tones' frequencies."""
    from .sound import Tones
    return Tones(assets_dir)


@pytest.fixture(scope='session')
def server(game_dir):
    """The web build served on 127.0.0.1; ended after the run."""
    from .webserver import Server
    s = Server(game_dir)
    yield s
    s.close()


@pytest.fixture(scope='module')
def chromium(request):
    """One headless Chromium for the test file (its window WINDOW, if the file
    sets one); ended with all its processes after it."""
    from . import web
    page = web.chromium(getattr(request.module, 'WINDOW', web.VIEW))
    yield page
    page.close()


@pytest.fixture
def player(request, board):
    """A Player on a fresh game, on the desktop or on the page (request.param)."""
    from .player import DesktopPlayer, PagePlayer
    if request.param == 'desktop':
        return DesktopPlayer(request.getfixturevalue('session')(), board)
    page = request.getfixturevalue('chromium')
    page.open(request.getfixturevalue('server').url())
    return PagePlayer(page, board)
