"""The page's sound in headless Chromium: the library's mixer feeds an audio
worklet node, not a script node on the page's thread. Over a whole
demonstration the worklet never has to play silence for want of a block (its
own count of such frames stays 0) and the tones heard are the colours shown;
with the page's thread held busy for longer than the worklet's ring lasts, the
frames it could not fill are counted, about as many as the stall was long."""
import time

import pytest

import harness as H

STALL = 0.4         # seconds the page's thread is held busy, in the stalled case

BUSY = '(function () { var t = performance.now(); while (performance.now() - t < %d); return 1; })()'


@pytest.mark.parametrize('stall', [0, STALL], ids=['steady', 'stalled'])
def test_demonstration_underruns(chromium, server, board, tones, stall):
    p = H.PagePlayer(chromium, board)
    enter = p.open(server.url()).start()
    if stall:
        # Into the first colour, while its tone sounds.
        assert H.wait_until(lambda: board.lit_codes(chromium.grab()), 10, 0.02), 'no colour lit after Enter'
        time.sleep(0.2)
        chromium.js(BUSY % (stall * 1000))
    demo = p.watch_demonstration(None, since=enter)
    seq, _, _ = H.decode(demo.samples, 3)
    time.sleep(0.3)         # the last tone's blocks reach the recorder
    node = chromium.js('({kind: Module.audioNode && Module.audioNode.constructor.name, '
                       'underruns: Module.audioUnderruns, rate: Module.audioContext.sampleRate})')
    assert node['kind'] == 'AudioWorkletNode', 'the page plays through a %s' % node['kind']
    underruns = node['underruns']
    heard = [c for c, _, _, _ in chromium.sound().segments(tones)]
    if not stall:
        assert underruns == 0, 'the worklet played %d frames (%.1f ms) of silence for want of a block' % (
            underruns, 1000.0 * underruns / node['rate'])
        assert heard == seq, 'heard %s, the canvas showed %s' % ([H.NAMES[c] for c in heard],
                                                                [H.NAMES[c] for c in seq])
    else:
        # The ring rides out its own length of the stall (tens of ms); the
        # rest is silence, and nothing else is counted.
        ms = 1000.0 * underruns / node['rate']
        assert stall * 1000 / 2 <= ms <= stall * 1000, 'a %d ms stall of the page counted as %.1f ms of ' \
            'underrun' % (stall * 1000, ms)
    H.measured('sound', '%s: %s, %d frames of underrun, heard %s' % (
        'stalled %d ms' % (stall * 1000) if stall else 'steady', node['kind'], underruns,
        [H.NAMES[c] for c in heard]))
