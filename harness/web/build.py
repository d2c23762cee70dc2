"""The web build as the tests serve it: the zip unpacked as a player unpacks
it, and the test hooks put into its page before the game's script."""
import os
import shutil
import zipfile

from ..config import paths

HOOKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'hooks.js')


def unpack(dest, zip_path=None):
    """Unpacks the web zip (default: the installed paths' web_zip) into a folder of
    dest named after it; returns the folder that holds index.html."""
    zip_path = zip_path or paths().web_zip
    dest = os.path.join(dest, os.path.splitext(os.path.basename(zip_path))[0])
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(dest)
    for top, _, files in os.walk(dest):
        if 'index.html' in files:
            return top
    raise AssertionError('the web zip has no index.html')


def add_hooks(folder):
    """Puts hooks.js into folder and loads it first thing in its index.html."""
    shutil.copy(HOOKS, os.path.join(folder, 'webtest-hooks.js'))
    page = os.path.join(folder, 'index.html')
    with open(page, encoding='utf-8') as f:
        html = f.read()
    at = html.lower().find('<script')
    assert at >= 0, 'index.html loads no script'
    html = html[:at] + '<script src="webtest-hooks.js"></script>\n' + html[at:]
    with open(page, 'w', encoding='utf-8') as f:
        f.write(html)
    return folder
