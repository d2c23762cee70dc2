// Where the keyboard is: the game has it once its first picture shows; it
// shows its focus ring only once a key was
// pressed (in a frame a browser may show it on load, before any key), and
// the bar's controls hand the keyboard back to the game, so that the next
// Enter or colour key reaches the game rather than the control.
(function (Module) {
  'use strict';
  var page = Module.page;
  var ended = false;
  page.on('ended', function () { ended = true; });
  page.on('run', function () { ended = false; });
  // The game takes the keyboard once it shows: the page is fitted by then (a
  // hidden element takes no focus), and a screen reader, done loading the
  // page, says what has the focus rather than reading the whole page.
  page.on('shown', function () { Module.canvas.focus(); });
  document.addEventListener('keydown', function () {
    document.documentElement.classList.add('keyed');
  }, true);
  Array.prototype.forEach.call(page.element('bar').querySelectorAll('button[data-key], #sound, #fullscreen'), function (button) {
    button.addEventListener('mousedown', function (e) { e.preventDefault(); });
    // Once the game has ended (the Esc control ends it) the focus is Play again's.
    button.addEventListener('click', function () { if (!ended) Module.canvas.focus(); });
  });
})(window.Module);
