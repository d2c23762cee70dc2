// The game's keys on the page: each control of the bar with a data-key
// hands the game that key (Module.allegroKey, the port's, with
// KeyboardEvent.code names). The keyboard's own keys reach the game from
// the canvas, which the port listens to.
(function (Module) {
  'use strict';
  var page = Module.page;

  // A press while the finger or button is down, so the game's once-a-pass
  // read sees it as a key held; from the keyboard (Space or Enter on the
  // control) a press and release, which the port's queue keeps apart by a pass.
  Array.prototype.forEach.call(page.element('bar').querySelectorAll('button[data-key]'), function (button) {
    var code = button.getAttribute('data-key'), down = null;
    function release() {
      if (down === null) return;
      down = null;
      button.classList.remove('held');
      Module.allegroKey && Module.allegroKey(code, false);
    }
    button.addEventListener('pointerdown', function (e) {
      if (e.button !== 0 || down !== null) return;
      // The canvas keeps the keyboard: a tap or click on a control does not take the focus.
      e.preventDefault();
      down = e.pointerId;
      button.classList.add('held');
      try { button.setPointerCapture(e.pointerId); } catch (err) {}
      Module.allegroKey && Module.allegroKey(code, true);
    });
    button.addEventListener('mousedown', function (e) { e.preventDefault(); });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (type) {
      button.addEventListener(type, function (e) { if (e.pointerId === down) release(); });
    });
    button.addEventListener('click', function (e) {
      if (e.detail !== 0 || !Module.allegroKey) return;
      Module.allegroKey(code, true);
      Module.allegroKey(code, false);
    });
  });
})(window.Module);
