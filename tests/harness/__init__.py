"""The test harness of Four Tones: the built game on private X servers,
driven with real input, judged by its screen and by what it plays.

Every Python suite and the benchmark import it as ``import harness as H``
(tests/ is on their PYTHONPATH). Install the paths first:
``H.install(H.Paths.from_environment())``. The browser pieces, for the web
build, are ``harness.browser`` (they need selenium and PIL, so they are not
imported here). README.md says what each module holds."""
from .config import Paths, install, measured, paths
from .gamefiles import ASSETS, COLOURS, IMAGES, INSTRUCTIONS, LIT, SOUNDS, TEXTS, TONES, UNLIT
from .play import (QUICK_STEP, cell_box, cell_lit, check_demonstration_sound, decode, demonstration_tones,
                   enter_colour, linux_instructions, lit_at, play_round, press_and_watch, start_game,
                   wait_instructions, watch_demonstration)
from .processes import OWNED, group_alive, kill_group, wait_until
from .screen import (BOARD_BOX, CELL_H, CELL_W, CELLS, CENTRES, CORRECT, GAMEOVER, HEIGHT, NAMES, NOSOUND,
                     PARK, PARK_BOX, PROMPT, RESTARTING, SVG_ICON, WIDTH, WON, WRONG, Board, black_except,
                     icon_mismatch, image_match, load_image, outside, save_png, score_text, screenshot,
                     svg_rgba, text_at, text_box, text_mask, text_mismatch)
from .session import Session
from .sound import Recording, Tones, _dominant_frequency, read_wav
from .xinput import HOLD, XScreen
from .xserver import Xvfb, frame_of, net_wm_icons, start_openbox
