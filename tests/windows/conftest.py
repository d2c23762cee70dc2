"""Fixtures of the Windows suite: one Wine prefix for the run, and for every
test a desktop of its own on which the unpacked zip's game is started."""
import pytest

import harness as H
import wine as W


@pytest.fixture(scope='session')
def wine_env():
    """The private prefix's environment; its wineserver is ended after the run."""
    env = W.prefix(H.paths().wine_dir)
    yield env
    W.end_wine(env)


@pytest.fixture
def desktop(wine_env):
    """Xvfb with Openbox; Wine is ended before the X server goes, since its
    desktop process stays tied to the display it first opened."""
    d = W.Desktop()
    yield d
    W.end_wine(wine_env)
    d.close()


@pytest.fixture
def play(desktop, wine_env, tmp_path):
    """Factory: play(prepare=None, winedebug='-all') unpacks the zip, lets
    prepare(folder) change it, and starts the game there under Wine."""
    games = []

    def start(prepare=None, winedebug='-all'):
        folder = W.unpack(str(tmp_path / ('game%d' % len(games))))
        if prepare:
            prepare(folder)
        g = W.WineGame(desktop, wine_env, folder, winedebug)
        games.append(g)
        return g
    yield start
    for g in games:
        g.close()
