/*
 * Builds the script that gives a page its channel to the shell. Outgoing calls leave through the
 * webkit message handler as JSON text, with a number under which their promise waits in a map;
 * answers and callback payloads come back as frames in the body of a fetch that the page keeps
 * repeating. Each frame is looked up by its number and resolves or rejects a promise or runs a
 * stored function. The C++ side holds the script as a template and fills in the key, names and
 * limits as plain text.
 */
#include "shell/page_interface.hpp"

#include "shell/app_scheme.hpp"
#include "shell/page_outbox.hpp"

namespace shell {
namespace {

// A header such as "a 7 0 4" followed by a newline and null gives runText kind 97, fields 7, 0 and
// 4, and a body of the four units after the newline; the next frame starts right behind them. The
// fields start at offset 2, past the kind and one space, so frame_header in page_outbox.cpp and
// both parsers must change together. pull asks again only after the frames have run, because the
// shell takes the new request as proof of that. invoke records a call before posting it, and
// answer removes it before settling, so a second answer finds nothing.
constexpr std::string_view script_template = R"JS((function () {
  if (window.__TARNOWICK_INTERNALS__) return;
  var KEY = "@KEY@";
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnowick;
  var callbacks = new Map();
  var calls = new Map();
  var nextCallback = 1 + Math.floor(Math.random() * 1000000);
  var nextCall = 1;
  var decoder = new TextDecoder();

  function toBase64(data) {
    var bytes = data instanceof ArrayBuffer ? new Uint8Array(data)
      : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function invoke(cmd, args, options) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      var message = { key: KEY, id: id, cmd: cmd, options: options === undefined ? null : options };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) message.bytes = toBase64(args);
      else message.args = args === undefined ? {} : args;
      var text;
      try { text = JSON.stringify(message); } catch (e) { reject(String(e)); return; }
      calls.set(id, { resolve: resolve, reject: reject });
      try { handler.postMessage(text); } catch (e) { calls.delete(id); reject(String(e)); }
    });
  }
  function answer(id, ok, value) {
    var call = calls.get(id);
    if (!call) return;
    calls.delete(id);
    if (ok) call.resolve(value); else call.reject(value);
  }
  function call(id, payload) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(payload);
  }
  var internals = { invoke: invoke, transformCallback: transformCallback, unregisterCallback: unregisterCallback,
                    __answer: answer, __call: call };

  // A fault in one receiver is the page's to see, and does not hold up the frames after it.
  function report(error) {
    if (typeof window.reportError === "function") window.reportError(error);
    else setTimeout(function () { throw error; });
  }
  function runFrame(kind, id, index, body) {
    try {
      if (kind === 66) {  // B
        internals.__call(id, { index: index, message: body });
      } else {
        var value = JSON.parse(body);
        if (kind === 67 || kind === 99) internals.__call(id, value);  // C, c
        else internals.__answer(id, kind === 65 || kind === 97, value);  // A or R, a or r
      }
    } catch (error) { report(error); }
  }
  // Runs a response of the shell's outbox: frames "K ID INDEX SIZE\n" then SIZE bytes (K in
  // upper case), or, when it came as text, SIZE UTF-16 units of the string (K in lower case).
  function runFrames(bytes) {
    if (bytes.length > 0 && bytes[0] >= 97) return runText(decoder.decode(bytes));
    var at = 0;
    while (at < bytes.length) {
      var kind = bytes[at];
      var fields = [0, 0, 0];
      var f = 0;
      var p = at + 2;
      for (; p < bytes.length && bytes[p] !== 10; p++) {
        if (bytes[p] === 32) f++;
        else fields[f] = fields[f] * 10 + (bytes[p] - 48);
      }
      var begin = p + 1, end = begin + fields[2];
      at = end;
      runFrame(kind, fields[0], fields[1],
               kind === 66 ? bytes.slice(begin, end).buffer : decoder.decode(bytes.subarray(begin, end)));
    }
  }
  function runText(text) {
    var at = 0;
    while (at < text.length) {
      var kind = text.charCodeAt(at);
      var fields = [0, 0, 0];
      var f = 0;
      var p = at + 2;
      for (var c; p < text.length && (c = text.charCodeAt(p)) !== 10; p++) {
        if (c === 32) f++;
        else fields[f] = fields[f] * 10 + (c - 48);
      }
      var begin = p + 1, end = begin + fields[2];
      at = end;
      runFrame(kind, fields[0], fields[1], text.substring(begin, end));
    }
  }
  // The script engine collects on its own budget, which lets a page taking a burst (a list of
  // 50,000 objects, a followed log) grow its heap by tens of MiB past what it keeps, and the
  // process keeps what the heap reached until a collection frees it, at a moment the page
  // cannot choose. Once at least FULL_AFTER units of responses have come since the last
  // collection asked here and none has come for QUIET_MS, the whole heap is collected. It holds
  // the page's thread for tens of milliseconds, so it waits while the user scrolls, types or
  // clicks. The web process's module offers the collection; without it the page goes on without.
  var FULL_AFTER = @FULL_AFTER@, QUIET_MS = @QUIET_MS@;
  var sinceFull = 0, quiet = 0, lastInput = -Infinity;
  if (window.addEventListener) {
    ["scroll", "wheel", "keydown", "pointerdown", "touchstart"].forEach(function (type) {
      window.addEventListener(type, function () { lastInput = Date.now(); }, { capture: true, passive: true });
    });
  }
  function collectWhenIdle() {
    var since = Date.now() - lastInput;
    if (since < QUIET_MS) {
      quiet = setTimeout(collectWhenIdle, QUIET_MS - since);
      return;
    }
    sinceFull = 0;
    window.__tarnowickCollect();
  }
  function tookResponse(size) {
    if (typeof window.__tarnowickCollect !== "function") return;
    sinceFull += size;
    if (sinceFull < FULL_AFTER) return;
    clearTimeout(quiet);
    quiet = setTimeout(collectWhenIdle, QUIET_MS);
  }
  // One pull waits at the shell at all times; asking again says the last response has run.
  // A response of JSON frames comes as text (read as a string: its memory goes with the script
  // engine's next quick collection, where a buffer of bytes waits for a full one).
  function pull() {
    var headers = {};
    headers["@KEY_HEADER@"] = KEY;
    fetch("@OUTBOX@", { cache: "no-store", headers: headers }).then(function (response) {
      if (!response.ok) throw new Error("outbox: " + response.status);
      var type = response.headers.get("Content-Type") || "";
      return type.indexOf("text/") === 0 ? response.text() : response.arrayBuffer();
    }).then(function (body) {
      if (typeof body === "string") runText(body);
      else runFrames(new Uint8Array(body));
      tookResponse(typeof body === "string" ? body.length : body.byteLength);
      pull();
    }, function () {
      // A pull cut short (the page going, the shell restarting its wait): asked again shortly.
      setTimeout(pull, 200);
    });
  }

  Object.defineProperty(window, "__TARNOWICK_INTERNALS__", {
    value: internals, configurable: false, enumerable: false, writable: false
  });
  window.__TARNOWICK_OS_PLATFORM__ = "@PLATFORM@";
  if (location.protocol === "@SCHEME@:") pull();
})();
)JS";

