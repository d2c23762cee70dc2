// The game's pictures and tones, fetched into its working folder in
// emscripten's file system before the game starts. Their names are the
// canvas's data-files, written by the build. A file the server lacks is
// left out, and the game names it. They and the game's compiled code are
// fetched once, for the first run: every later run gets them from the page,
// so Play again needs no network.
(function (Module) {
  'use strict';
  var names = Module.canvas.getAttribute('data-files').split(' ');
  var files = null;      // the files' bytes (null where the server had none)
  var code = null;       // fourtones.wasm, compiled

  Module.preRun.push(function fetchAssets() {
    Module.addRunDependency('assets');
    files = files || Promise.all(names.map(function (name) {
      return fetch(name).then(function (r) { return r.ok ? r.arrayBuffer() : null; })
                        .catch(function () { return null; });
    }));
    files.then(function (data) {
      ['images', 'sounds'].forEach(function (d) { Module.FS.mkdir('/' + d); });
      data.forEach(function (bytes, i) {
        if (bytes) Module.FS.writeFile('/' + names[i], new Uint8Array(bytes));
      });
      Module.removeRunDependency('assets');
    });
  });

  // Each run instantiates the code afresh; a failure is told as the
  // runtime tells its own (status.js names the file).
  Module.instantiateWasm = function (imports, receive) {
    if (!code) {
      code = fetch('fourtones.wasm', {credentials: 'same-origin'}).then(function (r) {
        if (!r.ok) throw new Error('fourtones.wasm: HTTP ' + r.status);
        // A server that does not call it application/wasm gets it compiled from its bytes.
        var bytes = r.clone();
        return (WebAssembly.compileStreaming ? WebAssembly.compileStreaming(r) : Promise.reject())
          .catch(function () { return bytes.arrayBuffer().then(WebAssembly.compile); });
      });
      code.catch(function () { code = null; });
    }
    code.then(function (compiled) {
      return WebAssembly.instantiate(compiled, imports).then(function (instance) {
        return [instance, compiled];
      });
    }).then(function (made) {
      receive(made[0], made[1]);
    }, function (e) {
      Module.onAbort('failed to load wasm: ' + e);
    });
    return {};
  };
})(window.Module);
