"""The game's own file names and on-screen texts, as the harness looks for
them: read from data/gamefiles.txt, the list the game, its asset maker and
CMake take too."""
import os
import re

LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'gamefiles.txt')


def read(path=LIST):
    """The list's entries in order, as (kind, name, value) triples."""
    entries = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            m = re.match(r'^(image|sound|text)[ \t]+([a-z]+)[ \t]+(.+)$', line)
            if not m:
                raise ValueError('%s:%d: not an image, sound or text entry: %r' % (path, number, line))
            entries.append(m.groups())
    return entries


ENTRIES = read()
FILES = {name: value for kind, name, value in ENTRIES if kind != 'text'}

# The buttons by the game's colour codes.
COLOURS = {1: 'red', 2: 'green', 3: 'blue', 4: 'yellow'}

INSTRUCTIONS = FILES['instructions']
# Each button's picture, unlit and lit, and its tone, by colour code: the
# list gives the pictures as NAME and NAMEh, the tones in colour-code order.
UNLIT = {c: FILES[n] for c, n in COLOURS.items()}
LIT = {c: FILES[n + 'h'] for c, n in COLOURS.items()}

# Every file the game loads, relative to its folder, in the order it loads them.
IMAGES = [value for kind, _, value in ENTRIES if kind == 'image']
SOUNDS = [value for kind, _, value in ENTRIES if kind == 'sound']
TONES = dict(zip(COLOURS, SOUNDS))
ASSETS = IMAGES + SOUNDS

# The texts by their names in the list: prompt, correct, wrong, gameover,
# won, restarting, score (a format for the score) and nosound (the one line
# on the standard error stream when no sound device opens).
TEXTS = {name: value for kind, name, value in ENTRIES if kind == 'text'}
