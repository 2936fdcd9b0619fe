#include "shell/page_interface.hpp"

#include "util/byte_scan.hpp"

#include <fmt/format.h>

namespace shell {
namespace {

constexpr std::string_view script_template = R"JS((function () {
  if (window.__TARNOWICK_INTERNALS__) return;
  var KEY = "@KEY@";
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnowick;
  var callbacks = new Map();
  var calls = new Map();
  var nextCallback = 1 + Math.floor(Math.random() * 1000000);
  var nextCall = 1;

  function toBase64(data) {
    var bytes = data instanceof ArrayBuffer ? new Uint8Array(data)
      : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  function fromBase64(text) {
    var raw = atob(text);
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes.buffer;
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
  function callBytes(id, index, base64) { call(id, { index: index, message: fromBase64(base64) }); }

  Object.defineProperty(window, "__TARNOWICK_INTERNALS__", {
    value: { invoke: invoke, transformCallback: transformCallback, unregisterCallback: unregisterCallback,
             __answer: answer, __call: call, __callBytes: callBytes },
    configurable: false, enumerable: false, writable: false
  });
  window.__TARNOWICK_OS_PLATFORM__ = "@PLATFORM@";
})();
)JS";

// A large value goes to the page as a string literal for JSON.parse: the page reads JSON text
// several times faster than it parses the same text as a script's object literal. The literal
// is in single quotes: JSON text is full of double quotes and seldom holds a single one, so
// little of it needs an escape.
constexpr std::size_t kParsedAsText = 256 * 1024;

// Appends `json` as the page reads it: as it stands, or when large as a string for JSON.parse.
void append_page_value(std::string& out, const std::string& json) {
  if (json.size() < kParsedAsText) {
    out += json;
    return;
  }
  out += "JSON.parse('";
  const char* const begin = json.data();
  const char* const end = begin + json.size();
  const char* plain = begin;  // the start of the run of characters that need no escape
  for (const char* p = begin;; ++p) {
    p = util::scan::first_of5(p, end, '\\', '\'', '\n', '\r', '\xE2');
    if (p == end) break;
    std::string_view with;
    std::size_t length = 1;
    switch (*p) {
      case '\\': with = "\\\\"; break;
      case '\'': with = "\\'"; break;
      case '\n': with = "\\n"; break;
      case '\r': with = "\\r"; break;
      default:
        // U+2028 and U+2029 end a line in older script grammars.
        if (end - p > 2 && p[1] == '\x80' && (p[2] == '\xA8' || p[2] == '\xA9')) {
          with = p[2] == '\xA8' ? "\\u2028" : "\\u2029";
          length = 3;
        }
    }
    if (with.empty()) continue;
    out.append(plain, p);
    out += with;
    plain = p + length;
    p += length - 1;
  }
  out.append(plain, end);
  out += "')";
}

// `head`, the value and `tail` in one string: a large answer is copied once.
std::string script_with_value(std::string_view head, const std::string& json, std::string_view tail) {
  std::string out;
  // With room for a few escapes in a large value.
  out.reserve(head.size() + json.size() + tail.size() + (json.size() < kParsedAsText ? 0 : json.size() / 16 + 32));
  out += head;
  append_page_value(out, json);
  out += tail;
  return out;
}

void replace_all(std::string& s, std::string_view what, std::string_view with) {
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
    s.replace(pos, what.size(), with);
}

}  // namespace

std::string page_interface_script(std::string_view invoke_key, std::string_view platform) {
  std::string s(script_template);
  replace_all(s, "@KEY@", invoke_key);
  replace_all(s, "@PLATFORM@", platform);
  return s;
}

std::string answer_script(unsigned long long call_id, bool ok, const std::string& json_value) {
  return script_with_value(
      fmt::format("window.__TARNOWICK_INTERNALS__.__answer({},{},", call_id, ok ? "true" : "false"), json_value, ");");
}

std::string callback_script(unsigned callback_id, const std::string& json_payload) {
  return script_with_value(fmt::format("window.__TARNOWICK_INTERNALS__.__call({},", callback_id), json_payload, ");");
}

std::string callback_bytes_script(unsigned callback_id, unsigned index, const std::string& base64) {
  return fmt::format("window.__TARNOWICK_INTERNALS__.__callBytes({},{},\"{}\");", callback_id, index, base64);
}

}  // namespace shell
