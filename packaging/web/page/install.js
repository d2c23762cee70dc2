// Offline play: the build's own service worker (sw.js) keeps every file of it.
(function () {
  'use strict';
  if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('sw.js: ' + e); });
  });
})();
