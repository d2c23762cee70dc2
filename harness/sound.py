"""What the game played: its tones' frequencies, and the capture ALSA's file
plugin hands to bb_reader.py."""
import os
import struct
import sys
import wave

import numpy as np

from .gamefiles import TONES
from .config import paths

# The capture's reader, run by ALSA's file plugin for every game a session starts.
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'bb_reader.py')
PYTHON = sys.executable


def dominant_frequency(samples, rate):
    """The strongest frequency of samples (Hz), refined between FFT bins."""
    x = samples - samples.mean()
    spec = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    k = int(np.argmax(spec[1:])) + 1
    if 1 <= k < len(spec) - 1:      # parabolic refinement of the peak
        a, b, c = np.log(spec[k - 1:k + 2] + 1e-12)
        k = k + 0.5 * (a - c) / (a - 2 * b + c)
    return k * rate / len(x)


def read_wav(path):
    """(mono float samples, rate) of a PCM WAV file."""
    with wave.open(path) as w:
        n, ch, width, rate = w.getnframes(), w.getnchannels(), w.getsampwidth(), w.getframerate()
        raw = w.readframes(n)
    if width == 1:
        a = np.frombuffer(raw, dtype=np.uint8).astype(np.float64) - 128.0
    else:
        a = np.frombuffer(raw, dtype='<i2').astype(np.float64)
    return a.reshape(-1, ch).mean(axis=1), rate


