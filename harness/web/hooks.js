// Test hooks for the browser suite, loaded by the served copy of the page
// before the game's own script: they note every picture the canvas shows
// (sampled once an animation frame, kept only when it changed), the input
// events the page receives, and everything the page plays, tapped at its
// AudioContext's destination. The suite reads them through window.__webtest.
(function () {
  'use strict';
  const T = window.__webtest = {frames: [], events: [], audio: [], rate: 0, contexts: 0,
                                passes: [], ticks: [], waits: [], presents: [], firstDrawn: null,
                                running: null, node: null, late: [], dropouts: []};
  const raf = window.requestAnimationFrame.bind(window);

  // Base64 of a typed array's bytes, in slices small enough for apply().
  function b64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  }

  // ---- the canvas: a copy of each picture that differs from the one before
  const copy = document.createElement('canvas');
  copy.width = 640;
  copy.height = 480;
  const cg = copy.getContext('2d', {willReadFrequently: true});
  let last = null, lastTick = null;

  // Copies the game's canvas now; returns its pixels as 32-bit words.
  function read() {
    const c = document.querySelector('canvas');
    if (!c || !c.width) return null;
    cg.drawImage(c, 0, 0, 640, 480);
    return new Uint32Array(cg.getImageData(0, 0, 640, 480).data.buffer);
  }

  // True when two pictures differ anywhere.
  function differ(a, b) {
    if (!b) return true;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return true;
    return false;
  }

  // Keeps the last n entries of a list of times.
  function note(list, t) {
    list.push(t);
    if (list.length > 4000) list.splice(0, 2000);
  }

  // A picture kept also carries the sample before it: it was drawn between
  // the two, however late a loaded browser ran this frame.
  function sample() {
    const now = performance.now(), before = lastTick === null ? now : lastTick;
    lastTick = now;
    note(T.ticks, now);
    const px = read();
    if (px && differ(px, last)) {
      if (T.firstDrawn === null && px.some(v => v !== 0)) T.firstDrawn = now;
      last = px;
      T.frames.push([now, copy.toDataURL('image/png'), before]);
    }
    raf(sample);
  }
  raf(sample);

  // The page's own animation-frame callbacks (a game's frame loop waits on them).
  window.requestAnimationFrame = function (cb) {
    return raf(function (ts) {
      note(T.passes, performance.now());
      cb(ts);
    });
  };

  // Every change since the last call, as [page time in ms, PNG data URL,
  // page time of the sample before].
  T.takeFrames = function () {
    const f = T.frames;
    T.frames = [];
    return f;
  };
  // The canvas as it is now.
  T.grab = function () {
    read();
    return [performance.now(), copy.toDataURL('image/png')];
  };

  // The page's timed waits of 100 ms or more, as [page time of the call, ms]:
  // a game that sleeps through the browser asks for its rests here.
  const setTimer = window.setTimeout.bind(window);
  window.setTimeout = function (fn, ms, ...args) {
    if (ms >= 100) note(T.waits, [performance.now(), ms]);
    return setTimer(fn, ms, ...args);
  };

  // How late the page's own timers fire: a quarter-second timer of the
  // hooks' own, again and again, as [page time it was due, ms late].
  (function probe() {
    const due = performance.now() + 250;
    setTimer(function () {
      note(T.late, [due, performance.now() - due]);
      probe();
    }, 250);
  })();

  // When the page puts pixels on a canvas: a game that draws into memory
  // hands its picture over here before each wait.
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (this.canvas !== copy) note(T.presents, performance.now());
    return put.apply(this, args);
  };

  // ---- input: when each key and pointer event reached the page (capture phase)
  ['keydown', 'keyup', 'pointerdown', 'pointerup', 'mousedown', 'mouseup'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      T.events.push([type, e.timeStamp, performance.now(), e.key || e.pointerType || '', e.code || '']);
    }, true);
  });

  // ---- sound: every context's destination is a tap, recorded block by block
  const Base = window.AudioContext || window.webkitAudioContext;
  function noteNode() {
    if (T.node === null) T.node = performance.now();
  }
  if (Base) {
    const Recorded = class extends Base {
      constructor(...args) {
        super(...args);
        const real = super.destination;
        const tap = this.createGain();
        tap.connect(real);
        const rec = this.createScriptProcessor(2048, 2, 1);
        tap.connect(rec);
        // The processor runs only while connected onwards; it passes on silence.
        rec.connect(real);
        const ctx = this;
        rec.onaudioprocess = function (e) {
          const l = e.inputBuffer.getChannelData(0), r = e.inputBuffer.getChannelData(1);
          const pcm = new Int16Array(l.length);
          for (let i = 0; i < l.length; i++) {
            pcm[i] = Math.max(-32768, Math.min(32767, Math.round((l[i] + r[i]) * 16383.5)));
          }
          T.audio.push([e.playbackTime, performance.now(), ctx.currentTime, b64(new Uint8Array(pcm.buffer))]);
        };
        T.rate = this.sampleRate;
        T.contexts++;
        this.__tap = tap;
        // When the sound could first play: the context running, and the
        // game's node first at work (running and node, page times in ms).
        const noteRunning = () => {
          if (ctx.state === 'running' && T.running === null) T.running = performance.now();
        };
        this.addEventListener('statechange', noteRunning);
        noteRunning();
        this.__recorder = rec;
      }
      // A script node is at work from its first buffer.
      createScriptProcessor(...args) {
        const n = super.createScriptProcessor(...args);
        if (this.__recorder) n.addEventListener('audioprocess', noteNode, {once: true});
        return n;
      }
      // What the game connects to: the tap, which passes everything on.
      get destination() {
        return this.__tap;
      }
    };
    window.AudioContext = Recorded;
    if (window.webkitAudioContext) window.webkitAudioContext = Recorded;
    // A worklet is at work once the page answered its first message, which
    // asks for its first blocks: it plays nothing before they all came, and a
    // loaded page takes milliseconds to mix them. So node is the last block
    // handed over in the task that took that message. (The port takes its
    // messages in the same task as it makes the node, so starting the port
    // here loses it none.) Its later messages that report frames played as
    // silence for want of a block are noted too, as [page time in ms,
    // context time at arrival in s, frames so far]: a dropout, the machine's,
    // is told apart from the game's own silence by them.
    if (window.AudioWorkletNode) {
      const Worklet = window.AudioWorkletNode;
      // Named as the browser's own, which is what the page and the tests read.
      window.AudioWorkletNode = class AudioWorkletNode extends Worklet {
        constructor(...args) {
          super(...args);
          const port = this.port, post = port.postMessage.bind(port), ctx = this.context;
          let answering = false;
          port.postMessage = function (...a) {
            if (answering) T.node = performance.now();
            return post(...a);
          };
          port.addEventListener('message', function () {
            if (T.node !== null) return;
            noteNode();
            answering = true;
            setTimer(function () { answering = false; }, 0);
          }, {once: true});
          port.addEventListener('message', function (e) {
            if (e.data && typeof e.data === 'object' && 'underruns' in e.data) {
              note(T.dropouts, [performance.now(), ctx.currentTime, e.data.underruns]);
            }
          });
          port.start();
        }
      };
    }
  }
  // Every block since the last call: [context time it plays at, page time, context time, base64 PCM].
  T.takeAudio = function () {
    const a = T.audio;
    T.audio = [];
    return a;
  };
})();
