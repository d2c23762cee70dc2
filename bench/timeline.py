"""The tone timeline of a desktop run: each demonstration's colours as
expected, asked for, heard and seen lit, on one clock."""
import os

from common import DURATIONS
from desktoprows import worst

COLOURS = {1: '#d62728', 2: '#2ca02c', 3: '#1f77b4', 4: '#e6b800'}


def timeline_bars(rd):
    """The rows of one demonstration's timeline: (label, [(start ms, length ms, code)], errors or None)."""
    d = DURATIONS[rd['round']]
    t0 = rd['heard'][0][1]
    return [
        ('expected', [(i * d, d, c) for i, c in enumerate(rd['seq'])], None),
        ('asked (game)', [(1000 * (c[1] - t0), c[2], c[0]) for c in rd['called']], rd['called']),
        ('heard', [(1000 * (c[1] - t0), c[2], c[0]) for c in rd['heard']], rd['heard']),
        ('seen lit', [(1000 * (a - t0), 1000 * (b - a), c) for c, a, b in rd['runs']], None),
    ]


def draw_demonstration(ax, rd):
    rows = timeline_bars(rd)
    for k, (label, bars, errs) in enumerate(reversed(rows)):
        y = 10 * k
        ax.broken_barh([(x, w) for x, w, _ in bars], (y, 8), facecolors=[COLOURS[c] for _, _, c in bars],
                       edgecolor='black', linewidth=0.5)
        for (x, w, _), e in zip(bars, errs or ()):
            ax.text(x + w / 2, y + 4, '%+.1f ms' % e[3], ha='center', va='center', fontsize=8,
                    color='white', fontweight='bold')
    d = DURATIONS[rd['round']]
    for i in range(len(rd['seq']) + 1):
        ax.axvline(i * d, color='grey', linewidth=0.5, linestyle=':')
    ax.set_yticks([4 + 10 * k for k in range(len(rows))])
    ax.set_yticklabels([label for label, _, _ in reversed(rows)])
    ax.set_xlim(-150, 5 * 1000 + 100)
    ax.set_ylim(-2, 10 * len(rows))
    ax.set_title('Round %d: %d colours of %d ms; largest error heard %.1f ms, asked %.1f ms' % (
        rd['round'], len(rd['seq']), d, worst(rd['heard']), worst(rd['called'])), fontsize=10)


def draw_timeline(r, path):
    """Each demonstration of one run: the colours expected, asked for by the
    game (its play_sample calls), heard in the recording and seen lit on the
    screen, all on one clock from the first tone heard."""
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(3, 1, figsize=(11, 8))
    for ax, rd in zip(axes, r['rounds']):
        draw_demonstration(ax, rd)
    axes[-1].set_xlabel('ms from the first tone heard (labels: each colour\'s length minus duration)')
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def timeline(runs, out, errors):
    """The timeline of the run whose pace is the median one; its path, or None."""
    ok = [r for r in runs if 'error' not in r]
    if not ok:
        return None
    path = os.path.join(out, 'timeline.png')
    try:
        pick = sorted(ok, key=lambda r: max(worst(rd['heard']) for rd in r['rounds']))
        draw_timeline(pick[len(pick) // 2], path)
    except Exception as e:
        errors.append('timeline picture: %s' % e)
        return None
    return path if os.path.exists(path) else None
