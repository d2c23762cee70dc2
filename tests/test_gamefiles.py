"""One list of the game's files and texts (data/gamefiles.txt): the header
CMake makes of it for the game, CMake's own file list, the harness's module
and what the asset maker writes all say the same."""
import os
import re
import subprocess

# pytest puts this file's folder, tests/, first on the path.
from harness import gamefiles as G


def header_entries():
    """The constants of the generated gamefiles.h, by namespace."""
    with open(os.environ['FOURTONES_GAMEFILES_H'], encoding='utf-8') as f:
        text = f.read()
    found = {}
    for space, body in re.findall(r'namespace (\w+) \{\n(.*?)\} // namespace', text, re.S):
        found[space] = [(n, bytes(v, 'ascii').decode('unicode_escape'))
                        for n, v in re.findall(r'constexpr char (\w+)\[\] = "((?:[^"\\]|\\.)*)";', body)]
    return found


def test_the_header_holds_every_entry_of_the_list_in_order():
    found = header_entries()
    assert found['gamefiles'] == [(n, v) for k, n, v in G.ENTRIES if k != 'text']
    assert found['gametexts'] == [(n, v) for k, n, v in G.ENTRIES if k == 'text']


def test_cmake_takes_the_same_files():
    assert os.environ['FOURTONES_ASSET_FILES'].split(',') == G.ASSETS


def test_the_asset_maker_writes_exactly_the_listed_files(tmp_path):
    subprocess.run([os.environ['MKASSETS'], str(tmp_path)], check=True)
    written = sorted(os.path.relpath(os.path.join(d, f), tmp_path)
                     for d, _, files in os.walk(tmp_path) for f in files)
    assert written == sorted(G.ASSETS)


def test_the_harness_knows_each_button_and_text():
    assert sorted(G.IMAGES) == sorted([G.INSTRUCTIONS] + list(G.UNLIT.values()) + list(G.LIT.values()))
    assert len(G.TONES) == 4 and set(G.TONES.values()) == set(G.SOUNDS)
    for name in ('prompt', 'correct', 'wrong', 'gameover', 'won', 'restarting', 'score', 'nosound'):
        assert G.TEXTS.get(name), 'the list has no text %s' % name
