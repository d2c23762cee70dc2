"""scripts/mkzip: the same files give the same zip bytes however the folder
was made and wherever it is packed; every header is fixed from the source;
the time comes from the environment, the last commit or the changelog; and
what it can't pack is refused with one line."""
import os
import shutil
import struct
import subprocess
import time
import zipfile

import pytest

SOURCE = os.environ.get('FOURTONES_SOURCE', os.path.join(os.path.dirname(__file__), '..', '..'))
MKZIP = os.path.join(SOURCE, 'scripts', 'mkzip')
EPOCH = 1798089867
CHANGELOG_EPOCH = 1797897600
CHANGELOG = ('fourtones (1.0.0) unstable; urgency=medium\n\n  * A release.\n\n'
             ' -- The Four Tones developers <fourtones@example.org>  Tue, 22 Dec 2026 00:00:00 +0000\n')
# name, contents (None: a folder), executable
FILES = [('game.exe', b'MZ' * 500, True), ('README.txt', b'read me\r\n' * 40, False),
         ('images/', None, False), ('images/b.pcx', bytes(range(256)) * 8, False),
         ('images/A.pcx', b'\n' * 300, False), ('sounds/', None, False),
         ('sounds/one.wav', b'RIFF' + b'\x01' * 900, False), ('sounds-old', b'x', False),
         ('empty/', None, False)]


