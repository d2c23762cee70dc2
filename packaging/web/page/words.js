// The game's words in the page: every text the game draws on its screen,
// told by the game itself as it draws it (Module.fourtonesText), stands
// over the canvas as page text, large enough to read on a phone, and goes
// when the game draws over it or clears the screen (Module.fourtonesCleared).
// Each stands where the game draws it, on black, so the canvas's own small
// copy under it is hidden and the player sees each text once; where the
// canvas's own text is already 16 px or more, the canvas alone shows it.
// The element is a polite live region, so a screen reader says each new
// text once: a text drawn again at its place each pass is no news.
// After every change the page is told the lines standing (page.on('words')),
// the score line's number with it; page.score() is the score last shown.
(function (Module) {
  'use strict';
  var CELL = 8;          // the library's font: 8 by 8 screen pixels a character
  var EDGE = 6;          // CSS px kept clear of the screen's edge
  var page = Module.page;
  var words = page.element('words');
  var stage = page.element('stage');
  var shown = [];        // {x, y, text, el}: what stands on the screen now
  // The score line's format, "%d" for the number, from the game's own list.
  var format = Module.canvas.getAttribute('data-score') || '';
  var scoreline = new RegExp('^' + format.split('%d').map(function (part) {
    return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  }).join('(\\d+)') + '$');
  var score = null;

  // The score last shown, kept when a win clears the screen.
  page.score = function () { return score; };

  function covers(a, x, y, length) {
    return Math.abs(a.y - y) < CELL && a.x < x + length * CELL && x < a.x + a.text.length * CELL;
  }

  function inOrder(a, b) { return a.y - b.y || a.x - b.x; }

  // A new line into the lines in the screen's order, top to bottom, as a
  // reader reads them, and all laid out again.
  function place(line) {
    var after = null;
    shown.forEach(function (s) {
      if (s !== line && s.el.parentNode === words && inOrder(s, line) > 0 &&
          (!after || inOrder(s, after) < 0)) after = s;
    });
    words.insertBefore(line.el, after ? after.el : null);
    layout();
  }

  // Each line placed, centred on the game's copy, kept inside the canvas and
  // off the screen's edge; lines that would overlap share a block, centred on
  // theirs.
  function layout() {
    var box = stage.getBoundingClientRect(), scale = box.width / 640;
    var view = document.documentElement.clientWidth;
    words.style.fontSize = Math.max(16, Math.round(CELL * scale)) + 'px';
    words.classList.toggle('canvasreads', CELL * scale >= 16);
    var lines = shown.slice().sort(inOrder), blocks = [];
    // A line not yet in the page (held back for a reader) has no place yet.
    lines = lines.filter(function (s) { return s.el.parentNode === words; });
    lines.forEach(function (s) {
      s.w = s.el.offsetWidth;
      s.h = s.el.offsetHeight;
      s.mid = (s.y + CELL / 2) * scale;
      var block = {lines: [s], mid: s.mid, h: s.h};
      // Merged with the blocks above it as long as they would overlap.
      while (blocks.length) {
        var last = blocks[blocks.length - 1];
        if (last.mid + last.h / 2 <= block.mid - block.h / 2) break;
        blocks.pop();
        var n = last.lines.length + block.lines.length;
        block = {lines: last.lines.concat(block.lines), h: last.h + block.h,
                 mid: (last.mid * last.lines.length + block.mid * block.lines.length) / n};
      }
      blocks.push(block);
    });
    var lo = Math.max(0, EDGE - box.left), hi = Math.min(box.width, view - EDGE - box.left);
    blocks.forEach(function (b) {
      var top = Math.max(0, Math.min(box.height - b.h, b.mid - b.h / 2));
      b.lines.forEach(function (s) {
        var left = (s.x + s.text.length * CELL / 2) * scale - s.w / 2;
        s.left = Math.max(lo, Math.min(hi - s.w, left));
        s.top = top;
        top += s.h;
        s.el.style.left = s.left + 'px';
        s.el.style.top = s.top + 'px';
      });
    });
    page.tell('words', lines.map(function (s) {
      var m = scoreline.exec(s.text);
      if (m) score = Number(m[1]);
      return {text: s.text, x: s.x, y: s.y, el: s.el, left: s.left, top: s.top, width: s.w, height: s.h,
              score: m ? Number(m[1]) : null};
    }));
  }

  // A text drawn at (x, y): with its opaque background it covers whatever
  // it overlaps, and blanks are drawn only to erase.
  function text(t, x, y) {
    var blank = !/\S/.test(t), again = null, gone = false;
    shown = shown.filter(function (s) {
      if (!covers(s, x, y, t.length)) return true;
      if (!blank && s.x === x && s.y === y) {
        again = s;
        return true;
      }
      s.el.remove();
      gone = true;
      return false;
    });
    if (blank) {
      if (gone) layout();
      return;
    }
    if (again) {
      // The score line grows in place: its new number is the news.
      if (again.text === t) return;
      again.el.textContent = again.text = t;
      layout();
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
    layout();
  }

  // The canvas's size is fit()'s: the lines follow it.
  if (window.ResizeObserver) new ResizeObserver(layout).observe(Module.canvas);
  else window.addEventListener('resize', layout);
  layout();

  Module.fourtonesText = text;
  Module.fourtonesCleared = cleared;
  // A new game starts on a blank screen, with no score shown yet.
  page.on('run', function () {
    score = null;
    cleared();
  });
})(window.Module);
