"""Fixtures of the black-box suite: every test gets games on X servers of their own."""
import os

import pytest

import harness as H

H.install(H.Paths.from_environment())


@pytest.fixture
def session():
    """Factory: session(**Session arguments) starts a game; all are torn down after the test."""
    made = []

    def make(**kw):
        s = H.Session(**kw)
        made.append(s)
        return s
    yield make
    for s in made:
        s.close()


@pytest.fixture(scope='session')
def board():
    """The generated button and instruction images."""
    return H.Board()


@pytest.fixture(scope='session')
def tones():
    """The generated tones' frequencies."""
    return H.Tones()


def pytest_collection_finish(session):
    """Starts each test file's measurement notes afresh."""
    for module in {item.module.__name__ for item in session.items}:
        if H.paths().measurements and module.startswith('test_'):
            try:
                os.remove(os.path.join(H.paths().measurements, module[5:] + '.txt'))
            except FileNotFoundError:
                pass
