/*
 *    The web port's page side, linked into the program with emcc's
 *    --js-library: the canvas the screen is drawn on, the key and pointer
 *    listeners, the sleeps and the page's shown time, the Web Audio output
 *    and the message area. The page may set Module.canvas (else the element
 *    with id "canvas" is used), Module.allegroMessage(text) (else messages
 *    go to the console) and Module.allegroShown(), called at the first
 *    picture. The page's own controls use Module.allegroKey(code, down),
 *    Module.allegroPointer(x, y, held) and Module.allegroSetMuted(muted).
 */

var LibraryAllegroWeb = {
  // The page side's state, all of it in one place, and what works on it.
  $AW__deps: ['$callUserCallback', '$dynCall'],
  $AW__postset: "Module['allegroKey'] = function(code, down) { return AW.pageKey(code, down); };\n" +
                "Module['allegroPointer'] = function(x, y, held) { return AW.pagePointer(x, y, held); };\n" +
                "Module['allegroSetMuted'] = function(muted) { AW.setMuted(muted); };\n" +
                'AW.watch();',
  $AW: {
    // The screen.
    canvas: null,
    context: null,
    image: null,
    shown: false,     // the first picture is on the canvas
    // Input.
    keys: {},         // page key codes held down, to let go of on blur
    listeners: [],    // [target, type, handler], to take away at the end
    // Sound.
    RATE: 44100,
    audio: null,
    node: null,
    gain: null,       // between node and destination: the page's mute
    muted: false,
    audioWatched: false,
    frames: 0,        // the audio node's buffer, once the library asked for one
    mix: 0,           // the library's mixer, called for each buffer
    // The page's shown time. While the page is hidden (another tab in front,
    // a phone's screen off) or frozen, no sleep of the program ends and its
    // sound holds still; the time spent so does not count, so once the page
    // is shown again the program carries on where it was, at its own pace.
    paused: false,    // the page is hidden or frozen
    pausedSince: 0,   // when it was last hidden
    pausedFor: 0,     // the time it spent hidden before that
    sleepers: [],     // wake-ups owed once it is shown
    audioPaused: false, // its sound was playing when it was hidden

    // Show a message where the page wants it.
    message: function(text) {
      if (Module['allegroMessage']) Module['allegroMessage'](text);
      else console.error(text);
    },

    // Browsers start a page's sound only from a key press or a tap. One
    // that still has not started it two seconds after the first asks (no
    // sound device, a muted tab) plays on silently, and the page says so.
    // It is resumed here, inside the gesture's own handler: iOS allows it
    // nowhere else. A hidden page's sound is held still (AW.pause) and not
    // counted as one that did not start.
    startAudio: function() {
      if (AW.frames && !AW.audio) AW.makeAudio();
      if (AW.audio && AW.audio.state !== 'running') {
        AW.audio.resume().catch(function() {});
        if (!AW.audioWatched) {
          AW.audioWatched = true;
          var audio = AW.audio;
          setTimeout(function check() {
            if (AW.audio !== audio) return;
            if (AW.paused) setTimeout(check, 2000);
            else if (audio.state !== 'running')
              AW.message('The browser did not start the sound; the program runs on silently ' +
                         '(check that the tab is not muted and that the device plays sound)');
          }, 2000);
        }
      }
    },

    // The audio output: a script node that asks the library's mixer for
    // each buffer.
    makeAudio: function() {
      var Context = window.AudioContext || window.webkitAudioContext;
      // Where the browser has it: a player's sound, which a phone's silent
      // switch does not mute.
      if (navigator.audioSession) {
        try { navigator.audioSession.type = 'playback'; } catch (e) {}
      }
      var audio, node;
      try {
        audio = new Context();
        // The mixer runs at RATE, so a device of another rate gets it
        // resampled. Only then: in Chromium the demonstration's timers woke
        // up to 5 ms late with a context made at a rate asked for.
        if (audio.sampleRate !== AW.RATE) {
          audio.close().catch(function() {});
          audio = new Context({sampleRate: AW.RATE});
        }
        node = audio.createScriptProcessor(AW.frames, 0, 2);
      } catch (e) {
        AW.frames = 0;
        AW.message('The browser gave the page no audio output; the program runs on silently');
        return;
      }
      node.onaudioprocess = function(e) {
        var left = e.outputBuffer.getChannelData(0);
        var right = e.outputBuffer.getChannelData(1);
        // None while the page is hidden, so that a sound goes on where it was.
        var mixed = ABORT || AW.paused ? 0 : dynCall('i', AW.mix);
        if (!mixed) {
          left.fill(0);
          right.fill(0);
          return;
        }
        var at = mixed >> 1;
        for (var i = 0; i < left.length; i++) {
          left[i] = HEAP16[at + 2 * i] / 32768;
          right[i] = HEAP16[at + 2 * i + 1] / 32768;
        }
      };
      AW.output(audio, node);
      AW.audio = audio;
      AW.node = node;
      // For whoever wants to listen in (a recorder, a test).
      Module['audioContext'] = audio;
      Module['audioNode'] = node;
    },

    // The page's mute: a gain node between the mixer's node and the
    // destination, so muting changes nothing the game waits on.
    output: function(audio, node) {
      AW.gain = audio.createGain();
      AW.gain.gain.value = AW.muted ? 0 : 1;
      node.connect(AW.gain);
      AW.gain.connect(audio.destination);
    },
    setMuted: function(muted) {
      AW.muted = !!muted;
      if (AW.gain) AW.gain.gain.value = AW.muted ? 0 : 1;
    },

    // Hand a key event to the keyboard driver; keep the page's own use of
    // the keys the program may want, but not its shortcuts, nor Tab, which
    // must still move the focus off the canvas.
    key: function(e, down) {
      if (down) AW.startAudio();
      var sp = stackSave();
      var ascii = e.key && e.key.length === 1 ? e.key.codePointAt(0) : 0;
      var scancode = __web_key_from_page(down ? 1 : 0, allocateUTF8OnStack(e.code || ''), ascii);
      stackRestore(sp);
      if (down) AW.keys[e.code] = true;
      else delete AW.keys[e.code];
      if (scancode && !e.ctrlKey && !e.metaKey && !/^(F\d+|Tab)$/.test(e.code)) e.preventDefault();
    },

    // Let go of every key when the canvas loses the focus: their releases
    // would go elsewhere.
    releaseKeys: function() {
      for (var code in AW.keys) {
        var sp = stackSave();
        __web_key_from_page(0, allocateUTF8OnStack(code), 0);
        stackRestore(sp);
      }
      AW.keys = {};
    },

    // Hand a pointer event (mouse, pen or touch) to the mouse driver, in
    // the canvas's displayed coordinates.
    pointer: function(e) {
      if (!e.isPrimary) return;
      if (e.type === 'pointerdown') {
        AW.canvas.focus();
        try { AW.canvas.setPointerCapture(e.pointerId); } catch (err) {}
        e.preventDefault();
      }
      if (e.type === 'pointerdown' || e.type === 'pointerup') AW.startAudio();
      var r = AW.canvas.getBoundingClientRect();
      var held = e.type === 'pointercancel' ? 0 : e.buttons;
      __web_pointer_from_page(e.clientX - r.left, e.clientY - r.top, r.width, r.height, held);
    },

    listen: function(target, type, handler) {
      target.addEventListener(type, handler);
      AW.listeners.push([target, type, handler]);
    },

    // A key pressed or let go by the page's own controls (code as in
    // KeyboardEvent.code), queued as the keyboard's keys are. Called from
    // the gesture's own handlers, so it may start the sound (iOS needs
    // that); a finger's gesture counts only once it lifts.
    pageKey: function(code, down) {
      if (!AW.listeners.length) return false;
      AW.startAudio();
      var sp = stackSave();
      var scancode = __web_key_from_page(down ? 1 : 0, allocateUTF8OnStack(code), 0);
      stackRestore(sp);
      return scancode !== 0;
    },

    // A pointer moved, pressed or let go by the page's own controls, at
    // (x, y) of the screen and with the buttons held (1 left, 2 right, 4
    // middle), queued as the canvas's pointer events are. From a gesture's
    // own handler, like pageKey.
    pagePointer: function(x, y, held) {
      if (!AW.listeners.length) return false;
      AW.startAudio();
      // Screen pixel (x, y) as a point at its middle on a canvas shown at its own size.
      __web_pointer_from_page(x + 0.5, y + 0.5, AW.canvas.width, AW.canvas.height, held);
      return true;
    },

    firstPicture: function() {
      AW.shown = true;
      if (Module['allegroShown']) Module['allegroShown']();
    },

    // The time the page was shown.
    now: function() {
      var t = performance.now();
      return t - AW.pausedFor - (AW.paused ? t - AW.pausedSince : 0);
    },

    // End a sleep now, or once the page is shown.
    wake: function(wakeUp) {
      if (AW.paused) AW.sleepers.push(wakeUp);
      else callUserCallback(wakeUp);
    },

    pause: function() {
      if (AW.paused) return;
      AW.paused = true;
      AW.pausedSince = performance.now();
      if (AW.audio && (AW.audio.state === 'running' || AW.audio.state === 'interrupted')) {
        AW.audioPaused = true;
        AW.audio.suspend().catch(function() {});
      }
    },

    resume: function() {
      if (!AW.paused) return;
      AW.paused = false;
      AW.pausedFor += performance.now() - AW.pausedSince;
      if (AW.audioPaused && AW.audio) AW.audio.resume().catch(function() {});
      AW.audioPaused = false;
      var sleepers = AW.sleepers;
      AW.sleepers = [];
      sleepers.forEach(function(wakeUp) { callUserCallback(wakeUp); });
    },

    // A frozen page is hidden first, but may be resumed while still hidden.
    watch: function() {
      function update() {
        if (document.visibilityState === 'hidden') AW.pause();
        else AW.resume();
      }
      document.addEventListener('visibilitychange', update);
      document.addEventListener('freeze', AW.pause);
      document.addEventListener('resume', update);
      update();
    }
  },

  // Size the canvas and listen to it: 1, or 0 when the page has none, -1
  // when the browser gives it no 2D context.
  _web_js_open_canvas: function(w, h) {
    var canvas = Module['canvas'] || document.getElementById('canvas');
    if (!canvas || !canvas.getContext) return 0;
    canvas.width = w;
    canvas.height = h;
    var context = canvas.getContext('2d');
    if (!context) return -1;
    AW.canvas = canvas;
    AW.context = context;
    AW.image = context.createImageData(w, h);
    AW.listen(canvas, 'keydown', function(e) { AW.key(e, true); });
    AW.listen(canvas, 'keyup', function(e) { AW.key(e, false); });
    AW.listen(canvas, 'blur', AW.releaseKeys);
    ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'].forEach(function(type) {
      AW.listen(canvas, type, AW.pointer);
    });
    AW.listen(canvas, 'contextmenu', function(e) { e.preventDefault(); });
    return 1;
  },

  _web_js_stop_listening: function() {
    AW.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2]); });
    AW.listeners = [];
    if (AW.canvas) AW.canvas.style.cursor = '';
  },

  _web_js_show: function(rgba) {
    AW.image.data.set(HEAPU8.subarray(rgba, rgba + AW.image.data.length));
    AW.context.putImageData(AW.image, 0, 0);
    if (!AW.shown) AW.firstPicture();
  },

  _web_js_now: function() {
    return AW.now();
  },

  // Sleep ms milliseconds, and on while the page is hidden.
  _web_js_sleep: function(ms) {
    Asyncify.handleSleep(function(wakeUp) {
      setTimeout(function() { AW.wake(wakeUp); }, ms);
    });
  },

  // Sleep until the next animation frame, and on while the page is hidden.
  // A page the browser does not draw (hidden, or shown but not drawn) gets
  // no frame, so a timer ends the wait if none comes.
  _web_js_wait_frame: function() {
    Asyncify.handleSleep(function(wakeUp) {
      var done = false, frame, timer;
      function wake() {
        if (done) return;
        done = true;
        cancelAnimationFrame(frame);
        clearTimeout(timer);
        AW.wake(wakeUp);
      }
      frame = requestAnimationFrame(wake);
      timer = setTimeout(wake, 100);
    });
  },

  _web_js_message: function(text) {
    AW.message(UTF8ToString(text));
  },

  _web_js_set_title: function(title) {
    document.title = UTF8ToString(title);
  },

  _web_js_show_cursor: function(shown) {
    if (AW.canvas) AW.canvas.style.cursor = shown ? 'default' : 'none';
  },

  // Open the audio output at RATE, its mixer mix; 0 when the browser has
  // no Web Audio. The context is made at the first key press or tap, before
  // which no sound may start: made here, it would stretch the page's first
  // task by tens of milliseconds.
  _web_js_audio_open: function(frames, mix) {
    if (!window.AudioContext && !window.webkitAudioContext) return 0;
    AW.frames = frames;
    AW.mix = mix;
    return AW.RATE;
  },

  _web_js_audio_close: function() {
    if (AW.node) {
      AW.node.onaudioprocess = null;
      AW.node.disconnect();
    }
    if (AW.gain) AW.gain.disconnect();
    if (AW.audio) AW.audio.close().catch(function() {});
    AW.audio = AW.node = AW.gain = null;
    AW.frames = 0;
  }
};

autoAddDeps(LibraryAllegroWeb, '$AW');
mergeInto(LibraryManager.library, LibraryAllegroWeb);
