// The sound benchmark's probe, put into the page before any of its scripts
// (bench/weblatency.py): it listens at the output of the page's own audio
// node (a script or worklet node connected to a gain node) through an audio
// worklet of its own, which hands back every frame with its place on the
// context's clock, and it notes the page's rests and pictures, from which the
// game's play_sample calls are timed. All of it in window.__latency.
(function () {
  'use strict';
  const L = window.__latency = {blocks: [], clock: [], waits: [], presents: [], rate: 0, attached: null,
                                base: null, output: null};
  const Base = window.AudioContext || window.webkitAudioContext;
  if (!Base || !window.AudioWorkletNode) return;

  // The worklet: batches of 1024 frames, mixed down to one channel, as
  // 16-bit samples, each with the context frame of its first sample.
  const code = `
    class Probe extends AudioWorkletProcessor {
      constructor() { super(); this.buf = new Int16Array(1024); this.n = 0; this.at = 0; }
      process(inputs) {
        const ch = inputs[0] || [];
        const l = ch[0], r = ch[1] || l;
        for (let i = 0; i < 128; i++) {
          if (this.n === 0) this.at = currentFrame + i;
          const v = l ? (l[i] + r[i]) * 16383.5 : 0;
          this.buf[this.n++] = Math.max(-32768, Math.min(32767, Math.round(v)));
          if (this.n === this.buf.length) {
            this.port.postMessage([this.at, this.buf.buffer], [this.buf.buffer]);
            this.buf = new Int16Array(1024);
            this.n = 0;
          }
        }
        return true;
      }
    }
    registerProcessor('latency-probe', Probe);`;
  const url = URL.createObjectURL(new Blob([code], {type: 'application/javascript'}));

  function b64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  const probes = new WeakMap();       // context -> promise of its probe node
  function probeOf(ctx) {
    if (!probes.has(ctx)) {
      probes.set(ctx, ctx.audioWorklet.addModule(url).then(function () {
        const p = new AudioWorkletNode(ctx, 'latency-probe', {numberOfInputs: 1, numberOfOutputs: 1,
                                                               outputChannelCount: [1]});
        const sink = ctx.createGain();
        sink.gain.value = 0;
        p.connect(sink);
        sink.connect(ctx.destination);
        L.rate = ctx.sampleRate;
        p.port.onmessage = function (e) {
          // [context seconds of the batch's first frame, page ms now, base64 PCM]
          L.blocks.push([e.data[0] / ctx.sampleRate, performance.now(), ctx.currentTime,
                         b64(new Uint8Array(e.data[1]))]);
        };
        // The context's clock against the page's, for turning frames into page time.
        setInterval(function () {
          const c = ctx.currentTime, t = performance.now();
          if (ctx.state === 'running') L.clock.push([t, c]);
          L.base = ctx.baseLatency === undefined ? null : ctx.baseLatency;
          L.output = ctx.outputLatency === undefined ? null : ctx.outputLatency;
        }, 20);
        return p;
      }));
    }
    return probes.get(ctx);
  }

  // Each context gets its probe as soon as it is made, so that it listens
  // before the page's first tone.
  const Probed = class extends Base {
    constructor(...args) {
      super(...args);
      probeOf(this);
    }
  };
  window.AudioContext = Probed;
  if (window.webkitAudioContext) window.webkitAudioContext = Probed;

  // The page's audio node is the script or worklet node it connects to a gain
  // node (its mute); the probe listens to it there too.
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    const source = this;
    const ours = source instanceof ScriptProcessorNode || source instanceof AudioWorkletNode;
    if (ours && target instanceof GainNode && target.context === source.context) {
      probeOf(source.context).then(function (p) {
        if (p !== source) {
          connect.call(source, p);
          L.attached = performance.now();
        }
      });
    }
    return result;
  };

  const setTimer = window.setTimeout.bind(window);
  window.setTimeout = function (fn, ms, ...args) {
    if (ms >= 100) L.waits.push([performance.now(), ms]);
    return setTimer(fn, ms, ...args);
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    L.presents.push(performance.now());
    return put.apply(this, args);
  };

  L.takeAudio = function () {
    const a = L.blocks;
    L.blocks = [];
    return a;
  };
})();
