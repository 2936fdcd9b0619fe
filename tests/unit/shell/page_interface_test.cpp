#include "shell/page_interface.hpp"

#include "../shell_support.hpp"
#include "shell/page_outbox.hpp"
#include "util/base64.hpp"
#include "util/json.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace page_interface_cases {

using shell::PageFrame;
using util::Json;

struct Response {
  std::string body;
  bool text = false;
};

// The response the outbox would send for `frames`.
Response body_of(std::vector<PageFrame> frames) {
  std::size_t length = 0;
  Response r;
  GInputStream* stream = shell::frames_stream(frames, length, r.text);
  r.body.assign(length, '\0');
  gsize read = 0;
  EXPECT_TRUE(g_input_stream_read_all(stream, r.body.data(), length, &read, nullptr, nullptr));
  EXPECT_EQ(read, length);
  g_object_unref(stream);
  return r;
}

// Runs the page's own script in node, in a page of the application's origin whose pulls of
// the outbox are answered with `responses` in turn (then never again; a text response with its
// type, read by the page as a string or, `as_bytes`, as bytes), after the page has
// made the calls of `page_calls`; gives what reached the page, in order: ["pull", key
// header] for each pull, [id, payload] for a callback (byte messages as hex), [id,
// "resolved"|"rejected", value] for an answer to one of its calls, ["error", text] for what
// the page reports.
Json received(const std::vector<Response>& responses, const std::string& page_calls = "", bool as_bytes = false,
              int wait_ms = 50) {
  shell_test::TempDir dir;
  std::string list;
  for (const auto& r : responses)
    list += std::string(list.empty() ? "" : ",") + "[\"" + util::base64_encode(r.body) + "\"," + (r.text ? "true" : "false") + "]";
  auto file = dir / "page.js";
  shell_test::write_file(
      file, "const got = [];\n"
            "const responses = [" + list + "].map(([b, text]) => ({ bytes: Buffer.from(b, 'base64'), text }));\n"
            "const location = { protocol: 'tarnowick:' };\n"
            "const listeners = {};\n"
            "const window = { webkit: { messageHandlers: { tarnowick: { postMessage() {} } } },\n"
            "  addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); } };\n"
            "function fetch(url, init) {\n"
            "  got.push(['pull', url, init.headers['" + std::string(shell::outbox_key_header) + "']]);\n"
            "  const next = responses.shift();\n"
            "  if (!next) return new Promise(() => {});\n"
            "  const { bytes, text } = next;\n"
            "  const body = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);\n"
            "  const type = text && !" + std::string(as_bytes ? "true" : "false") + " ? '" + shell::text_frames_type + "' : 'application/octet-stream';\n"
            "  return Promise.resolve({ ok: true, headers: { get: (h) => (h.toLowerCase() === 'content-type' ? type : null) },\n"
            "    arrayBuffer: () => Promise.resolve(body), text: () => Promise.resolve(bytes.toString('utf8')) });\n"
            "}\n" +
                shell::page_interface_script("k3y", "linux") +
                "const internals = window.__TARNOWICK_INTERNALS__;\n"
                "window.reportError = (e) => got.push(['error', String(e)]);\n"
                "const call = internals.__call;\n"
                "internals.__call = (id, payload) => {\n"
                "  if (payload && payload.message instanceof ArrayBuffer)\n"
                "    payload = { index: payload.index, bytes: Buffer.from(payload.message).toString('hex') };\n"
                "  got.push([id, payload]);\n"
                "  if (payload === 'throw') throw new Error('receiver failed');\n"
                "};\n"
                "const settle = (id, p) => p.then((v) => got.push([id, 'resolved', v]), (v) => got.push([id, 'rejected', v]));\n" +
                page_calls + "\nsetTimeout(() => process.stdout.write(JSON.stringify(got)), " + std::to_string(wait_ms) + ");\n");
  return util::parse_json(shell_test::run_tool("node", {file.string()}));
}

PageFrame frame(PageFrame::Kind kind, std::uint64_t id, std::string body, std::uint32_t index = 0) {
  return PageFrame{.kind = kind, .id = id, .index = index, .body = std::move(body)};
}