// Replaces each occurrence in one pass from left to right. The search resumes behind the inserted
// text, so a replacement that contains the placeholder is not expanded again. `what` must not be
// empty: an empty text is found at every position, and the loop would not end while `with` adds
// characters.
void replace_all(std::string& s, std::string_view what, std::string_view with) {
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
    s.replace(pos, what.size(), with);
}

}  // namespace

// The values go inside double-quoted JavaScript strings without escaping, so they must hold no
// quote, backslash or line break. The hexadecimal key and the name "linux" that shell.cpp passes
// keep to that.
std::string page_interface_script(std::string_view invoke_key, std::string_view platform) {
  std::string s(script_template);
  // Each later replacement also scans the values put in before it, so a value must not contain
  // another placeholder. This one leaves @KEY_HEADER@ alone, as the closing @ is part of the
  // search text.
  replace_all(s, "@KEY@", invoke_key);
  replace_all(s, "@PLATFORM@", platform);
  replace_all(s, "@KEY_HEADER@", outbox_key_header);
  // The path starts with a slash, so fetch resolves it against the origin of the page that runs
  // the script.
  replace_all(s, "@OUTBOX@", outbox_path);
  // Given without its colon: the template adds one, because location.protocol ends with it. Pages
  // of another scheme get the interface but do not start pulling.
  replace_all(s, "@SCHEME@", app_scheme);
  // These two stand in the script as bare numbers: 8 << 20 becomes 8388608 units and one second
  // becomes 1000, the milliseconds that setTimeout takes.
  replace_all(s, "@FULL_AFTER@", std::to_string(kPageCollectFullAfter));
  replace_all(s, "@QUIET_MS@", std::to_string(kPageCollectQuiet.count()));
  return s;
}

}  // namespace shell
