// Where the keyboard is: the game shows its focus ring only once a key was
// pressed (in a frame a browser may show it on load, before any key), and
// Sound and Full screen hand the keyboard back to the game, so that the
// next Enter starts it rather than pressing the control again.
(function (Module) {
  'use strict';
  var page = Module.page;
  document.addEventListener('keydown', function () {
    document.documentElement.classList.add('keyed');
  }, true);
  ['sound', 'fullscreen'].forEach(function (id) {
    var button = page.element(id);
    button.addEventListener('mousedown', function (e) { e.preventDefault(); });
    button.addEventListener('click', function () { Module.canvas.focus(); });
  });
})(window.Module);
