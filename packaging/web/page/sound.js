// Sound on/off: mutes the page's output (Module.allegroSetMuted, the port's),
// which changes nothing the game waits on.
(function (Module) {
  'use strict';
  var sound = Module.page.element('sound');
  sound.addEventListener('click', function () {
    var on = sound.getAttribute('aria-pressed') !== 'true';
    sound.setAttribute('aria-pressed', on ? 'true' : 'false');
    sound.textContent = on ? 'Sound on' : 'Sound off';
    if (Module.allegroSetMuted) Module.allegroSetMuted(!on);
  });
  // A new run's sound starts as the control stands.
  Module.preRun.push(function () {
    Module.allegroSetMuted(sound.getAttribute('aria-pressed') !== 'true');
  });
})(window.Module);
