// Full screen holds the whole page, controls included, landscape where the
// browser lets it lock that. Escape leaves full screen unless the browser
// lets the page keep it (Keyboard Lock); the help says which. Browsers
// without element full screen get no button.
(function (Module) {
  'use strict';
  var page = Module.page;
  var app = page.element('app');
  var full = page.element('fullscreen');
  var fsnote = page.element('fsnote');
  var locked = false;

  function fullChanged() {
    var on = !!document.fullscreenElement;
    full.textContent = on ? 'Leave full screen' : 'Full screen';
    fsnote.textContent = !on ? '' : locked
      ? 'In full screen Esc ends the game; hold Esc to leave full screen.'
      : 'In full screen Esc leaves full screen; the Esc button ends the game.';
    if (!on) locked = false;
    page.fit();
  }

  if (!document.fullscreenEnabled || !app.requestFullscreen) return;
  full.hidden = false;
  full.addEventListener('click', function () {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
      return;
    }
    app.requestFullscreen({navigationUI: 'hide'}).then(function () {
      if (screen.orientation && screen.orientation.lock)
        screen.orientation.lock('landscape').catch(function () {});
      if (navigator.keyboard && navigator.keyboard.lock) {
        return navigator.keyboard.lock(['Escape']).then(function () { locked = true; fullChanged(); },
                                                        function () {});
      }
    }).catch(function () {});
    Module.canvas.focus();
  });
  document.addEventListener('fullscreenchange', fullChanged);
})(window.Module);