// Small and large values (a large body is its own piece of the response, not copied) arrive as
// sent, whatever their strings hold: quotes, backslashes, escapes, line and paragraph
// separators, text beyond ASCII.
TEST(PageInterface, ValuesArriveAsSentSmallAndLarge) {
  const std::string tricky = R"("a \"quoted\" \\ back\\slash \n\t\u0001 'single' )"
                             "\xE2\x80\xA8 \xE2\x80\xA9 \xC3\xA9 \xF0\x9F\x90\xB3\"";
  for (std::size_t copies : {1u, 20000u}) {
    SCOPED_TRACE(copies);
    std::string list = "[";
    for (std::size_t i = 0; i < copies; ++i) list += (i ? "," : "") + tricky;
    list += "]";
    std::string payload = R"({"index":0,"message":)" + list + "}";
    std::vector<PageFrame> frames;
    frames.push_back(frame(PageFrame::Kind::callback, 7, payload));
    // The answer in pieces, cut anywhere (inside a string, inside a character): they arrive as one text.
    PageFrame pieces = frame(PageFrame::Kind::answer, 1, list.substr(list.size() / 3 + 1));
    pieces.earlier = {list.substr(0, 7), list.substr(7, list.size() / 3 + 1 - 7)};
    frames.push_back(std::move(pieces));
    frames.push_back(frame(PageFrame::Kind::rejection, 2, R"("no")"));
    Response response = body_of(std::move(frames));
    EXPECT_TRUE(response.text) << "JSON frames of valid UTF-8 go as text";
    // Read as a string, or as bytes (a page that does not see the type): the same values.
    for (bool as_bytes : {false, true}) {
      SCOPED_TRACE(as_bytes);
      auto got = received({response}, "settle(1, internals.invoke('a')); settle(2, internals.invoke('b'));", as_bytes);
      // The calls' promises settle after the response has run, when the page has asked again.
      const Json pull = Json::array({"pull", shell::outbox_path, "k3y"});
      EXPECT_EQ(got, (Json::array({pull, Json::array({7, util::parse_json(payload)}), pull,
                                   Json::array({1, "resolved", util::parse_json(list)}), Json::array({2, "rejected", "no"})})));
    }
  }
}

// A response goes as text only when every frame can: one byte frame, or one body that is not
// valid UTF-8, sends the whole response as bytes, and its values arrive as they were.
TEST(PageInterface, ResponsesWithBytesOrInvalidTextGoAsBytes) {
  const std::string latin1 = "\"caf\xe9\"";
  std::vector<PageFrame> invalid;
  invalid.push_back(frame(PageFrame::Kind::callback, 3, R"("\u00e9 \u65e5")"));
  invalid.push_back(frame(PageFrame::Kind::callback, 3, latin1));
  std::vector<PageFrame> with_bytes;
  with_bytes.push_back(frame(PageFrame::Kind::callback, 3, "\"\xe6\x97\xa5\""));
  with_bytes.push_back(frame(PageFrame::Kind::bytes, 4, "ab", 0));
  Response a = body_of(std::move(invalid));
  Response b = body_of(std::move(with_bytes));
  EXPECT_FALSE(a.text);
  EXPECT_FALSE(b.text);
  auto got = received({a, b});
  const Json pull = Json::array({"pull", shell::outbox_path, "k3y"});
  EXPECT_EQ(got, (Json::array({pull, Json::array({3, "\u00e9 \u65e5"}), Json::array({3, "caf\xef\xbf\xbd"}), pull,
                               Json::array({3, "\xe6\x97\xa5"}), Json::array({4, {{"index", 0}, {"bytes", "6162"}}}), pull})));
}

// Byte messages arrive as their bytes with their index; a receiver that throws is reported and
// the frames after it still arrive; the page asks again only once a response has run, and an
// answer to a call it never made (or made by an earlier document) is ignored.
TEST(PageInterface, FramesRunInOrderAcrossResponses) {
  std::vector<PageFrame> first;
  first.push_back(frame(PageFrame::Kind::bytes, 5, std::string("\x00\xffraw", 5), 3));
  first.push_back(frame(PageFrame::Kind::callback, 5, R"("throw")"));
  first.push_back(frame(PageFrame::Kind::answer, 99, "1"));
  first.push_back(frame(PageFrame::Kind::callback, 6, "null"));
  std::vector<PageFrame> second;
  second.push_back(frame(PageFrame::Kind::bytes, 5, "", 4));
  second.push_back(frame(PageFrame::Kind::callback, 6, R"({"n":2})"));
  auto got = received({body_of(std::move(first)), body_of(std::move(second))});
  const Json pull = Json::array({"pull", shell::outbox_path, "k3y"});
  EXPECT_EQ(got, (Json::array({pull, Json::array({5, {{"index", 3}, {"bytes", "00ff726177"}}}), Json::array({5, "throw"}),
                               Json::array({"error", "Error: receiver failed"}), Json::array({6, nullptr}), pull,
                               Json::array({5, {{"index", 4}, {"bytes", ""}}}), Json::array({6, {{"n", 2}}}), pull})));
}

