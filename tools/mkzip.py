#!/usr/bin/env python3
"""Packs a folder into a zip that is the same bytes wherever and whenever it
is made from the same files.

Usage: tools/mkzip.py [--flat] OUT.zip DIR

The zip holds DIR under its own name, or with --flat what DIR holds at its
root (as HTML5 game sites want a web build). Entries are sorted by name, each folder
before what it holds; every entry carries the time SOURCE_DATE_EPOCH (taken
from scripts/source-date-epoch when the environment has none), Unix modes
0755 for folders and executables and 0644 for other files, no extra fields,
and is deflated at level 9. Only plain files and folders are packed.
"""
import os
import stat
import subprocess
import sys
import time
import zipfile

LEVEL = 9
# The zip format's clock starts in 1980 and counts two-second steps to 2107.
DOS_FIRST = 315532800
DOS_LAST = 4354819198


def fail(message):
    """Ends the program with one line saying what is wrong."""
    sys.stderr.write('mkzip: %s\n' % message)
    sys.exit(1)


def source_date_epoch():
    """The build's timestamp in seconds, from the environment or the source."""
    value = os.environ.get('SOURCE_DATE_EPOCH')
    if not value:
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'scripts', 'source-date-epoch')
        run = subprocess.run([script], stdout=subprocess.PIPE, text=True)
        if run.returncode != 0:
            sys.exit(1)
        value = run.stdout.strip()
    if not value.isdigit():
        fail('SOURCE_DATE_EPOCH must be a whole number of seconds, not %r' % value)
    return int(value)


def dos_time(epoch):
    """The zip's date fields for the epoch, read as UTC so the time zone can't matter."""
    return time.gmtime(min(max(epoch, DOS_FIRST), DOS_LAST))[:6]


def entries(top, flat=False):
    """(name in the zip, path, is folder) for the folder and all it holds, sorted."""
    base = '' if flat else os.path.basename(os.path.abspath(top)) + '/'
    found = [] if flat else [(base, top, True)]
    for folder, dirs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        prefix = base + ('' if rel == '.' else rel.replace(os.sep, '/') + '/')
        for name in dirs + files:
            path = os.path.join(folder, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISDIR(mode):
                found.append((prefix + name + '/', path, True))
            elif stat.S_ISREG(mode):
                found.append((prefix + name, path, False))
            else:
                fail('%s is neither a plain file nor a folder; only those are packed' % path)
    # A folder's name ends in '/', so it sorts before everything inside it.
    return sorted(found, key=lambda e: e[0].encode('utf-8'))


def info(name, path, is_dir, when):
    """The entry's header: fixed time, Unix modes, nothing from the machine."""
    zi = zipfile.ZipInfo(name, date_time=when)
    zi.create_system = 3
    if is_dir:
        zi.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
        zi.compress_type = zipfile.ZIP_STORED
    else:
        executable = os.stat(path).st_mode & 0o111
        zi.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
        zi.compress_type = zipfile.ZIP_DEFLATED
    return zi


def pack(out, top, epoch, flat=False):
    """Writes the zip of the folder top to out, replacing it only when done."""
    when = dos_time(epoch)
    found = entries(top, flat)
    part = out + '.part'
    try:
        with zipfile.ZipFile(part, 'w') as z:
            for name, path, is_dir in found:
                zi = info(name, path, is_dir, when)
                if is_dir:
                    z.writestr(zi, b'')
                else:
                    with open(path, 'rb') as f:
                        z.writestr(zi, f.read(), compresslevel=LEVEL)
    except OSError as e:
        if os.path.exists(part):
            os.remove(part)
        fail('could not write %s: %s' % (out, e))
    os.replace(part, out)


def main(argv):
    """Checks the arguments and packs."""
    flat = argv[1:2] == ['--flat']
    if flat:
        argv = argv[:1] + argv[2:]
    if len(argv) != 3:
        fail('usage: mkzip [--flat] OUT.zip DIR')
    out, top = argv[1], argv[2]
    if not os.path.isdir(top):
        fail('%s is not a folder; give the folder to pack' % top)
    if os.path.realpath(out).startswith(os.path.join(os.path.realpath(top), '')):
        fail('%s is inside %s; write the zip outside the folder it packs' % (out, top))
    pack(out, top, source_date_epoch(), flat)


if __name__ == '__main__':
    main(sys.argv)
