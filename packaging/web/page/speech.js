// The game by ear. Each colour the game lights (Module.fourtonesLit) is said
// by its name in a polite live region, unless the player turned that off;
// the names and tones are the game's own, told once as it starts
// (Module.fourtonesColour). On the instruction screen a control plays the
// four tones, each with its name, from the game's own files: it never
// touches the game, so no entry is made.
(function (Module) {
  'use strict';
  var page = Module.page;
  var spoken = page.element('spoken');
  var naming = page.element('naming');
  var learn = page.element('learn');
  var colours = {};      // colour code -> {name, tone (its file)}
  var lesson = null;     // the timer of the tones being played, if they are
  var audio = null;
  var over = false;      // the game has ended

  // Each utterance a paragraph of its own, so that a colour said twice in a
  // row is news twice; the oldest go, unspoken (the region hears additions).
  function say(text) {
    var p = document.createElement('p');
    p.textContent = text;
    spoken.appendChild(p);
    while (spoken.childNodes.length > 4) spoken.removeChild(spoken.firstChild);
  }

  Module.fourtonesColour = function (code, name, tone) {
    colours[code] = {name: name, tone: tone};
  };
  // A reader drops a message the same as the one before it, so a colour
  // lit twice in a row, with no new text of the game's between, is said
  // the second time with "again" (and a third time without).
  var last = 0, again = false;
  Module.fourtonesLit = function (code) {
    if (naming.getAttribute('aria-pressed') !== 'true' || !colours[code]) return;
    again = code === last && !again;
    say(colours[code].name + (again ? ' again' : ''));
    last = code;
  };

  // A new game: nothing said of it yet, no tones of the last one playing.
  page.on('run', function () {
    stop();
    over = false;
    last = 0;
    again = false;
    spoken.textContent = '';
    screenChanged();
  });

  naming.addEventListener('click', function () {
    naming.setAttribute('aria-pressed', naming.getAttribute('aria-pressed') === 'true' ? 'false' : 'true');
  });

  // The instruction screen is the one where the game shows no text: out of
  // it the score always stands. What the game draws decides it.
  page.on('ended', function () {
    over = true;
    screenChanged();
  });
  function screenChanged() {
    var instructions = !document.querySelector('#words p') && !over;
    learn.disabled = !instructions;
    if (!instructions) stop();
  }
  var text = Module.fourtonesText, cleared = Module.fourtonesCleared;
  var words = page.element('words');
  Module.fourtonesText = function (t, x, y) {
    var before = words.textContent;
    text(t, x, y);
    if (/\S/.test(t) && words.textContent !== before) last = 0;
    screenChanged();
  };
  Module.fourtonesCleared = function () {
    cleared();
    last = 0;
    screenChanged();
  };

  function stop() {
    if (lesson === null) return;
    clearTimeout(lesson);
    lesson = null;
    if (audio && audio.playing) {
      try { audio.playing.stop(); } catch (e) {}
    }
  }

  // One tone from the game's files, through an audio context of the page's
  // own; silent while the sound control has the sound off.
  function play(file, seconds) {
    if (page.element('sound').getAttribute('aria-pressed') !== 'true') return;
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !Module.FS) return;
    if (!audio) audio = {context: new Context(), buffers: {}};
    var ctx = audio.context;
    ctx.resume();
    var ready = audio.buffers[file];
    if (!ready) {
      var bytes = Module.FS.readFile('/' + file);
      ready = audio.buffers[file] = ctx.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
    }
    ready.then(function (buffer) {
      if (lesson === null) return;
      var source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(ctx.destination);
      source.start();
      source.stop(ctx.currentTime + seconds);
      audio.playing = source;
    }).catch(function () {});
  }

  // A second a colour: its name, then its tone.
  learn.addEventListener('click', function () {
    stop();
    var code = 1;
    (function next() {
      if (!colours[code]) { lesson = null; return; }
      say(colours[code].name);
      lesson = setTimeout(next, 1000);
      play(colours[code].tone, 0.8);
      code++;
    })();
  });
  screenChanged();
})(window.Module);
