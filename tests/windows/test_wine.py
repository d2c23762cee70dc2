"""The zip's fourtones.exe under Wine, on Xvfb with Openbox, driven with real
X input: the instruction screen is the Linux build's, pixel for pixel; Enter
starts a demonstration; a click lights its button; Escape and the window's
close box end it with status 0; damaged assets are listed in one message box."""
import os
import re
import time

from wine import H


def wait_instructions(g, desktop, board):
    """Waits for the window and its instruction image, with the pointer parked; returns the frame."""
    g.wait_window()
    g.move(*H.PARK)
    H.DesktopPlayer(g, board).wait_instructions(30)
    return g.grab()


def test_instruction_screen_is_the_linux_builds(play, desktop, board):
    linux = H.linux_instructions(board)
    g = play()
    windows = wait_instructions(g, desktop, board)
    H.screenshot('windows-instructions.png', windows)
    differ = (linux != windows).any(axis=2) & H.outside(H.PARK_BOX)
    assert differ.sum() == 0, '%d pixels differ from the Linux build\'s screen' % differ.sum()
    # A good zip shows no message box: the game window is the program's only one.
    assert len(desktop.game_windows()) == 1


def test_enter_demonstrates_a_click_lights_escape_ends(play, desktop, board):
    g = play()
    wait_instructions(g, desktop, board)
    p = H.DesktopPlayer(g, board)
    p.key('Return')
    # Under Wine a frame can reach the X screen late, so the lights' lengths
    # are not read as they are on Linux: the colours are not decoded.
    demo = p.watch_demonstration(None, timeout=30)
    H.screenshot('windows-demonstration.png', demo.first_frame)
    assert board.shows_board(demo.first_frame)
    assert H.text_at(demo.first_frame, *H.score_text(0))
    # Three colours of a second each.
    shown = demo.prompt_at - demo.lit_at
    assert 1.5 < shown < 4.0, 'the demonstration took %.1f s on the screen, not about 3' % shown
    assert all(len(lit) <= 1 for _, lit in demo.samples), 'two buttons lit at once'

    f = p.enter_colour(1).frame
    H.screenshot('windows-click.png', f)
    assert board.lit_codes(f) == [1]

    desktop.key('Escape', hold=0.3)
    assert g.wait_exit(15) == 0


def test_window_shows_the_games_icon_and_its_close_box_ends_it(play, desktop, board):
    g = play()
    wait_instructions(g, desktop, board)
    # What Wine hands the window manager for the title bar, taskbar and
    # Alt+Tab: the class icon the library loads by name.
    icons = H.net_wm_icons(desktop.xd, g.window)
    assert icons, 'the window offers no icon'
    rgb, alpha = icons[0]
    problem = H.icon_mismatch(rgb, alpha)
    assert problem is None, 'the %dx%d window icon is not the game\'s: %s' % (alpha.shape[1], alpha.shape[0], problem)
    fg = H.frame_of(desktop.root, g.window).get_geometry()
    H.screenshot('windows-framed.png', desktop.grab(fg.x, fg.y, fg.width, fg.height))

    desktop.close_request(g.window)
    assert g.wait_exit(15) == 0


def test_damaged_assets_are_listed_in_one_box_then_it_plays(play, desktop, board):
    def damage(folder):
        os.remove(os.path.join(folder, 'images', 'red.pcx'))
        open(os.path.join(folder, 'sounds', 'one.wav'), 'wb').close()
    # Wine's message box trace shows the box's text as it is put in.
    g = play(damage, winedebug='trace+msgbox')
    g.wait_window()
    box = H.wait_until(lambda: [b for b in desktop.game_windows() if (b[3], b[4]) != (H.WIDTH, H.HEIGHT)], 30, 0.1)
    assert box, 'no message box came up'
    window, x, y, w, h = box[0]
    H.screenshot('windows-assets-box.png', desktop.grab(x, y, w, h))
    boxes = re.findall(r'MSGBOX_OnInit L"(.*)', g.stderr())
    assert len(boxes) == 1, 'expected one message box, Wine opened %d' % len(boxes)
    text = boxes[0].replace('\\\\', '\\')
    # The folder once, the missing file and the empty one, what to do.
    text = text.replace('\n', '\\n')
    folder = re.match(r"Four Tones could not use these files in (.+?):\\n", text)
    assert folder and text.count(folder.group(1)) == 1, text
    assert '\\n  not there: images\\red.pcx\\n  sounds\\one.wav: it is empty\\n' in text, text
    # Wine's trace cuts a long text short: the hint's start is all it shows.
    assert 'They belong in the images and sounds folders beside fourtones.exe' in text, text

    # Dismissed, the game plays on without the two files. A key pressed
    # before the window manager hands the box the focus goes elsewhere.
    assert desktop.wait_focus(window, 10), 'the message box did not get the focus'
    desktop.key('Return')
    gone = H.wait_until(lambda: len(desktop.game_windows()) == 1, 10, 0.1)
    assert gone, 'the message box stayed up'
    # Openbox gives the focus back to the game window about a second later.
    assert desktop.wait_focus(g.window, 10), 'the game window did not get the focus back'
    wait_instructions(g, desktop, board)
    desktop.key('Return')
    t, f = g.wait_frame(lambda f: all(board.cell_state(f, c) for c in (2, 3, 4)), 10)
    H.screenshot('windows-without-red.png', f)
    assert t, 'the board did not show without its red images'
    assert len(re.findall(r'MSGBOX_OnInit', g.stderr())) == 1, 'a second box came up'
    time.sleep(4)       # the demonstration's three colours
    desktop.key('Escape', hold=0.3)
    assert g.wait_exit(15) == 0
