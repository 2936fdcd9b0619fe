#include "shell/page_interface.hpp"

#include "../shell_support.hpp"
#include "shell/page_outbox.hpp"
#include "util/base64.hpp"
#include "util/json.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

using shell::PageFrame;
using util::Json;

// The response body the outbox would send for `frames`.
std::string body_of(std::vector<PageFrame> frames) {
  std::size_t length = 0;
  GInputStream* stream = shell::frames_stream(frames, length);
  std::string body(length, '\0');
  gsize read = 0;
  EXPECT_TRUE(g_input_stream_read_all(stream, body.data(), length, &read, nullptr, nullptr));
  EXPECT_EQ(read, length);
  g_object_unref(stream);
  return body;
}

// Runs the page's own script in node, in a page of the application's origin whose pulls of
// the outbox are answered with `responses` in turn (then never again), after the page has
// made the calls of `page_calls`; gives what reached the page, in order: ["pull", key
// header] for each pull, [id, payload] for a callback (byte messages as hex), [id,
// "resolved"|"rejected", value] for an answer to one of its calls, ["error", text] for what
// the page reports.
Json received(const std::vector<std::string>& responses, const std::string& page_calls = "") {
  shell_test::TempDir dir;
  std::string list;
  for (const auto& r : responses) list += (list.empty() ? "\"" : ",\"") + util::base64_encode(r) + "\"";
  auto file = dir / "page.js";
  shell_test::write_file(
      file, "const got = [];\n"
            "const responses = [" + list + "].map((b) => Buffer.from(b, 'base64'));\n"
            "const location = { protocol: 'tarnowick:' };\n"
            "const window = { webkit: { messageHandlers: { tarnowick: { postMessage() {} } } } };\n"
            "function fetch(url, init) {\n"
            "  got.push(['pull', url, init.headers['" + std::string(shell::outbox_key_header) + "']]);\n"
            "  const next = responses.shift();\n"
            "  if (!next) return new Promise(() => {});\n"
            "  const body = next.buffer.slice(next.byteOffset, next.byteOffset + next.byteLength);\n"
            "  return Promise.resolve({ ok: true, arrayBuffer: () => Promise.resolve(body) });\n"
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
                page_calls + "\nsetTimeout(() => process.stdout.write(JSON.stringify(got)), 50);\n");
  return util::parse_json(shell_test::run_tool("node", {file.string()}));
}

PageFrame frame(PageFrame::Kind kind, std::uint64_t id, std::string body, std::uint32_t index = 0) {
  return PageFrame{kind, id, index, std::move(body)};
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
    auto got = received({body_of(std::move(frames))}, "settle(1, internals.invoke('a')); settle(2, internals.invoke('b'));");
    // The calls' promises settle after the response has run, when the page has asked again.
    const Json pull = Json::array({"pull", shell::outbox_path, "k3y"});
    EXPECT_EQ(got, (Json::array({pull, Json::array({7, util::parse_json(payload)}), pull,
                                 Json::array({1, "resolved", util::parse_json(list)}), Json::array({2, "rejected", "no"})})));
  }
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

}  // namespace
