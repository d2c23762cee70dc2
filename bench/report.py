"""A benchmark's report: its groups of rows, the summary they make, and the
table they are shown in, as markdown and as text.

A report is a list of row groups (`Rows`): each sums up what the runs
measured into figures of the summary and turns the summary into its rows.
A new measure plugs into a benchmark as a group of its own in that
benchmark's ROWS, with the steps that measure it in its list of steps."""
import json
import os
import statistics
import traceback
from typing import Callable, NamedTuple

# The columns of both benchmarks' tables: the measure, the game's figure,
# the baseline's (the bare library loop, or the bare page), their ratio or
# difference, the target and whether it holds.
COLUMNS = ('Measure', '{game}', '{baseline}', 'Ratio / difference', 'Target', 'Holds')


class BenchError(Exception):
    pass


class Rows(NamedTuple):
    """One group of a report's rows.

    summarise(measured) -> {figure: value}, merged into the summary ({} when
    what it needs was not measured); rows(summary) -> [row], each row six
    strings under the table's head ([] when its figures are not in the summary)."""
    summarise: Callable
    rows: Callable


def when(key, rows):
    """rows, for a summary that has key; else no rows."""
    return lambda s: rows(s) if key in s else []


def summary(groups, measured):
    """The figures of every group, in one dict."""
    s = {}
    for g in groups:
        s.update(g.summarise(measured))
    return s


def head(game, baseline):
    """The table's head, the game's and the baseline's columns so named."""
    return tuple(c.format(game=game, baseline=baseline) for c in COLUMNS)


def table(groups, s, top):
    """The head `top` and every group's rows, in the groups' order."""
    return [top] + [r for g in groups for r in g.rows(s)]


def med(xs):
    return statistics.median(xs) if xs else float('nan')


def yes(b):
    return 'yes' if b else '**no**'


def f1(v):
    return 'n/a' if v is None else '%.1f' % v


def markdown_table(rows):
    out = ['| ' + ' | '.join(rows[0]) + ' |', '|' + '---|' * len(rows[0])]
    out += ['| ' + ' | '.join(r) + ' |' for r in rows[1:]]
    return '\n'.join(out)


def text_table(rows):
    w = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    lines = ['  '.join(c.ljust(w[i]) for i, c in enumerate(r)).rstrip() for r in rows]
    lines.insert(1, '  '.join('-' * x for x in w))
    return '\n'.join(lines)


def failure(e, trace=True):
    """What to report of an exception: a BenchError's or a failed check's
    message, else (unless trace is false) the whole traceback."""
    if isinstance(e, (BenchError, AssertionError)) or not trace:
        return ''.join(traceback.format_exception_only(type(e), e)).strip()
    return traceback.format_exc()


def write_report(out, name, markdown, data):
    """Writes name.md and name.json into out."""
    with open(os.path.join(out, name + '.md'), 'w') as f:
        f.write(markdown)
    with open(os.path.join(out, name + '.json'), 'w') as f:
        json.dump(data, f, indent=1, default=str)
