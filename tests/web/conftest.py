"""Fixtures of the web suite: the web zip unpacked with the test hooks, served
on 127.0.0.1 for the whole run, and one browser per test file."""
import pytest

import harness as H
from harness import browser as W

H.install(H.Paths.from_environment())


@pytest.fixture(scope='session')
def game_dir(tmp_path_factory):
    """The unpacked web build, its page loading the test hooks first."""
    return W.add_hooks(W.unpack(str(tmp_path_factory.mktemp('web'))))


@pytest.fixture(scope='session')
def server(game_dir):
    """The web build served on 127.0.0.1; ended after the run."""
    s = W.Server(game_dir)
    yield s
    s.close()


@pytest.fixture(scope='module')
def chromium(request):
    """One headless Chromium for the test file (its window WINDOW, if the file
    sets one); ended with all its processes after it."""
    page = W.chromium(getattr(request.module, 'WINDOW', W.VIEW))
    yield page
    page.close()


@pytest.fixture(scope='session')
def board(game_dir):
    """The web build's own button and instruction images, as the library loads them."""
    return H.Board(game_dir)


@pytest.fixture(scope='session')
def tones(game_dir):
    """The web build's own tones' frequencies."""
    return H.Tones(game_dir)
