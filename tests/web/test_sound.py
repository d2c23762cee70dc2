"""The page's sound in headless Chromium: the library's mixer feeds an audio
worklet node, not a script node on the page's thread. Over a whole
demonstration the worklet never has to play silence for want of a block (its
own count of such frames stays 0) and the tones heard are the colours shown;
with the page's thread held busy for longer than the worklet's ring lasts, the
frames it could not fill are counted, about as many as the stall was long.
Through the worklet and through the script node the page falls back on where
worklets are missing, each tone of a round, demonstrated and entered, plays
on both channels, from an audio context made for interaction (its latency an
interactive context's, not a playback one's); through the worklet each tone
starts within a block of its call."""
import base64
import time

import numpy as np
import pytest

import harness as H

STALL = 0.4         # seconds the page's thread is held busy, in the stalled case

BUSY = '(function () { var t = performance.now(); while (performance.now() - t < %d); return 1; })()'


# A stall as its tone starts: the tone comes back loud after the gap, two pieces to the ear.
EARLY = 0.2


@pytest.mark.parametrize('stall, into', [(0, 0), (STALL, 0.2), (EARLY, 0)],
                         ids=['steady', 'stalled', 'stalled as a tone starts'])
def test_demonstration_underruns(chromium, server, board, tones, stall, into):
    p = H.PagePlayer(chromium, board)
    enter = p.open(server.url()).start()
    if stall:
        # Into the first colour, while its tone sounds.
        assert H.wait_until(lambda: board.lit_codes(chromium.grab()), 10, 0.02), 'no colour lit after Enter'
        time.sleep(into)
        chromium.js(BUSY % (stall * 1000))
    demo = p.watch_demonstration(None, since=enter)
    seq, _, _ = demo.decode(3)
    time.sleep(0.3)         # the last tone's blocks reach the recorder
    node = chromium.js('({kind: Module.audioNode && Module.audioNode.constructor.name, '
                       'underruns: Module.audioUnderruns, rate: Module.audioContext.sampleRate})')
    assert node['kind'] == 'AudioWorkletNode', 'the page plays through a %s' % node['kind']
    underruns = node['underruns']
    sound = chromium.sound()
    segs, joins = sound.join_dropouts(sound.segments(tones), chromium.dropouts())
    heard = [c for c, _, _, _ in segs]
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
        # The tone the stall fell in is still one tone, its gap a counted dropout.
        assert heard == seq, 'heard %s, the canvas showed %s (%d dropouts joined)' % (
            [H.NAMES[c] for c in heard], [H.NAMES[c] for c in seq], len(joins))
    H.measured('sound', '%s: %s, %d frames of underrun, heard %s%s' % (
        'stalled %d ms %d ms into a tone' % (stall * 1000, into * 1000) if stall else 'steady', node['kind'],
        underruns, [H.NAMES[c] for c in heard],
        ''.join(', %s split by %.0f ms of dropout' % (H.NAMES[c], gap * 1000) for c, _, gap, _ in joins)))


# What a player's browser may lack: audio worklets, taken from the page before
# its scripts run (kept aside for the test's own tap).
NO_WORKLET = 'window.__Worklet = window.AudioWorkletNode; delete window.AudioWorkletNode;'

# A tap at the page's audio node, on the audio thread: each channel's every
# frame as 16-bit samples, with the context frame of the first (the worklet
# scope's currentFrame), two channels kept apart; and the context's clock at
# each picture the page puts on its canvas.
TAP = r'''(function () {
  const ctx = Module.audioContext, Worklet = window.__Worklet || window.AudioWorkletNode;
  const T = window.__tap = {chunks: [], rests: [], ready: false};
  const code = 'registerProcessor("webtest-tap", class extends AudioWorkletProcessor {' +
    ' process(inputs) { const c = inputs[0]; if (c.length) this.port.postMessage(' +
    '   [currentFrame, c[0].slice(), (c[1] || new Float32Array(c[0].length)).slice()]); return true; } });';
  const url = URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
  ctx.audioWorklet.addModule(url).then(function () {
    // Two channels as they are: a one-channel node is not spread to both.
    const tap = new Worklet(ctx, 'webtest-tap', {numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1],
                                                 channelCount: 2, channelCountMode: 'explicit',
                                                 channelInterpretation: 'discrete'});
    tap.port.onmessage = function (e) { T.chunks.push(e.data); };
    Module.audioNode.connect(tap);
    tap.connect(ctx.destination);
    T.ready = true;
  });
  const setTimer = window.setTimeout;
  window.setTimeout = function (fn, ms, ...args) {
    if (ms >= 400) T.rests.push(ctx.currentTime);
    return setTimer.call(window, fn, ms, ...args);
  };
  // Each channel from the first frame on, as base64 of 16-bit samples.
  T.take = function () {
    const n = T.chunks.reduce(function (s, c) { return s + c[1].length; }, 0);
    const out = [new Int16Array(n), new Int16Array(n)];
    let at = 0;
    T.chunks.forEach(function (c) {
      for (let k = 0; k < 2; k++) {
        for (let i = 0; i < c[1].length; i++)
          out[k][at + i] = Math.max(-32768, Math.min(32767, Math.round(c[k + 1][i] * 32767)));
      }
      at += c[1].length;
    });
    function b64(a) {
      const bytes = new Uint8Array(a.buffer);
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    }
    return {first: T.chunks.length ? T.chunks[0][0] : 0, left: b64(out[0]), right: b64(out[1]), rests: T.rests};
  };
  return 1;
})()'''

