// The game's pictures and tones, fetched into its working folder in
// emscripten's file system before the game starts. Their names are the
// canvas's data-files, written by the build. A file the server lacks is
// left out, and the game names it.
(function (Module) {
  'use strict';
  var names = Module.canvas.getAttribute('data-files').split(' ');

  Module.preRun.push(function fetchAssets() {
    Module.addRunDependency('assets');
    Promise.all(names.map(function (name) {
      return fetch(name).then(function (r) { return r.ok ? r.arrayBuffer() : null; })
                        .catch(function () { return null; });
    })).then(function (files) {
      ['images', 'sounds'].forEach(function (d) { Module.FS.mkdir('/' + d); });
      files.forEach(function (data, i) {
        if (data) Module.FS.writeFile('/' + names[i], new Uint8Array(data));
      });
      Module.removeRunDependency('assets');
    });
  });
})(window.Module);
