// Start looks like the main action only while it is: once the game shows
// its instruction screen and until Enter takes the game past it. The game
// draws no text on that screen, and out of it always stands its score, so
// the words standing tell which screen it is; a restart's message is not
// the instruction screen yet. Once the game has ended, Play again is the
// main action.
(function (Module) {
  'use strict';
  var page = Module.page;
  var start = page.element('start');
  var shown = false, ended = false, blank = true;

  function look() {
    start.classList.toggle('main', shown && !ended && blank);
  }
  page.on('shown', function () { shown = true; look(); });
  page.on('ended', function () { ended = true; look(); });
  page.on('words', function (lines) { blank = !lines.length; look(); });
  page.on('run', function () { shown = ended = false; look(); });
})(window.Module);