# The game's audio context beside one made each way in the same browser, at its rate.
LATENCIES = '''(function () {
  const a = Module.audioContext, Base = Object.getPrototypeOf(window.AudioContext);
  const r = {kind: Module.audioNode.constructor.name, step: Module.audioNode.bufferSize || Module.audioStep,
             rate: a.sampleRate, game: a.baseLatency};
  ['interactive', 'playback'].forEach(function (hint) {
    const c = new Base({latencyHint: hint, sampleRate: a.sampleRate});
    r[hint] = c.baseLatency;
    c.close();
  });
  return r;
})()'''

# How late the page's own timers fire now: the most of twenty 4 ms waits, in
# ms, in window.__late once they are over.
LATENESS = '''(function () {
  let worst = 0, n = 0;
  window.__late = null;
  (function next() {
    const t = performance.now();
    setTimeout(function () {
      worst = Math.max(worst, performance.now() - t - 4);
      if (++n < 20) next(); else window.__late = worst;
    }, 4);
  })();
  return 1;
})()'''


def channel(data, rate, first):
    """A Sound-like recording of one channel's base64 samples from context frame first."""
    rec = H.Recording('')
    rec.rate = rate
    rec.samples = np.frombuffer(base64.b64decode(data), dtype='<i2').astype(np.float64)
    rec.times = (first + np.arange(len(rec.samples))) / rate
    return rec


@pytest.mark.parametrize('worklet', [True, False], ids=['worklet', 'script node where worklets are missing'])
def test_each_tone_on_both_channels_at_once(chromium, server, board, tones, worklet):
    script = None if worklet else chromium.cdp('Page.addScriptToEvaluateOnNewDocument',
                                                {'source': NO_WORKLET})['identifier']
    try:
        p = H.PagePlayer(chromium, board).open(server.url())
        p.wait_instructions()
    finally:
        if script:
            chromium.cdp('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script})
    # A key the game does not read makes the page's sound, so the tap listens
    # before the first tone and no tone is judged while the sound starts.
    chromium.key('a')
    assert H.wait_until(lambda: chromium.js('!!(Module.audioNode && Module.audioContext.state === "running")'),
                        5, 0.05), 'a key press did not start the page\'s sound'
    chromium.js(TAP)
    assert H.wait_until(lambda: chromium.js('window.__tap.ready'), 5, 0.05), 'the test\'s tap did not start'
    node = chromium.js(LATENCIES)
    assert node['kind'] == ('AudioWorkletNode' if worklet else 'ScriptProcessorNode'), \
        'the page plays through a %s' % node['kind']
    # Made for interaction: its latency is an interactive context's, where the
    # browser tells that from one made for playback.
    assert node['interactive'] != node['playback'], 'this browser gives both kinds of context %s s' % node['game']
    assert node['game'] == node['interactive'], 'the page\'s audio context has a latency of %.1f ms, one made ' \
        'for playback %.1f ms, for interaction %.1f ms' % (node['game'] * 1000, node['playback'] * 1000,
                                                         node['interactive'] * 1000)
    chromium.js(LATENESS)
    assert H.wait_until(lambda: chromium.js('window.__late !== null'), 5, 0.05), 'the page\'s timers did not run'
    lateness = chromium.js('window.__late') / 1000.0

    demo = p.watch_demonstration(3, since=p.key('Return'))
    for i, c in enumerate(demo.colours):
        p.enter_colour(c, kind='key', hold=0.05, last=i == 2)
    assert p.wait_status(H.CORRECT[0], 5)[0] is not None, 'the round was not cleared'
    time.sleep(0.6)         # the last press's tone ends
    taken = chromium.js('window.__tap.take()')
    played = demo.colours * 2
    sides = {side: channel(taken[side], node['rate'], taken['first']).segments(tones)
             for side in ('left', 'right')}
    for side, segs in sides.items():
        assert [c for c, _, _, _ in segs] == played, 'the %s channel played %s, the canvas showed %s' % (
            side, [H.NAMES[c] for c, _, _, _ in segs], [H.NAMES[c] for c in played])
    if not worklet:
        return
    # Each tone from the block after its call: the game rests just after the
    # call, and the context's clock then says what the audio thread has
    # rendered. Allowed: a block of the node, a render period of the context,
    # and the page's timer lateness measured above.
    step = node['step'] / node['rate']
    allowed = step + node['game'] + lateness
    # The rests in order: each tone's, then the verdict's.
    rests = taken['rests']
    assert len(rests) > len(played), 'the game rested %d times for %d tones' % (len(rests), len(played))
    lags = [onset - called for (_, onset, _, _), called in zip(sides['left'], rests)]
    assert max(lags) <= allowed, 'tones started %s ms after their calls (allowed %.1f ms: block %.1f, ' \
        'context %.1f, timers late %.1f)' % ([round(x * 1000, 1) for x in lags], allowed * 1000, step * 1000,
                                            node['game'] * 1000, lateness * 1000)
    H.measured('sound', '%s: tones %s ms after their calls, allowed %.1f' % (
        node['kind'], [round(x * 1000, 1) for x in lags], allowed * 1000))
