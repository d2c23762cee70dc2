"""The notes of the probe (probe.c) preloaded into a program, and what the
benchmarks read from them: the tones the game asked for and the steps the
library sets. The probe writes a line a note, its kind, its moment on the
monotonic clock and the note's values; probe.c lists the kinds."""
import os

from common import step_ms
from report import BenchError


def environment(probe, log):
    """What a program's environment needs for the probe to note into log,
    a fresh file (any old one is removed)."""
    if os.path.exists(log):
        os.remove(log)
    return {'LD_PRELOAD': probe, 'BENCH_PROBE': log}


class Notes:
    """The notes of one program's run: of each kind, its notes in time order,
    each [moment, value, ...]. A program that wrote none has no notes."""

    def __init__(self, path):
        self.kinds = {}
        if os.path.exists(path):
            with open(path) as f:
                for line in f:
                    w = line.split()
                    self.kinds.setdefault(w[0], []).append([float(x) for x in w[1:]])
        for v in self.kinds.values():
            v.sort()

    def times(self, kind, t0=float('-inf'), t1=float('inf')):
        """The moments of every note of a kind within [t0, t1]."""
        return [n[0] for n in self.kinds.get(kind, []) if t0 <= n[0] <= t1]

    def all(self, kind):
        """Every note of a kind, [moment, value, ...]."""
        return self.kinds.get(kind, [])

    def underruns(self):
        """The moments ALSA told the program its stream ran dry: one underrun
        may be told by more than one call before it is recovered."""
        xruns = self.times('xrun')
        return [t for i, t in enumerate(xruns) if not i or t - xruns[i - 1] > 0.005]

    def mix_frames(self):
        """The frames the library handed ALSA in each of its writes."""
        return [int(n[1]) for n in self.all('mix')]

    def asked_pace(self, seq, t0, t1, duration):
        """The colours of one demonstration (seq, between t0 and t1, `duration`
        ms each) as the game asked for them: [(code, play call, ms to the next
        play or the stop, error ms)]."""
        plays = self.times('play', t0, t1)
        if len(plays) != len(seq):
            raise BenchError('the game started %d tones during a demonstration of %d' % (len(plays), len(seq)))
        stops = self.times('stop', plays[-1] + 1e-9)
        if not stops:
            raise BenchError('the game never stopped the last tone of a demonstration')
        ends = plays[1:] + [stops[0]]
        return [(c, a, 1000 * (b - a), 1000 * (b - a) - duration) for c, a, b in zip(seq, plays, ends)]

    def tone_call(self, t0, t1):
        """The first play_sample within [t0, t1] and the stop_sample after it, or None."""
        play = self.times('play', t0, t1)
        stop = self.times('stop', play[0] + 1e-9) if play else []
        return (play[0], stop[0]) if stop else None

    def mix_step_ms(self):
        """The library's (or the game's own driver's) mixing step: the median
        step between its writes to ALSA."""
        return step_ms(self.times('mix'))
