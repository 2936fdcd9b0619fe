#include "shell/page_interface.hpp"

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
// several times faster than it parses the same text as a script's object literal.
constexpr std::size_t kParsedAsText = 256 * 1024;

std::string page_value(const std::string& json) {
  if (json.size() < kParsedAsText) return json;
  std::string out;
  out.reserve(json.size() + json.size() / 8 + 16);
  out += "JSON.parse(\"";
  std::size_t plain = 0;  // the start of the run of characters that need no escape
  auto escape = [&](std::size_t at, std::size_t length, std::string_view with) {
    out.append(json, plain, at - plain);
    out += with;
    plain = at + length;
  };
  for (std::size_t i = 0; i < json.size(); ++i) {
    switch (json[i]) {
      case '\\': escape(i, 1, "\\\\"); break;
      case '"': escape(i, 1, "\\\""); break;
      case '\n': escape(i, 1, "\\n"); break;
      case '\r': escape(i, 1, "\\r"); break;
      case '\xE2':
        // U+2028 and U+2029 end a line in older script grammars.
        if (i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
          escape(i, 3, json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
          i += 2;
        }
        break;
      default: break;
    }
  }
  out.append(json, plain, std::string::npos);
  out += "\")";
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
  return fmt::format("window.__TARNOWICK_INTERNALS__.__answer({},{},{});", call_id, ok ? "true" : "false",
                     page_value(json_value));
}

std::string callback_script(unsigned callback_id, const std::string& json_payload) {
  return fmt::format("window.__TARNOWICK_INTERNALS__.__call({},{});", callback_id, page_value(json_payload));
}

std::string callback_bytes_script(unsigned callback_id, unsigned index, const std::string& base64) {
  return fmt::format("window.__TARNOWICK_INTERNALS__.__callBytes({},{},\"{}\");", callback_id, index, base64);
}

}  // namespace shell
