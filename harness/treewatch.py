"""Whether a run wrote into the source tree: ``python3 -m harness.treewatch
note ROOT NOTES`` writes down every path under ROOT (but .git and the build
folders at its top), ``check ROOT NOTES`` fails naming each path that has
come since."""
import os
import sys

# Where builds and Debian's build of the package may write, at the tree's top.
SKIPPED = ('.git', 'build', 'obj-')


def paths(root):
    """Every folder and file under root, relative, but the skipped ones at its top."""
    found = set()
    for top, dirs, files in os.walk(root):
        if top == root:
            dirs[:] = [d for d in dirs if not d.startswith(SKIPPED)]
            files = [f for f in files if f != '.git']
        rel = os.path.relpath(top, root)
        for name in dirs + files:
            found.add(os.path.normpath(os.path.join(rel, name)))
    return found


def main(argv):
    what, root, notes = argv
    if what == 'note':
        with open(notes, 'w') as f:
            f.write(''.join(p + '\n' for p in sorted(paths(root))))
        return 0
    with open(notes) as f:
        before = set(f.read().splitlines())
    new = sorted(paths(root) - before)
    for p in new:
        print('written into the source tree: %s' % p)
    print('%d new paths under %s since %s' % (len(new), root, notes))
    return 1 if new else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
