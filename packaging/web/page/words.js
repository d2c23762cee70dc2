// The game's words in the page: every text the game draws on its screen,
// told by the game itself as it draws it (Module.fourtonesText), stands
// over the canvas as page text, large enough to read on a phone, and goes
// when the game draws over it or clears the screen (Module.fourtonesCleared).
// The element is a polite live region, so a screen reader says each new
// text once: a text drawn again at its place each pass is no news.
(function (Module) {
  'use strict';
  var CELL = 8;          // the library's font: 8 by 8 screen pixels a character
  var page = Module.page;
  var words = page.element('words');
  var top = page.element('wordstop');
  var bottom = page.element('wordsbottom');
  var shown = [];        // {x, y, text, el}: what stands on the screen now

  function covers(a, x, y, length) {
    return Math.abs(a.y - y) < CELL && a.x < x + length * CELL && x < a.x + a.text.length * CELL;
  }

  // The lower half's texts (the score) stand at the canvas's foot, the rest
  // at its head, each half in the screen's order, top to bottom.
  function place(line) {
    var half = line.y < 240 ? top : bottom;
    var after = null;
    shown.forEach(function (s) {
      if (s !== line && s.el.parentNode === half && (s.y > line.y || (s.y === line.y && s.x > line.x)) &&
          (!after || s.y < after.y || (s.y === after.y && s.x < after.x))) after = s;
    });
    half.insertBefore(line.el, after ? after.el : null);
  }

  // A text drawn at (x, y): with its opaque background it covers whatever
  // it overlaps, and blanks are drawn only to erase.
  function text(t, x, y) {
    var blank = !/\S/.test(t), again = null;
    shown = shown.filter(function (s) {
      if (!covers(s, x, y, t.length)) return true;
      if (!blank && s.x === x && s.y === y) {
        again = s;
        return true;
      }
      s.el.remove();
      return false;
    });
    if (blank) return;
    if (again) {
      // The score line grows in place: its new number is the news.
      if (again.text !== t) again.el.textContent = again.text = t;
      return;
    }
    var line = {x: x, y: y, text: t, el: document.createElement('p')};
    line.el.textContent = t;
    shown.push(line);
    place(line);
  }

  function cleared() {
    shown.forEach(function (s) { s.el.remove(); });
    shown = [];
  }

  // The text's size follows the canvas's, never below 16 CSS px: fit()
  // sets the canvas's width, and this follows it.
  function follow() {
    var scale = words.parentNode.getBoundingClientRect().width / 640;
    words.style.fontSize = Math.max(16, Math.round(CELL * scale)) + 'px';
  }
  if (window.ResizeObserver) new ResizeObserver(follow).observe(Module.canvas);
  follow();

  Module.fourtonesText = text;
  Module.fourtonesCleared = cleared;
})(window.Module);
