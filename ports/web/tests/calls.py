#!/usr/bin/python3
"""Which files of the web port call which, read from their sources.

A C file defines the functions and variables it does not make static; a
file uses another when it names one of them. The page side (a .js file
given to emcc's --js-library) defines the keys of its library object, which
C calls by their own names, and calls C's function f as _f. Names in
comments and in C's strings do not count, nor a function handed over as a
pointer under another name: that is how a driver gives the wait its hook.

    calls.py [FOLDER]   prints the graph of FOLDER (the port's src/) and
                        exits 1 if two files call each other, directly or
                        round a loop
"""
import os
import re
import sys

WORD = re.compile(r'[A-Za-z_]\w*')
# What goes before a top-level definition's name and makes it no definition
# another file can use.
PRIVATE = {'static', 'typedef', 'extern'}


def strip_c(text):
    """C source without comments, strings, character constants and preprocessor lines."""
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
    text = re.sub(r'//[^\n]*', ' ', text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    # Preprocessor lines, with their continuations.
    return re.sub(r'(?m)^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', ' ', text)


def strip_js(text):
    """JavaScript source without comments (its strings stay: Module['_f'] calls too)."""
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
    return re.sub(r'(?m)(^|[^:\\])//[^\n]*', r'\1', text)


def c_definitions(code):
    """The names a stripped C file defines for other files: its top-level
    functions and variables that are not static."""
    names, depth, head = set(), 0, ''
    for token in re.finditer(r'[{};]|[^{};]+', code):
        t = token.group()
        if t == '{':
            if depth == 0:
                define(names, head, body=True)
                head = ''
            depth += 1
        elif t == '}':
            depth -= 1
            if depth == 0:
                head = ''
        elif depth == 0:
            if t == ';':
                define(names, head, body=False)
                head = ''
            else:
                head += t
    return names


def define(names, head, body):
    """Adds what one top-level declaration head defines to names."""
    words = WORD.findall(head)
    if not words or PRIVATE & set(words):
        return
    before_init = head.split('=', 1)[0]
    if '(' in before_init and '=' not in head:
        if not body:
            return          # a function declared, defined elsewhere
        name = WORD.findall(before_init.split('(', 1)[0])
    else:
        name = WORD.findall(before_init.split('[', 1)[0])
    if name:
        names.add(name[-1])


def js_definitions(code):
    """The functions a library object offers C: the keys at its top level
    that are not internal ($name) or an entry's settings (name__deps, ...)."""
    flat = re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', "''", code)
    names, depth = set(), 0
    for token in re.finditer(r'(?m)[{}]|^\s*([A-Za-z_]\w*)\s*:', flat):
        if token.group() == '{':
            depth += 1
        elif token.group() == '}':
            depth -= 1
        elif depth == 1 and '__' not in token.group(1)[1:]:
            names.add(token.group(1))
    return names


def graph(folder):
    """{file: {files it uses}} for the .c and .js files of folder."""
    files = sorted(f for f in os.listdir(folder) if f.endswith(('.c', '.js')))
    code, defined = {}, {}
    for f in files:
        with open(os.path.join(folder, f), encoding='utf-8') as src:
            text = src.read()
        if f.endswith('.c'):
            code[f] = strip_c(text)
            names = c_definitions(code[f])
        else:
            code[f] = strip_js(text)
            names = js_definitions(code[f])
        for n in names:
            defined.setdefault(n, f)
    edges = {f: set() for f in files}
    for f in files:
        for word in set(WORD.findall(code[f])):
            if f.endswith('.js') and word.startswith('_') and defined.get(word[1:], '').endswith('.c'):
                word = word[1:]
            owner = defined.get(word)
            if owner and owner != f:
                edges[f].add(owner)
    return edges


def loops(edges):
    """The groups of files that reach each other (strongly connected, two or more)."""
    index, low, stack, on, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                out.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return out


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
    edges = graph(folder)
    for f in sorted(edges):
        print('%-24s -> %s' % (f, ', '.join(sorted(edges[f])) or '(nothing)'))
    bad = loops(edges)
    for group in bad:
        print('these call each other: %s' % ', '.join(group), file=sys.stderr)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
