"""The web build with a picture missing and a tone cut short, in headless
Chromium: the page names both files, and the game plays on without them. The
window is large enough for the page to show the canvas at twice its size, so
the click lands through the page's scaling."""
import os
import shutil

import pytest

import harness as H
from harness import web as W

WINDOW = (1400, 1500)


@pytest.fixture(scope='module')
def damaged(game_dir, tmp_path_factory):
    """A served copy of the build without images/red.pcx and with sounds/one.wav cut to its first 100 bytes."""
    folder = str(tmp_path_factory.mktemp('damaged') / 'game')
    shutil.copytree(game_dir, folder)
    os.remove(os.path.join(folder, 'images', 'red.pcx'))
    with open(os.path.join(folder, 'sounds', 'one.wav'), 'r+b') as f:
        f.truncate(100)
    s = W.Server(folder)
    yield s
    s.close()


def test_missing_picture_and_cut_tone_are_named_and_the_game_plays_on(chromium, damaged, board):
    p = H.PagePlayer(chromium, board)
    enter = p.open(damaged.url()).start()
    text = H.wait_until(lambda: chromium.text() if 'upload the whole' in chromium.text() else '', 10, 0.1)
    # The page's address once, the two files, what to do.
    address = damaged.url('')
    said = "can't use these of the game's files at %s, and goes on without them:" % address
    assert said in text and text.count(address) == 1, 'the page does not name its address once: %r' % text
    assert 'not there: images/red.pcx' in text, 'the page does not name the missing picture: %r' % text
    assert 'sounds/one.wav: it is cut off' in text, 'the page does not name the damaged tone: %r' % text
    assert 'they belong in the folders images and sounds beside index.html on the server' in text, text
    chromium.screenshot('web-assets-page.png')
    assert chromium.canvas_rect()[2:] == (1280, 960), 'the canvas is shown at %s' % (chromium.canvas_rect()[2:],)
    # The board without red's normal image: the other three buttons, then the prompt.
    t, f = chromium.wait_frame(lambda f: all(board.cell_state(f, c) for c in (2, 3, 4)), 10, since=enter)
    assert t is not None, 'the board did not show without red'
    H.screenshot('web-without-red.png', f)
    t, f = chromium.wait_text(*H.PROMPT, 10, since=t)
    assert t is not None, 'no turn prompt: the game did not play on'
    p.enter_colour(2, last=True)
