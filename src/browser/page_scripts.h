#pragma once
// Scripts the browser runs inside pages. Every one is written so that it never throws: a script
// that starts a navigation and then throws may be run a second time by chromedriver on the new
// page (which would submit a form twice).
namespace velkarin::page_scripts {

// Installed into every new document before the page's own scripts run, and again by each poll in
// case a page was loaded before the hook existed. It counts the requests the page itself has in
// flight (fetch with the reading of its answer, XMLHttpRequest) and notes when the page starts a
// navigation to another document, so that WaitForPage can tell that something is still coming
// although readyState reads "complete". A request counts as finished one task after it answered,
// so that the page's own handler of the answer (which may add an option or start a navigation)
// has run by then. Requests are counted per operation (kBeginOperation starts a new one): a wait
// waits only for those of the last operation, never for a long poll or beacon that the page runs
// on its own since it loaded.
inline constexpr const char* kInstrument = R"JS(
(function () {
  try {
    if (window.__velkarin) return;
    var s = window.__velkarin = { pending: {}, operation: 0, navigating: false };
    var begin = function () {
      var op = s.operation;
      s.pending[op] = (s.pending[op] || 0) + 1;
      return function () { setTimeout(function () { s.pending[op]--; }, 0); };
    };
    var track = function (start) {
      var later = begin();
      var p;
      try { p = start(); } catch (e) { later(); throw e; }
      return Promise.resolve(p).then(function (v) { later(); return v; },
                                     function (e) { later(); throw e; });
    };
    if (window.fetch) {
      var fetch0 = window.fetch;
      window.fetch = function () {
        var self = this, args = arguments;
        return track(function () { return fetch0.apply(self, args); });
      };
    }
    if (window.Response) {
      ['text', 'json', 'arrayBuffer', 'blob', 'formData', 'bytes'].forEach(function (m) {
        var read0 = Response.prototype[m];
        if (!read0) return;
        Response.prototype[m] = function () {
          var self = this, args = arguments;
          return track(function () { return read0.apply(self, args); });
        };
      });
    }
    if (window.XMLHttpRequest) {
      var send0 = XMLHttpRequest.prototype.send;
      XMLHttpRequest.prototype.send = function () {
        var later = begin();
        var done = false;
        var finish = function () { if (!done) { done = true; later(); } };
        this.addEventListener('loadend', finish);
        try { return send0.apply(this, arguments); } catch (e) { finish(); throw e; }
      };
    }
    if (window.navigation) {
      navigation.addEventListener('navigate', function (e) {
        if (!e.destination || !e.destination.sameDocument) s.navigating = true;
      });
      navigation.addEventListener('navigateerror', function () { s.navigating = false; });
    }
  } catch (e) {}
})();
)JS";

// The page's state for the waits: [readyState, requests in flight, navigation started, address,
// net error]. An error page of the browser reads as "error", with the code it shows
// ("ERR_CONNECTION_REFUSED") when it shows one.
inline constexpr const char* kState = R"JS(
var s = window.__velkarin || { pending: {}, operation: 0, navigating: false };
var state = String(location.href).indexOf('chrome-error:') === 0 ? 'error' : document.readyState;
var code = '';
if (state === 'error') {
  var shown = document.querySelector('.error-code') || document.body;
  var m = /ERR_[A-Z0-9_]+/.exec(shown ? String(shown.textContent) : '');
  if (m) code = m[0];
}
// Operation 0 is the page's own loading: what it starts then is not waited for.
return [state, s.operation > 0 ? (s.pending[s.operation] || 0) : 0, s.navigating, String(location.href), code];
)JS";

// Run (after kInstrument) before an operation that runs the page's own code: a script address, a
// click, an event, a form submission.
inline constexpr const char* kBeginOperation = "if (window.__velkarin) window.__velkarin.operation++;\n";

// Walks nodes into the JSON the classic serialiser reads; defines walk(node) and walkAll(list).
inline constexpr const char* kWalker = R"JS(
function walk(n) {
  if (n.nodeType === 1) {
    var o = { t: n.tagName, a: [], c: [] };
    for (var i = 0; i < n.attributes.length; i++) o.a.push([n.attributes[i].name, n.attributes[i].value]);
    var kids = (n.tagName === 'TEMPLATE' && n.content) ? n.content.childNodes : n.childNodes;
    for (var j = 0; j < kids.length; j++) { var w = walk(kids[j]); if (w) o.c.push(w); }
    return o;
  }
  if (n.nodeType === 3 || n.nodeType === 4) return { x: n.data };
  if (n.nodeType === 8) return { m: n.data };
  return null;
}
function walkAll(list) {
  var out = [];
  for (var i = 0; i < list.length; i++) { var w = walk(list[i]); if (w) out.push(w); }
  return out;
}
)JS";

}  // namespace velkarin::page_scripts
