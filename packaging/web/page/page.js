// The page's one global, the runtime's Module, made before the page's other
// scripts and the game's fourtones.js (which defines the runtime's factory,
// FourTones). Each script of the page is one concern in a function of its
// own, and reaches the rest through Module alone:
//   Module.page.element(id)  one of the page's elements, by its id;
//   Module.page.NAME         what a script offers the others (status.js
//                            failed and say, fit.js fit, this one run),
//                            called once the script that offers it has run:
//                            from an event, or from a script loaded after it;
//   Module.page.on(name, f)  f hears each page.tell(name, value): 'run' (a
//                            game about to start: the page's own state goes
//                            back to what a fresh page has) from this script,
//                            'shown' (the game's first picture) and 'ended'
//                            (its status) from status.js, 'words' (the lines
//                            of the game's words standing now) from words.js;
//   Module.NAME              the runtime's and the port's settings and
//                            calls (preRun, onExit, allegroKey...).
// Every game is a run of a fresh runtime on this same object (page.run()):
// the first once the page is parsed, another at Play again, in place, so a
// reader stays in the page it knows. packaging/web/CMakeLists.txt lists the
// scripts in their loading order: this one first, fit.js last (its first fit
// sees what the others showed).
'use strict';
(function () {
  var heard = {};
  var settings = null;   // Module as the page's scripts set it, before any run
  var page = {
    element: function (id) { return document.getElementById(id); },
    on: function (name, f) { (heard[name] = heard[name] || []).push(f); },
    tell: function (name, value) { (heard[name] || []).forEach(function (f) { f(value); }); },
    // A game from its start, as at the page's load: what the last run left
    // on Module (its calls, its file system, its memory) gone, and the page
    // side of it taken down even if it stopped on an error without ending.
    run: function () {
      if (typeof FourTones !== 'function') return;  // status.js names the missing runtime
      var Module = window.Module;
      if (Module.allegroEnd) Module.allegroEnd();
      if (!settings) settings = Object.assign({}, Module);
      Object.keys(Module).forEach(function (k) { delete Module[k]; });
      // The runtime takes its preRun list apart as it runs it.
      Object.assign(Module, settings, {preRun: settings.preRun.slice()});
      var canvas = Module.canvas;
      canvas.width = canvas.width;   // blank, as at the page's load
      page.tell('run');
      // An error is told through Module.onAbort; the promise need not say it again.
      FourTones(Module).catch(function () {});
    }
  };
  window.Module = {
    canvas: document.getElementById('canvas'),
    preRun: [],
    page: page
  };
  document.addEventListener('DOMContentLoaded', page.run);
})();