def make(top, order, umask, mtime):
    """Writes FILES under top in the given order, with the umask and mtime."""
    old = os.umask(umask)
    try:
        os.makedirs(top)
        for name, data, exe in order:
            path = os.path.join(top, name)
            if data is None:
                os.makedirs(path, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(data)
            if exe:
                os.chmod(path, 0o777 & ~umask)
            os.utime(path, (mtime, mtime))
    finally:
        os.umask(old)


def zip_time(epoch):
    """The zip's date fields for an epoch: UTC, in two-second steps."""
    t = time.gmtime(epoch)
    return t[:5] + (t.tm_sec // 2 * 2,)


def mkzip(out, folder, cwd=None, script=MKZIP, flags=(), **env):
    """Runs mkzip with env added to (or, for None, taken from) the environment."""
    full = dict(os.environ)
    for k, v in env.items():
        if v is None:
            full.pop(k, None)
        else:
            full[k] = v
    return subprocess.run([script] + list(flags) + [out, folder], cwd=cwd, env=full,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def test_same_files_give_the_same_bytes(tmp_path):
    make(str(tmp_path / 'a' / 'fourtones'), FILES, 0o022, 1000000000)
    make(str(tmp_path / 'b' / 'deeper' / 'fourtones'), FILES[::-1], 0o077, 1900000000)
    one = mkzip(str(tmp_path / 'one.zip'), 'fourtones', cwd=str(tmp_path / 'a'),
                SOURCE_DATE_EPOCH=str(EPOCH), TZ='UTC', LC_ALL='C')
    two = mkzip(str(tmp_path / 'two.zip'), str(tmp_path / 'b' / 'deeper' / 'fourtones') + '/',
                SOURCE_DATE_EPOCH=str(EPOCH), TZ='GMT-14', LC_ALL='C.UTF-8')
    assert one.returncode == 0 and two.returncode == 0, one.stderr + two.stderr
    assert (tmp_path / 'one.zip').read_bytes() == (tmp_path / 'two.zip').read_bytes()


@pytest.mark.parametrize('epoch, when, top', [
    (EPOCH, zip_time(EPOCH), 'fourtones/'),
    (0, (1980, 1, 1, 0, 0, 0), 'fourtones/'),      # the zip clock starts in 1980
    (EPOCH, zip_time(EPOCH), ''),                  # --flat: the folder's contents at the root
])
def test_every_header_is_fixed(tmp_path, epoch, when, top):
    make(str(tmp_path / 'fourtones'), FILES, 0o027, 1000000000)
    out = str(tmp_path / 'f.zip')
    run = mkzip(out, str(tmp_path / 'fourtones'), flags=() if top else ('--flat',),
                SOURCE_DATE_EPOCH=str(epoch), TZ='GMT+12')
    assert run.returncode == 0, run.stderr
    raw = open(out, 'rb').read()
    with zipfile.ZipFile(out) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        # Sorted by name, so the top folder comes first and each folder
        # before what it holds.
        assert names == sorted(([top] if top else []) + [top + n for n, _, _ in FILES])
        for i in infos:
            folder = i.filename.endswith('/')
            exe = i.filename == top + 'game.exe'
            assert i.date_time == when, i.filename
            assert i.create_system == 3 and i.extra == b'' and i.comment == b'', i.filename
            assert i.external_attr >> 16 == (0o40755 if folder else 0o100755 if exe else 0o100644), i.filename
            assert i.compress_type == (zipfile.ZIP_STORED if folder else zipfile.ZIP_DEFLATED), i.filename
            # The local header has no extra field either.
            assert struct.unpack('<H', raw[i.header_offset + 28:i.header_offset + 30])[0] == 0, i.filename
        for name, data, _ in FILES:
            if data is not None:
                assert z.read(top + name) == data
        assert z.comment == b''


def tree(base, git, changelog):
    """A source tree holding the two scripts, maybe a changelog, maybe a git repository."""
    os.makedirs(os.path.join(base, 'scripts'))
    for script in ('mkzip', 'source-date-epoch'):
        shutil.copy2(os.path.join(SOURCE, 'scripts', script), os.path.join(base, 'scripts'))
    if changelog:
        os.makedirs(os.path.join(base, 'debian'))
        with open(os.path.join(base, 'debian', 'changelog'), 'w') as f:
            f.write(CHANGELOG)
    if git:
        env = dict(os.environ, GIT_AUTHOR_DATE='@%d +0000' % EPOCH, GIT_COMMITTER_DATE='@%d +0000' % EPOCH,
                   GIT_AUTHOR_NAME='t', GIT_AUTHOR_EMAIL='t@t', GIT_COMMITTER_NAME='t', GIT_COMMITTER_EMAIL='t@t')
        for cmd in (['init', '-q'], ['add', '.'], ['commit', '-q', '-m', 'tree']):
            subprocess.run(['git', '-C', base] + cmd, check=True, env=env)


@pytest.mark.parametrize('case, env, expected', [
    ('git', None, EPOCH),
    ('git', '1234567890', 1234567890),
    ('no-git', None, CHANGELOG_EPOCH),
    ('inside-another-repo', None, CHANGELOG_EPOCH),  # packaging/package's copy
    ('nothing', None, 'set SOURCE_DATE_EPOCH'),
])
def test_time_comes_from_the_environment_the_commit_or_the_changelog(tmp_path, case, env, expected):
    base = str(tmp_path / 'src')
    if case == 'inside-another-repo':
        tree(base, git=True, changelog=True)
        base = os.path.join(base, 'build-package', 'fourtones-1.0.0')
    tree(base, git=case == 'git', changelog=case != 'nothing')
    os.makedirs(str(tmp_path / 'pack' / 'fourtones' / 'images'))
    out = str(tmp_path / 'f.zip')
    run = mkzip(out, str(tmp_path / 'pack' / 'fourtones'), script=os.path.join(base, 'scripts', 'mkzip'),
                SOURCE_DATE_EPOCH=env)
    if isinstance(expected, str):
        assert run.returncode != 0 and expected in run.stderr and not os.path.exists(out)
        return
    assert run.returncode == 0, run.stderr
    with zipfile.ZipFile(out) as z:
        assert {i.date_time for i in z.infolist()} == {zip_time(expected)}


@pytest.mark.parametrize('damage, out, words', [
    ('symlink', 'f.zip', 'neither a plain file nor a folder'),
    ('none', 'fourtones/f.zip', 'write the zip outside'),
    ('no-folder', 'f.zip', 'is not a folder'),
    ('bad-time', 'f.zip', 'whole number of seconds'),
])
def test_refuses_what_it_cannot_pack_with_one_line(tmp_path, damage, out, words):
    make(str(tmp_path / 'fourtones'), FILES, 0o022, 1000000000)
    if damage == 'symlink':
        os.symlink('README.txt', str(tmp_path / 'fourtones' / 'link.txt'))
    folder = str(tmp_path / ('missing' if damage == 'no-folder' else 'fourtones'))
    run = mkzip(str(tmp_path / out), folder, SOURCE_DATE_EPOCH='yesterday' if damage == 'bad-time' else str(EPOCH))
    assert run.returncode == 1
    assert words in run.stderr and run.stderr.startswith('mkzip: ') and run.stderr.count('\n') == 1, run.stderr
    assert not os.path.exists(str(tmp_path / out)) and not os.path.exists(str(tmp_path / out) + '.part')
