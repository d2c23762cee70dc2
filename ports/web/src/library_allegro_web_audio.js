/*
 *    The web port's sound output, on the page side (a --js-library of its
 *    own, beside library_allegro_web.js, which calls it): the audio context,
 *    made at the player's first key press or tap, and the node the library's
 *    mixer feeds, with the page's mute behind it.
 *
 *    Where the browser has audio worklets, the node is an AudioWorkletNode:
 *    it plays on the browser's audio thread from a small ring of mixed
 *    blocks and asks the page for each block it used, over its MessagePort;
 *    the page mixes it (the mixer is the program's, on the page's thread)
 *    and hands it over. The ring is deep enough for a busy page to answer
 *    late (a slow phone's page stalls for tens of milliseconds as the sound
 *    starts), yet a tone does not wait behind it: when the library starts or
 *    stops a voice, the page mixes the ring afresh at once and the worklet
 *    plays the new blocks in place of the old. Elsewhere a ScriptProcessorNode asks for its buffers on the page's
 *    thread, as browsers before worklets did.
 */

var LibraryAllegroWebAudio = {
  $AWAudio__deps: ['$dynCall'],
  $AWAudio: {
    context: null,
    node: null,
    gain: null,
    frames: 0,        // frames a mixer call gives, once the library opened the output
    mix: 0,           // the library's mixer: a block of interleaved 16-bit stereo, or 0
    RATE: 44100,
    // Blocks the worklet keeps queued ahead of the one playing: what a busy
    // page has to answer in (12 x 256 frames, 70 ms).
    AHEAD: 12,
    // The script node's buffer, where there is no worklet: it runs on the
    // page's thread, so it needs the room.
    SCRIPT_FRAMES: 2048,
    held: false,      // the page is hidden: nothing is mixed
    owed: 0,          // blocks the worklet asked for while held
    muted: false,
    watched: false,
    wasRunning: false, // the context played when the page was hidden, so it plays again when shown
    refreshing: false, // a voice changed: the ring is to be mixed afresh

    message: function(text) {
      if (Module['allegroMessage']) Module['allegroMessage'](text);
      else console.error(text);
    },

    // The next block of the mixer, copied out of the program's memory, or
    // null (silence) when the program has ended or the page is hidden.
    block: function() {
      if (ABORT || AWAudio.held || !AWAudio.mix) return null;
      var at = dynCall('i', AWAudio.mix);
      if (!at) return null;
      return HEAP16.slice(at >> 1, (at >> 1) + 2 * AWAudio.frames);
    },

    // Browsers start a page's sound only from a key press or a tap. One
    // that still has not started it two seconds after the first asks (no
    // sound device, a muted tab) plays on silently, and the page says so.
    // It is resumed here, inside the gesture's own handler: iOS allows it
    // nowhere else. A hidden page's sound is held still, not counted as one
    // that did not start.
    start: function() {
      if (AWAudio.frames && !AWAudio.context) AWAudio.make();
      var audio = AWAudio.context;
      if (!audio || audio.state === 'running') return;
      audio.resume().catch(function() {});
      if (AWAudio.watched) return;
      AWAudio.watched = true;
      setTimeout(function check() {
        if (AWAudio.context !== audio) return;
        if (AWAudio.held) setTimeout(check, 2000);
        else if (audio.state !== 'running')
          AWAudio.message('The browser did not start the sound; the program runs on silently ' +
                          '(check that the tab is not muted and that the device plays sound)');
      }, 2000);
    },

    make: function() {
      var Context = window.AudioContext || window.webkitAudioContext;
      // Where the browser has it: a player's sound, which a phone's silent
      // switch does not mute.
      if (navigator.audioSession) {
        try { navigator.audioSession.type = 'playback'; } catch (e) {}
      }
      var audio;
      try {
        // The shortest output the device offers: a tone goes with its light.
        audio = new Context({latencyHint: 'interactive'});
        // The mixer runs at RATE, so a device of another rate gets it
        // resampled. Only then: in Chromium the demonstration's timers woke
        // up to 5 ms late with a context made at a rate asked for.
        if (audio.sampleRate !== AWAudio.RATE) {
          audio.close().catch(function() {});
          audio = new Context({latencyHint: 'interactive', sampleRate: AWAudio.RATE});
        }
        AWAudio.gain = audio.createGain();
      } catch (e) {
        AWAudio.frames = 0;
        AWAudio.message('The browser gave the page no audio output; the program runs on silently');
        return;
      }
      AWAudio.context = audio;
      AWAudio.gain.gain.value = AWAudio.muted ? 0 : 1;
      AWAudio.gain.connect(audio.destination);
      Module['audioContext'] = audio;
      Module['audioStep'] = AWAudio.frames;
      Module['audioUnderruns'] = 0;
      if (audio.audioWorklet && window.AudioWorkletNode) {
        var url = URL.createObjectURL(new Blob(['(' + AWAudio.processor + ')();'], {type: 'text/javascript'}));
        audio.audioWorklet.addModule(url).then(function() {
          if (AWAudio.context === audio) AWAudio.worklet(audio);
        }, function() {
          if (AWAudio.context === audio) AWAudio.script(audio);
        });
      } else {
        AWAudio.script(audio);
      }
    },

    // The node, for whoever wants to listen in (a recorder, a test), and the
    // mute between it and the speakers, so muting changes nothing the game
    // waits on.
    attach: function(node) {
      AWAudio.node = node;
      node.connect(AWAudio.gain);
      Module['audioNode'] = node;
    },

    worklet: function(audio) {
      var node;
      try {
        node = new AudioWorkletNode(audio, 'allegro-mixer', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
          processorOptions: {frames: AWAudio.frames, ahead: AWAudio.AHEAD}});
      } catch (e) {
        AWAudio.script(audio);
        return;
      }
      node.port.onmessage = function(e) {
        if (typeof e.data === 'number') AWAudio.feed(e.data);
        else Module['audioUnderruns'] = e.data.underruns;
      };
      AWAudio.attach(node);
    },

    // A voice started or stopped: the worklet drops what it has queued and
    // plays the ring mixed afresh, so the change is heard at once. A voice
    // that plays on through it skips what was dropped; the game never
    // sounds two tones at once. The mixing waits for the program's pass to
    // end (a microtask), so a stop and a start are mixed once, and not in
    // the time between the calls, which is the game's pace.
    changed: function() {
      if (AWAudio.refreshing) return;
      AWAudio.refreshing = true;
      queueMicrotask(AWAudio.refresh);
    },

    refresh: function() {
      AWAudio.refreshing = false;
      var node = AWAudio.node;
      if (!node || !node.port || AWAudio.held) return;
      var blocks = [], buffers = [];
      for (var i = 0; i <= AWAudio.AHEAD; i++) {
        var b = AWAudio.block();
        blocks.push(b);
        if (b) buffers.push(b.buffer);
      }
      node.port.postMessage({fresh: blocks}, buffers);
    },

    // Hand the worklet n blocks; while the page is hidden they are owed
    // until it is shown, so the sound goes on where it was.
    feed: function(n) {
      var node = AWAudio.node;
      if (!node || !node.port) return;
      if (AWAudio.held) {
        AWAudio.owed += n;
        return;
      }
      for (var i = 0; i < n; i++) {
        var b = AWAudio.block();
        if (b) node.port.postMessage(b, [b.buffer]);
        else node.port.postMessage(null);
      }
    },

    script: function(audio) {
      var node;
      try {
        node = audio.createScriptProcessor(AWAudio.SCRIPT_FRAMES, 0, 2);
      } catch (e) {
        AWAudio.frames = 0;
        AWAudio.message('The browser gave the page no audio output; the program runs on silently');
        return;
      }
      node.onaudioprocess = function(e) {
        var left = e.outputBuffer.getChannelData(0);
        var right = e.outputBuffer.getChannelData(1);
        for (var i = 0; i < left.length; i += AWAudio.frames) {
          var b = AWAudio.block();
          for (var j = 0; j < AWAudio.frames && i + j < left.length; j++) {
            left[i + j] = b ? b[2 * j] / 32768 : 0;
            right[i + j] = b ? b[2 * j + 1] / 32768 : 0;
          }
        }
      };
      AWAudio.attach(node);
    },

    // The worklet's processor, run on the audio thread from a Blob made of
    // its source (no file to fetch, so it plays offline as the page does).
    // It asks for a block each time it finished one, keeping AHEAD queued
    // or asked for besides the one playing, and starts once they all came; a
    // frame it must play with none there after that is an underrun.
    processor: function() {
      class AllegroMixer extends AudioWorkletProcessor {
        constructor(options) {
          super();
          this.frames = options.processorOptions.frames;
          this.ahead = options.processorOptions.ahead;
          this.ring = [];
          this.used = 0;        // frames of ring[0] played
          this.asked = 0;
          this.fed = false;
          this.underruns = 0;
          this.port.onmessage = (e) => {
            if (e.data && e.data.fresh) {
              this.ring = e.data.fresh;
              this.used = 0;
            } else {
              this.asked--;
              this.ring.push(e.data);
            }
          };
          this.ask();
        }

        ask() {
          var n = this.ahead + 1 - this.ring.length - this.asked;
          if (n > 0) {
            this.asked += n;
            this.port.postMessage(n);
          }
        }

        process(inputs, outputs) {
          var left = outputs[0][0], right = outputs[0][1], i = 0;
          // Silence until the ring is first full: the page is busiest as the
          // sound starts.
          if (!this.fed && this.ring.length > this.ahead) this.fed = true;
          while (this.fed && i < left.length && this.ring.length) {
            var b = this.ring[0];
            var n = Math.min(left.length - i, this.frames - this.used);
            for (var j = 0; j < n; j++, i++) {
              left[i] = b ? b[2 * (this.used + j)] / 32768 : 0;
              right[i] = b ? b[2 * (this.used + j) + 1] / 32768 : 0;
            }
            this.used += n;
            if (this.used === this.frames) {
              this.ring.shift();
              this.used = 0;
            }
          }
          if (i < left.length) {
            left.fill(0, i);
            right.fill(0, i);
            if (this.fed) {
              this.underruns += left.length - i;
              this.port.postMessage({underruns: this.underruns});
            }
          }
          this.ask();
          return true;
        }
      }
      registerProcessor('allegro-mixer', AllegroMixer);
    },

    // While the page is hidden or frozen the sound holds still: the context
    // is suspended and nothing is mixed.
    hold: function() {
      if (AWAudio.held) return;
      AWAudio.held = true;
      var audio = AWAudio.context;
      AWAudio.wasRunning = !!audio && (audio.state === 'running' || audio.state === 'interrupted');
      if (AWAudio.wasRunning) audio.suspend().catch(function() {});
    },

    release: function() {
      if (!AWAudio.held) return;
      AWAudio.held = false;
      if (AWAudio.wasRunning && AWAudio.context) AWAudio.context.resume().catch(function() {});
      AWAudio.wasRunning = false;
      var owed = AWAudio.owed;
      AWAudio.owed = 0;
      if (owed) AWAudio.feed(owed);
    },

    setMuted: function(muted) {
      AWAudio.muted = !!muted;
      if (AWAudio.gain) AWAudio.gain.gain.value = AWAudio.muted ? 0 : 1;
    },

    close: function() {
      var node = AWAudio.node;
      if (node) {
        if (node.port) node.port.onmessage = null;
        else node.onaudioprocess = null;
        node.disconnect();
      }
      if (AWAudio.gain) AWAudio.gain.disconnect();
      if (AWAudio.context) AWAudio.context.close().catch(function() {});
      AWAudio.context = AWAudio.node = AWAudio.gain = null;
      AWAudio.frames = 0;
    }
  },

  // Open the audio output at RATE, its mixer mix giving frames a call; 0
  // when the browser has no Web Audio. The context is made at the first key
  // press or tap, before which no sound may start: made here, it would
  // stretch the page's first task by tens of milliseconds.
  _web_js_audio_open__deps: ['$AWAudio'],
  _web_js_audio_open: function(frames, mix) {
    if (!window.AudioContext && !window.webkitAudioContext) return 0;
    AWAudio.frames = frames;
    AWAudio.mix = mix;
    return AWAudio.RATE;
  },

  _web_js_audio_changed__deps: ['$AWAudio'],
  _web_js_audio_changed: function() {
    AWAudio.changed();
  },

  _web_js_audio_close__deps: ['$AWAudio'],
  _web_js_audio_close: function() {
    AWAudio.close();
  }
};

mergeInto(LibraryManager.library, LibraryAllegroWebAudio);
