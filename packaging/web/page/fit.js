// The game's size and place: the canvas fitted to the viewport, with the
// control bar under it or beside it, refitted when the window, the zoom or
// the screen changes. Offers page.fit() for whatever changes the layout
// later. Loaded after the other scripts of the page, which may show or hide
// parts of it, so that its first fit sees the page as it will be.
(function (Module) {
  'use strict';
  var page = Module.page;
  var app = page.element('app');
  var canvas = page.element('canvas');
  var bar = page.element('bar');

  // The scale for a room of w by h page pixels: whole steps of device
  // pixels (sharp at any pixel ratio) no smaller than the game's own size,
  // else whole steps of page pixels, else scaled down to fit.
  function scaleFor(w, h) {
    var ratio = window.devicePixelRatio || 1;
    var fits = Math.min(w / 640, h / 480);
    if (!(fits > 0)) return 0.01;
    var scale = Math.floor(fits * ratio) / ratio;
    if (scale < 1) scale = fits >= 1 ? Math.floor(fits) : fits;
    return scale;
  }

  // The layout viewport's size, which the page's own content cannot widen,
  // and the width of the scroll bar it leaves room for, if any.
  function viewport() {
    var root = document.documentElement, scrollbar = window.innerWidth - root.clientWidth;
    return [root.clientWidth, root.clientHeight, scrollbar > 0 && scrollbar < 40 ? scrollbar : 0];
  }

  // Fits the canvas to the viewport with the controls under it or beside
  // it, whichever shows the game larger; when only the controls would push
  // the game below its own size (a 640x480 frame), they fold under it, one
  // scroll away.
  function fit() {
    var view = viewport(), w = view[0], h = view[1];
    app.style.width = view[0] + 'px';
    app.className = '';
    app.style.gridTemplateColumns = w + 'px';
    var below = scaleFor(w, h - bar.offsetHeight - 4);
    app.className = 'side';
    app.style.gridTemplateColumns = 'auto auto';
    var sideWidth = bar.offsetWidth + 8, sideFits = bar.offsetHeight <= h;
    var side = sideFits ? scaleFor(w - sideWidth, h) : 0;
    var scale = Math.max(below, side), mode = side > below ? 'side' : '';
    var folded = scale < 1 && scaleFor(w + view[2], h) >= 1;
    if (folded) {
      scale = 1;
      mode = '';
      document.documentElement.classList.add('folded');
      w = viewport()[0];
      app.style.width = w + 'px';
    } else {
      document.documentElement.classList.remove('folded');
    }
    app.className = mode;
    // Beside it, the bar keeps to the game's side: canvas and bar centred as one.
    var width = Math.ceil(640 * scale);
    app.style.gridTemplateColumns = mode ? width + 'px auto' : w + 'px';
    if (mode) app.style.width = Math.min(w, width + sideWidth) + 'px';
    canvas.className = scale >= 1 ? 'up' : 'down';
    canvas.style.width = (640 * scale) + 'px';
    canvas.style.height = (480 * scale) + 'px';
    // Centring can leave the canvas between device pixels; move it onto them.
    var ratio = window.devicePixelRatio || 1;
    canvas.style.left = canvas.style.top = '0px';
    var r = canvas.getBoundingClientRect();
    canvas.style.left = -((r.left * ratio) % 1) / ratio + 'px';
    canvas.style.top = -((r.top * ratio) % 1) / ratio + 'px';
  }
  page.fit = fit;

  window.addEventListener('resize', fit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
  if (window.matchMedia) {
    // A change of zoom or screen changes the device pixel ratio.
    (function watchRatio() {
      window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
            .addEventListener('change', function () { fit(); watchRatio(); }, { once: true });
    })();
  }
  fit();
  // Fitted, the page is shown (index.html hides it until then); the canvas
  // takes the keyboard with the game's first picture (focus.js).
  document.documentElement.classList.remove('unfitted');
})(window.Module);