// With the web process's module the page collects its heap once a large burst of responses
// has gone quiet, not while the user scrolls (the collection holds the page's thread); without
// the module it asks for nothing and takes its frames as ever.
TEST(PageInterface, CollectsTheHeapOnceALargeBurstIsQuiet) {
  const std::size_t mark = shell::kPageCollectFullAfter;
  const int quiet = static_cast<int>(shell::kPageCollectQuiet.count());
  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;
    bool module;
    int scroll_at_ms;  // -1: none
    int wait_ms;
    int collections;
  };
  const Case cases[] = {
      {"small responses", {1000, 1000, 1000}, true, -1, quiet + 500, 0},
      {"a burst past the mark over three responses", {mark / 2, mark / 4, mark / 4}, true, -1, quiet + 500, 1},
      {"one response past the mark", {mark}, true, -1, quiet + 500, 1},
      {"a scroll in the quiet spell: not yet", {mark}, true, quiet / 2, quiet + quiet / 4, 0},
      {"a scroll in the quiet spell: a spell after it", {mark}, true, quiet / 2, 2 * quiet + quiet / 4, 1},
      {"no module", {mark, mark}, false, -1, quiet + 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Response> responses;
    for (std::size_t size : c.sizes) {
      std::vector<PageFrame> frames;
      frames.push_back(frame(PageFrame::Kind::callback, 7, "\"" + std::string(size, 'x') + "\""));
      responses.push_back(body_of(std::move(frames)));
    }
    std::string page = "internals.__call = () => {};\n";
    if (c.module) page += "window.__tarnowickCollect = () => { got.push(['collect']); };\n";
    if (c.scroll_at_ms >= 0)
      page += "setTimeout(() => listeners.scroll.forEach((fn) => fn()), " + std::to_string(c.scroll_at_ms) + ");\n";
    auto got = received(responses, page, false, c.wait_ms);
    int collections = 0;
    for (const auto& entry : got) {
      if (entry[0] == "collect") ++collections;
      else EXPECT_EQ(entry[0], "pull") << entry.dump();
    }
    EXPECT_EQ(collections, c.collections);
  }
}

}  // namespace page_interface_cases

// An answer, or a frame after a quiet spell, goes at once; frames soon after a response wait
// for the rest of the pace (never a timer due before it has passed), unless they add up to a
// large response.
TEST(PageInterface, ResponsesArePacedExceptAnswersAndLargeQueues) {
  using namespace std::chrono;
  using Clock = shell::OutboxPacing::Clock;
  const Clock::time_point t0 = Clock::now();
  struct Case {
    const char* what;
    microseconds after_send;
    bool urgent;
    std::size_t bytes;
    milliseconds wait;
  };
  const Case cases[] = {
      {"a message long after the last response", shell::kOutboxPace * 2, false, 100, milliseconds(0)},
      {"a message right at the pace", shell::kOutboxPace, false, 100, milliseconds(0)},
      {"a message just after a response", microseconds(0), false, 100, shell::kOutboxPace},
      {"a message 1.5 ms after", microseconds(1500), false, 100, shell::kOutboxPace - milliseconds(1)},
      {"an answer just after a response", microseconds(0), true, 100, milliseconds(0)},
      {"a large queue just after a response", microseconds(0), false, shell::kOutboxPaceBytes, milliseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shell::OutboxPacing pacing;
    EXPECT_EQ(pacing.wait(t0, false, 1), milliseconds(0)) << "nothing sent yet";
    pacing.sent(t0);
    EXPECT_EQ(pacing.wait(t0 + c.after_send, c.urgent, c.bytes), c.wait);
  }
}
