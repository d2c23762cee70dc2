/*
 *    The web port's page side, linked into the program with emcc's
 *    --js-library: the canvas the screen is drawn on, the key and pointer
 *    listeners, the sleeps and the page's shown time, and the message area
 *    (the Web Audio output is library_allegro_web_audio.js). The page may
 *    set Module.canvas (else the element with id "canvas" is used),
 *    Module.allegroMessage(text) (else messages go to the console) and
 *    Module.allegroShown(), called at the first picture. The page's own
 *    controls use Module.allegroKey(code, down), Module.allegroPointer(x, y,
 *    held) and Module.allegroSetMuted(muted). The page side goes whole when
 *    the runtime exits; a page that starts a program afresh where one
 *    stopped on an error calls Module.allegroEnd() first.
 */

var LibraryAllegroWeb = {
  // The page side's state, all of it in one place, and what works on it.
  $AW__deps: ['$AWAudio', '$callUserCallback'],
  $AW__postset: "Module['allegroKey'] = function(code, down) { return AW.pageKey(code, down); };\n" +
                "Module['allegroPointer'] = function(x, y, held) { return AW.pagePointer(x, y, held); };\n" +
                "Module['allegroSetMuted'] = function(muted) { AWAudio.setMuted(muted); };\n" +
                "Module['allegroEnd'] = function() { AW.end(); };\n" +
                'AW.watch();\n' +
                'addOnExit(AW.end);',
  $AW: {
    // The screen.
    canvas: null,
    context: null,
    image: null,
    shown: false,     // the first picture is on the canvas
    // Input.
    keys: {},         // page key codes held down, to let go of on blur
    listeners: [],    // [target, type, handler], to take away at the end
    watchers: [],     // the same for the page's shown time, from the start to the end
    // The page's shown time. While the page is hidden (another tab in front,
    // a phone's screen off) or frozen, no sleep of the program ends and its
    // sound holds still; the time spent so does not count, so once the page
    // is shown again the program carries on where it was, at its own pace.
    paused: false,    // the page is hidden or frozen
    pausedSince: 0,   // when it was last hidden
    pausedFor: 0,     // the time it spent hidden before that
    sleepers: [],     // wake-ups owed once it is shown
    sleeping: null,   // what drops the sleep under way, if there is one

    // Show a message where the page wants it.
    message: function(text) {
      if (Module['allegroMessage']) Module['allegroMessage'](text);
      else console.error(text);
    },

    // Hand a key event to the keyboard driver; keep the page's own use of
    // the keys the program may want, but not its shortcuts, nor Tab, which
    // must still move the focus off the canvas.
    key: function(e, down) {
      if (down) AWAudio.start();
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
      if (e.type === 'pointerdown' || e.type === 'pointerup') AWAudio.start();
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
      AWAudio.start();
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
      AWAudio.start();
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
      AWAudio.hold();
    },

    resume: function() {
      if (!AW.paused) return;
      AW.paused = false;
      AW.pausedFor += performance.now() - AW.pausedSince;
      AWAudio.release();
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
      AW.watchers = [[document, 'visibilitychange', update], [document, 'freeze', AW.pause],
                     [document, 'resume', update]];
      AW.watchers.forEach(function(w) { w[0].addEventListener(w[1], w[2]); });
      update();
    },

    stopListening: function() {
      AW.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2]); });
      AW.listeners = [];
      if (AW.canvas) AW.canvas.style.cursor = '';
    },

    // The page side taken down whole: its listeners, its watch on the page,
    // a sleep under way and the sound. Nothing of this runtime is left
    // running, so a program started afresh on the page meets none of it.
    end: function() {
      AW.stopListening();
      AW.watchers.forEach(function(w) { w[0].removeEventListener(w[1], w[2]); });
      AW.watchers = [];
      if (AW.sleeping) AW.sleeping();
      AW.sleeping = null;
      AW.sleepers = [];
      AWAudio.close();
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
    AW.stopListening();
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
      var timer = setTimeout(function() {
        AW.sleeping = null;
        AW.wake(wakeUp);
      }, ms);
      AW.sleeping = function() { clearTimeout(timer); };
    });
  },

  // Sleep until the next animation frame, and on while the page is hidden.
  // A page the browser does not draw (hidden, or shown but not drawn) gets
  // no frame, so a timer ends the wait if none comes.
  _web_js_wait_frame: function() {
    Asyncify.handleSleep(function(wakeUp) {
      var done = false, frame, timer;
      function drop() {
        done = true;
        cancelAnimationFrame(frame);
        clearTimeout(timer);
        AW.sleeping = null;
      }
      function wake() {
        if (done) return;
        drop();
        AW.wake(wakeUp);
      }
      frame = requestAnimationFrame(wake);
      timer = setTimeout(wake, 100);
      AW.sleeping = drop;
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
  }
};

autoAddDeps(LibraryAllegroWeb, '$AW');
mergeInto(LibraryManager.library, LibraryAllegroWeb);
