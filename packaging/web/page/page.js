// The page's one global, the runtime's Module, made before the page's other
// scripts and the game's fourtones.js (which reads it). Each script of the
// page is one concern in a function of its own, and reaches the rest through
// Module alone:
//   Module.page.element(id)  one of the page's elements, by its id;
//   Module.page.NAME         what a script offers the others (status.js
//                            failed and say, fit.js fit), called once the
//                            script that offers it has run: from an event,
//                            or from a script loaded after it;
//   Module.page.on(name, f)  f hears each page.tell(name, value): 'shown'
//                            (the game's first picture) and 'ended' (its
//                            status) from status.js, 'words' (the lines of
//                            the game's words standing now) from words.js;
//   Module.NAME              the runtime's and the port's settings and
//                            calls (preRun, onExit, allegroKey...).
// packaging/web/CMakeLists.txt lists the scripts in their loading order:
// this one first, fit.js last (its first fit sees what the others showed).
'use strict';
(function () {
  var heard = {};
  window.Module = {
    canvas: document.getElementById('canvas'),
    preRun: [],
    page: {
      element: function (id) { return document.getElementById(id); },
      on: function (name, f) { (heard[name] = heard[name] || []).push(f); },
      tell: function (name, value) { (heard[name] || []).forEach(function (f) { f(value); }); }
    }
  };
})();
