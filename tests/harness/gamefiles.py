"""The game's own file names and on-screen texts, as the harness looks for them."""

# The buttons by the game's colour codes.
COLOURS = {1: 'red', 2: 'green', 3: 'blue', 4: 'yellow'}

INSTRUCTIONS = 'images/instructions.pcx'
# Each button's picture, unlit and lit, and its tone, by colour code.
UNLIT = {1: 'images/red.pcx', 2: 'images/green.pcx', 3: 'images/blue.pcx', 4: 'images/yellow.pcx'}
LIT = {1: 'images/redh.pcx', 2: 'images/greenh.pcx', 3: 'images/blueh.pcx', 4: 'images/yellowh.pcx'}
TONES = {1: 'sounds/one.wav', 2: 'sounds/two.wav', 3: 'sounds/three.wav', 4: 'sounds/four.wav'}

# Every file the game loads, relative to its folder.
IMAGES = [INSTRUCTIONS] + [f for c in COLOURS for f in (UNLIT[c], LIT[c])]
SOUNDS = [TONES[c] for c in COLOURS]
ASSETS = IMAGES + SOUNDS

TEXTS = {
    'prompt': 'Now its your turn!',
    'correct': "That's correct!",
    'wrong': "Oops!! That's wrong!",
    'game over': 'GAME OVER',
    'won': 'CONGRATULATIONS!! YOU WON!!',
    'restarting': 'RESARTING THE GAME...',
    'score': 'Score: %d',
    # The one line on the standard error stream when no sound device opens.
    'no sound': ("fourtones: no sound device could be opened; the game plays on silently "
                 "(check that the desktop's sound works, e.g. with aplay)"),
}