class Tones:
    """The four tones' dominant frequencies, learned from the game's own sounds/*.wav."""

    def __init__(self, run_dir=None):
        run_dir = run_dir or paths().run_dir
        self.freq = {}
        for code, name in TONES.items():
            x, rate = read_wav(os.path.join(run_dir, name))
            # Judge the steady middle of the tone, not its attack or release.
            mid = x[len(x) // 4: 3 * len(x) // 4] if len(x) > 400 else x
            self.freq[code] = dominant_frequency(mid, rate)


class Recording:
    """What the game played, as ALSA's file plugin handed it to bb_reader.py.

    ``load()`` parses the capture; afterwards ``rate``, ``samples`` (mono float)
    and ``times`` (monotonic arrival time of each sample frame) are set.
    """

    def __init__(self, path):
        self.path = path
        self.rate = None
        self.samples = np.zeros(0)
        self.times = np.zeros(0)
        self.records = np.zeros((0, 2))     # (arrival, frames) of each record of sound

    def load(self):
        """Parses every complete record written so far; returns self."""
        try:
            with open(self.path, 'rb') as f:
                data = f.read()
        except FileNotFoundError:
            data = b''
        stamps, chunks, pos = [], [], 0
        while pos + 12 <= len(data):
            t, n = struct.unpack_from('<dI', data, pos)
            if pos + 12 + n > len(data):
                break
            chunks.append(data[pos + 12:pos + 12 + n])
            stamps.append((t, n))
            pos += 12 + n
        stream = b''.join(chunks)
        if len(stream) < 44 or stream[:4] != b'RIFF':
            return self
        # Walk the RIFF chunks to 'fmt ' and 'data'.
        off, fmt, data_off = 12, None, None
        while off + 8 <= len(stream):
            cid, size = stream[off:off + 4], struct.unpack_from('<I', stream, off + 4)[0]
            if cid == b'fmt ':
                fmt = struct.unpack_from('<HHIIHH', stream, off + 8)
            if cid == b'data':
                data_off = off + 8
                break
            off += 8 + size
        if fmt is None or data_off is None:
            return self
        channels, self.rate, bits = fmt[1], fmt[2], fmt[5]
        assert bits == 16, 'recording is not 16-bit'
        frame_bytes = 2 * channels
        nframes = (len(stream) - data_off) // frame_bytes
        pcm = np.frombuffer(stream[data_off:data_off + nframes * frame_bytes], dtype='<i2')
        self.samples = pcm.reshape(-1, channels).astype(np.float64).mean(axis=1)
        # Each frame's time: its chunk's arrival, less what followed it in that chunk.
        ends = np.cumsum([n for _, n in stamps]) - data_off
        arrive = np.array([t for t, _ in stamps])
        idx = np.arange(nframes)
        last_byte = data_off + (idx + 1) * frame_bytes - 1
        ci = np.searchsorted(np.cumsum([n for _, n in stamps]), last_byte, side='right')
        ci = np.minimum(ci, len(stamps) - 1)
        after = (ends[ci] - (idx + 1) * frame_bytes) / frame_bytes
        # A chunk that came late may carry a backlog; keep time running forward.
        self.times = np.maximum.accumulate(arrive[ci] - np.maximum(after, 0) / self.rate)
        sound = ends > 0
        self.records = np.column_stack([arrive[sound], np.diff(np.concatenate([[0], np.maximum(ends, 0)]))[sound]
                                        / frame_bytes])
        return self

    def slack(self, t0, t1, ahead=0.0):
        """How far the time between two onsets (or an onset and its end)
        between t0 and t1 may differ from what the game asked, in seconds: the
        step the sound came in (the median record: a tone is mixed with the
        next one), ahead (a card's period: the mix lands up to one further
        ahead of what plays),
        the spread of this recording's own lateness there (a record taken late
        dates its frames late: its arrival off the line its neighbours keep,
        which may run a little slower or faster than the clock), and the
        millisecond each onset is found to."""
        arrive, frames = self.records[:, 0], self.records[:, 1]
        here = (arrive >= t0) & (arrive <= t1)
        spread = 0.0
        if here.sum() > 2:
            played = np.cumsum(frames)[here] / self.rate
            off = arrive[here] - np.polyval(np.polyfit(played, arrive[here], 1), played)
            spread = float(off.max() - off.min())
        step = float(np.median(frames[here] if here.any() else frames)) / self.rate
        return step + ahead + spread + 2 * max(1, self.rate // 1000) / self.rate

    def segments(self, tones, t0=None, t1=None):
        """Tones heard between t0 and t1: a list of (code, onset, end, seconds).

        The tones start with a sharp attack and then decay, so an onset is a jump
        of the 1 ms level by more than 12 dB over the level just before it; a
        repeated colour is two onsets even without a pause.  A tone ends at the
        next onset or where the signal falls to digital silence.  Its colour is
        the learned frequency that the first 40 ms project on most strongly.
        """
        if self.rate is None or len(self.samples) == 0:
            return []
        i0 = 0 if t0 is None else int(np.searchsorted(self.times, t0))
        i1 = len(self.times) if t1 is None else int(np.searchsorted(self.times, t1))
        x, tt = self.samples[i0:i1], self.times[i0:i1]
        blk = max(1, self.rate // 1000)
        nb = len(x) // blk
        if nb < 20:
            return []
        rms = np.sqrt((x[:nb * blk].reshape(nb, blk) ** 2).mean(axis=1))
        bt = tt[:nb * blk:blk]
        # Level over the 2..12 ms before each block.
        pad = np.concatenate([np.zeros(12), rms])
        before = np.lib.stride_tricks.sliding_window_view(pad, 11)[:nb].max(axis=1)
        loud = 0.2 * rms.max()
        cand = (rms > loud) & (rms > 4 * before)
        onsets = []
        for i in np.flatnonzero(cand):
            if onsets and i - onsets[-1] < 30:
                continue
            # Back up to the first block of the attack.
            j = i
            while j > 0 and rms[j - 1] > 0.05 * rms[i] and rms[j - 1] > 2 * before[i] and i - j < 5:
                j -= 1
            onsets.append(j)
        silent = rms < 0.5
        segs = []
        codes = sorted(tones.freq)
        for k, j in enumerate(onsets):
            stop = onsets[k + 1] if k + 1 < len(onsets) else nb
            quiet = np.flatnonzero(silent[j:stop])
            e = j + quiet[0] if len(quiet) else stop
            a = j * blk + blk
            w = x[a:a + int(0.04 * self.rate)]
            n = np.arange(len(w)) / self.rate
            win = np.hanning(len(w))
            power = [abs(np.dot(w * win, np.exp(-2j * np.pi * tones.freq[c] * n))) for c in codes]
            code = codes[int(np.argmax(power))]
            end = bt[e] if e < nb else tt[-1]
            segs.append((code, bt[j], end, end - bt[j]))
        return segs

