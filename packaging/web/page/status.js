// What the page says about the game: "Loading Four Tones..." over the canvas
// until the first picture, or what failed; the lines the game and the library
// report, in the message area; and the note with "Play again" over the
// greyed game when it ends.
(function (Module) {
  'use strict';
  var page = Module.page;
  var messages = page.element('messages');
  var loading = page.element('loading');
  var loadtext = page.element('loadtext');
  var loadingText = loadtext.textContent;
  var running = false;   // the program is loaded and about to start

  // A line the game or the library reports, readable in the page.
  page.say = function (text) {
    messages.textContent += (messages.textContent ? '\n' : '') + text.replace(/\s+$/, '');
  };

  // Until the first picture the page says it is loading, and what failed if
  // something does.
  page.failed = function (what) {
    loading.hidden = false;
    // Loading needs no words; what failed does, at once.
    loading.removeAttribute('aria-hidden');
    loading.setAttribute('role', 'alert');
    loading.className = 'failed';
    loadtext.textContent = what;
  };

  // A script the server does not give (a file left out of the upload) is
  // named: without the game's runtime in the loading note, as there will be
  // no game; without one of the page's own, in the message area, as the game
  // may still run. A load error reaches the window only as it passes down.
  window.addEventListener('error', function (e) {
    var script = e.target;
    if (!script || script.tagName !== 'SCRIPT') return;
    var src = script.getAttribute('src');
    var text = 'The page could not load ' + src + '; put every file of the zip beside index.html on the server.';
    if (src === 'fourtones.js') page.failed(text);
    else page.say(text);
  }, true);

  // The end note stands in the canvas's middle, between the game's words
  // at its head and at its foot, where it fits there.
  var lines = [];
  function placeNote() {
    var note = page.element('ended');
    if (note.hidden) return;
    var height = page.element('stage').getBoundingClientRect().height, head = 0, foot = height;
    lines.forEach(function (l) {
      if (l.y < 240) head = Math.max(head, l.top + l.height);
      else foot = Math.min(foot, l.top);
    });
    var room = foot - head, middle = room >= note.offsetHeight + 8 ? head + room / 2 : height / 2;
    note.style.top = middle + 'px';
  }
  page.on('words', function (now) { lines = now; placeNote(); });

  // The game is over: the page stays, says so and offers another.
  function ended(status) {
    var score = page.score ? page.score() : null;
    page.element('endtext').textContent = (status === 0
      ? 'The game has ended.' : 'The game has ended because of the problem told below.') +
      (score === null ? '' : ' Final score: ' + score + '.');
    page.element('ended').hidden = false;
    page.tell('ended', status);
    placeNote();
    // The note stands over the game, now greyed: in view wherever the game is.
    page.element('stage').classList.add('over');
    page.element('again').focus();
    page.fit();
  }
  // Another game in this same page: the keyboard goes back to the game at
  // once, and the end note stays until the new game shows.
  page.element('again').addEventListener('click', function () {
    Module.canvas.focus();
    page.run();
  });
  // Each run starts from the page as it loaded: nothing said but what the
  // page said of its own load, and a load that failed tried again.
  var loaded = null;
  page.on('run', function () {
    running = false;
    if (loaded === null) loaded = messages.textContent;
    if (messages.textContent !== loaded) messages.textContent = loaded;
    if (loading.className !== 'failed') return;
    loading.setAttribute('aria-hidden', 'true');
    loading.removeAttribute('role');
    loading.className = '';
    loadtext.textContent = loadingText;
  });

  Module.preRun.push(function () { running = true; });
  Module.print = function (text) { console.log(text); };
  // Until the program runs, what the runtime prints is for developers: the
  // loading note says what failed in words a player can act on.
  Module.printErr = function (text) { console.warn(text); if (running) page.say(text); };
  Module.allegroMessage = function (text) { page.say('fourtones: ' + text); };
  // The last game's end note goes two frames after the new game shows, by
  // when the browser has told a screen reader that the game took the focus
  // (it tells a frame's changes together): told first that the focused Play
  // again went, Orca moves onto the game silently.
  Module.allegroShown = function () {
    loading.hidden = true;
    page.tell('shown');
    var note = page.element('ended');
    if (note.hidden) return;
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        note.hidden = true;
        page.element('stage').classList.remove('over');
      });
    });
  };
  Module.onExit = ended;
  Module.onAbort = function (what) {
    what = String(what).replace(/\s*Build with -s ASSERTIONS=1 for more info\.?/, '');
    if (running) page.say('The game stopped on an error: ' + what);
    if (!loading.hidden) {
      page.failed(/wasm/i.test(what) && !running
        ? 'The page could not load fourtones.wasm; put every file of the zip beside index.html on the server.'
        : 'The game could not start: ' + what);
    }
    ended(1);
  };
})(window.Module);
