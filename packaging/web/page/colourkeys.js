// The colours without a pointer: the keys 1 to 4 on the game, and the four
// colour controls (folded away until the keyboard reaches them), press the
// left button in the middle of that colour's click area and let it go, as
// a tap there would. The areas are the game's own, told once as it starts
// (Module.fourtonesClickArea); the press goes through the port's input
// queue (Module.allegroPointer), so the game sees nothing new.
(function (Module) {
  'use strict';
  var page = Module.page;
  var canvas = Module.canvas;
  var middle = {};       // colour code -> [x, y] on the game's screen
  var held = null;       // the colour pressed now, if any

  Module.fourtonesClickArea = function (code, left, top, right, bottom) {
    middle[code] = [Math.floor((left + right) / 2), Math.floor((top + bottom) / 2)];
  };
  // Each run tells its areas again; a colour held as the last one ended went with it.
  page.on('run', function () {
    middle = {};
    held = null;
  });

  function press(code) {
    var at = middle[code];
    if (!at || held !== null || !Module.allegroPointer) return false;
    held = code;
    Module.allegroPointer(at[0], at[1], 1);
    return true;
  }

  function release() {
    if (held === null) return;
    var at = middle[held];
    held = null;
    Module.allegroPointer(at[0], at[1], 0);
  }

  // The digits above the letters and the keypad's, the game's colour codes.
  function colourOf(e) {
    var m = /^(?:Digit|Numpad)([1-4])$/.exec(e.code || '');
    return m && !e.ctrlKey && !e.altKey && !e.metaKey ? Number(m[1]) : 0;
  }
  canvas.addEventListener('keydown', function (e) {
    var code = colourOf(e);
    if (!code) return;
    e.preventDefault();
    if (!e.repeat) press(code);
  });
  canvas.addEventListener('keyup', function (e) {
    if (colourOf(e) === held) release();
  });
  canvas.addEventListener('blur', release);

  // A finger or button on a control holds the colour until it lifts; Space
  // or Enter on it is a press and a release, which the port's queue keeps
  // a pass apart. Like the key controls, they leave the focus where it is.
  // Unfolded, the controls take room in the bar: the page fits itself again.
  var group = page.element('colours');
  ['focusin', 'focusout'].forEach(function (type) {
    group.addEventListener(type, function () { setTimeout(page.fit, 0); });
  });

  Array.prototype.forEach.call(group.querySelectorAll('button[data-colour]'), function (button) {
    var code = Number(button.getAttribute('data-colour')), pointer = null;
    button.addEventListener('pointerdown', function (e) {
      if (e.button !== 0 || pointer !== null) return;
      e.preventDefault();
      if (!press(code)) return;
      pointer = e.pointerId;
      button.classList.add('held');
      try { button.setPointerCapture(e.pointerId); } catch (err) {}
    });
    button.addEventListener('mousedown', function (e) { e.preventDefault(); });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (type) {
      button.addEventListener(type, function (e) {
        if (e.pointerId !== pointer) return;
        pointer = null;
        button.classList.remove('held');
        release();
      });
    });
    button.addEventListener('click', function (e) {
      if (e.detail === 0 && press(code)) release();
    });
  });
})(window.Module);
