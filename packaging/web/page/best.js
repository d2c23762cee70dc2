// The best score reached in this browser, kept for this copy of the game
// (its folder on its site, as its service worker's cache is), offline too:
// read from the score the game draws (its words, page.on('words')), shown
// beside that score and in the end note. Where the browser refuses the page
// its storage, none is shown and the game plays on as ever.
(function (Module) {
  'use strict';
  var page = Module.page;
  var shown = page.element('best');
  var KEY = 'fourtones best ' + new URL('.', location.href).href;
  function storage() {
    try {
      return window.localStorage || null;
    } catch (e) {
      return null;  // refused: cookies and site data blocked
    }
  }

  // The best kept, or null where the browser keeps nothing for the page.
  var best = (function () {
    var s = storage();
    if (!s) return null;
    try {
      var n = parseInt(s.getItem(KEY), 10);
      return n >= 0 ? n : 0;
    } catch (e) {
      return null;
    }
  })();

  function keep(n) {
    best = n;
    try {
      storage().setItem(KEY, String(n));
    } catch (e) {
      best = null;  // full or refused: nothing shown that would not last
    }
  }

  // Beside the score the game shows, on its line, at its size.
  page.on('words', function (lines) {
    var line = null;
    lines.forEach(function (l) {
      if (l.score === null) return;
      line = l;
      if (best !== null && l.score > best) keep(l.score);
    });
    shown.hidden = !line || best === null;
    if (shown.hidden) return;
    shown.textContent = 'Best: ' + best;
    var words = page.element('words');
    shown.style.fontSize = words.style.fontSize;
    var stage = page.element('stage').getBoundingClientRect();
    var view = document.documentElement.clientWidth;
    // Right of the page's copy of the score, or of the canvas's own where that reads alone.
    var scale = stage.width / 640;
    var right = words.classList.contains('canvasreads')
      ? (line.x + line.text.length * 8) * scale : line.left + line.width;
    var left = Math.min(right + shown.offsetHeight / 2, view - 6 - stage.left - shown.offsetWidth);
    shown.style.left = left + 'px';
    shown.style.top = (line.top + (line.height - shown.offsetHeight) / 2) + 'px';
  });

  // The end note says it too.
  page.on('ended', function () {
    page.element('endbest').textContent = best === null ? '' : 'Best score in this browser: ' + best;
  });
})(window.Module);
