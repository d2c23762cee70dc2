"""The test harness of Four Tones: the built game on private X servers and in
real browsers, driven with real input, judged by its screen and by what it plays.

Every Python suite and the benchmark import it as ``import harness as H``
(the tree's top is on their PYTHONPATH). The suites load it as a pytest plugin
(``-p harness.plugin``), which installs the paths and holds the shared
fixtures; the benchmark installs a Paths of its own. The names below are the
harness's public set; each module is loaded when one of its names is first
used, so ``python3 -m harness.webserver`` needs nothing beyond Python. The
browser pieces are ``harness.web`` (selenium, websocket and PIL). README.md
says what each module holds."""
import importlib

_PUBLIC = {
    'config': ['Paths', 'install', 'measured', 'paths'],
    'gamefiles': ['ASSETS', 'COLOURS', 'IMAGES', 'INSTRUCTIONS', 'LIT', 'SOUNDS', 'TEXTS', 'TONES', 'UNLIT'],
    'player': ['Demonstration', 'DesktopPlayer', 'Entry', 'PagePlayer', 'Player', 'decode', 'lit_at'],
    'play': ['cell_lit', 'check_demonstration_sound', 'demonstration_tones', 'linux_instructions',
             'press_and_watch'],
    'processes': ['OWNED', 'cpu_seconds', 'descendants', 'end_tree', 'free_port', 'group_alive', 'kill_group', 'start',
                  'wait_port', 'wait_until'],
    'screen': ['BOARD_BOX', 'CELL_H', 'CELL_W', 'CELLS', 'CENTRES', 'CORRECT', 'GAMEOVER', 'HEIGHT', 'NAMES',
               'NOSOUND', 'PARK', 'PARK_BOX', 'PROMPT', 'RESTARTING', 'WIDTH', 'WON', 'WRONG', 'Board',
               'black_except', 'icon_mismatch', 'image_match', 'load_image', 'outside', 'read_score',
               'save_png', 'score_text', 'screenshot', 'svg_rgba', 'SVG_ICON', 'text_at', 'text_box', 'text_mask'],
    'session': ['Session'],
    'sound': ['Recording', 'Tones', 'dominant_frequency', 'read_wav'],
    'xinput': ['HOLD', 'XScreen'],
    'xserver': ['Xvfb', 'frame_of', 'net_wm_icons', 'start_openbox'],
}
_HOME = {name: module for module, names in _PUBLIC.items() for name in names}
__all__ = sorted(_HOME)


def __getattr__(name):
    if name not in _HOME:
        raise AttributeError('the harness has no public %r' % name)
    value = getattr(importlib.import_module('.' + _HOME[name], __name__), name)
    globals()[name] = value
    return value


def __dir__():
    return __all__
