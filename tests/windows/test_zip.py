"""The Windows zip as a player gets it: what it holds, text files with
Windows line ends, the very assets of the Linux build, and an exe that is a
GUI program linked statically, importing only DLLs every Windows has, with
a version resource and the Linux icon's picture."""
import os
import re
import subprocess
import zipfile

import numpy as np
import pytest

from wine import H, unpack

TEXTS = ['README.txt', 'LICENSE.txt', 'ALLEGRO-LICENSE.txt']
ASSETS = H.ASSETS
# What any Windows has; the C runtime is msvcrt (or the UCRT's api sets).
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'ddraw.dll', 'dsound.dll', 'dinput.dll',
               'dinput8.dll', 'winmm.dll', 'ole32.dll', 'oleaut32.dll', 'advapi32.dll',
               'shell32.dll', 'comdlg32.dll', 'msvcrt.dll'}


@pytest.fixture(scope='module')
def folder(tmp_path_factory):
    return unpack(str(tmp_path_factory.mktemp('zip')))


@pytest.fixture(scope='module')
def exe(folder):
    return os.path.join(folder, 'fourtones.exe')


def test_holds_the_game_its_assets_readme_and_licences():
    TOP = 'fourtones-%s-win64/' % H.paths().version
    with zipfile.ZipFile(H.paths().windows_zip) as z:
        files = sorted(n[len(TOP):] for n in z.namelist() if not n.endswith('/'))
        assert all(n.startswith(TOP) for n in z.namelist()), 'everything is in one folder'
    assert files == sorted(['fourtones.exe'] + TEXTS + ASSETS)


def test_texts_have_windows_line_ends(folder):
    for name in TEXTS:
        with open(os.path.join(folder, name), 'rb') as f:
            data = f.read()
        assert data.count(b'\n') > 5, name
        assert data.count(b'\r\n') == data.count(b'\n'), '%s has lines that end without CR' % name
    with open(os.path.join(folder, 'ALLEGRO-LICENSE.txt'), 'rb') as f:
        assert b'gift-ware' in f.read()
    with open(os.path.join(folder, 'README.txt'), 'rb') as f:
        readme = f.read().decode()
    assert 'fourtones.exe' in readme and H.paths().version in readme


def test_assets_are_the_linux_builds(folder):
    for name in ASSETS:
        with open(os.path.join(folder, name), 'rb') as a, open(os.path.join(H.paths().run_dir, name), 'rb') as b:
            assert a.read() == b.read(), '%s differs from the Linux build\'s' % name


def test_exe_is_a_static_gui_program_importing_only_system_dlls(exe):
    dump = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', exe], check=True,
                          stdout=subprocess.PIPE, text=True).stdout
    assert re.search(r'^Subsystem\s+00000002\s+\(Windows GUI\)', dump, re.M), 'not a GUI program'
    dlls = {d.lower() for d in re.findall(r'DLL Name: (\S+)', dump)}
    assert dlls - SYSTEM_DLLS == set(), 'imports DLLs Windows does not have: %s' % sorted(dlls - SYSTEM_DLLS)
    # The library's DirectX drivers are inside: nothing names an Allegro,
    # C++ runtime or pthread DLL, and the DirectX ones are imported directly.
    assert {'ddraw.dll', 'dsound.dll', 'msvcrt.dll'} <= dlls


def resources(exe, kind):
    """The raw resources of a type (wrestool's numbers: 14 group icon, 16 version)."""
    out = subprocess.run(['wrestool', '-x', '--raw', '-t', str(kind), exe], check=True,
                         stdout=subprocess.PIPE).stdout
    return out


def test_exe_carries_version_details(exe):
    version = resources(exe, 16)
    assert version, 'no version resource'
    strings = version.decode('utf-16-le', errors='replace')
    for key, value in (('ProductName', 'Four Tones'), ('FileVersion', H.paths().version),
                       ('ProductVersion', H.paths().version), ('OriginalFilename', 'fourtones.exe')):
        assert re.search(key + r'\W+' + re.escape(value), strings), '%s is not %s' % (key, value)
    # The fixed part: file version as four 16-bit numbers (major.minor in the high word).
    fixed = version.find(b'\xbd\x04\xef\xfe')
    assert fixed > 0
    ms, ls = np.frombuffer(version[fixed + 8:fixed + 16], dtype='<u4')
    major, minor, patch = (int(x) for x in H.paths().version.split('.'))
    assert (ms >> 16, ms & 0xffff, ls >> 16) == (major, minor, patch)


def test_exe_icon_is_the_linux_icons_picture(exe, tmp_path):
    ico = tmp_path / 'icon.ico'
    # The window takes the icon the library asks for by name.
    subprocess.run(['wrestool', '-x', '-t', '14', '-n', 'ALLEGRO_ICON', '-o', str(ico), exe], check=True)
    subprocess.run(['icotool', '-x', '-o', str(tmp_path), str(ico)], check=True)
    sizes = {int(m.group(1)): p for p in os.listdir(tmp_path)
             for m in [re.search(r'_(\d+)x\1x32\.png$', p)] if m}
    assert {16, 32, 48, 256} <= set(sizes), 'icon sizes: %s' % sorted(sizes)
    for size in (32, 256):
        ref = tmp_path / ('ref%d.png' % size)
        subprocess.run(['rsvg-convert', '-w', str(size), '-h', str(size), '-o', str(ref), H.SVG_ICON], check=True)
        a = png_rgba(tmp_path / sizes[size])
        b = png_rgba(ref)
        assert a.shape == b.shape
        assert np.abs(a.astype(int) - b.astype(int)).max() <= 2, 'the %d px icon is not the SVG' % size


def png_rgba(path):
    """RGBA array of a PNG file."""
    from PIL import Image
    with Image.open(path) as im:
        return np.asarray(im.convert('RGBA'))
