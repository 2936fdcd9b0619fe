// Terminal events as the page sends them: both forms of the envelope, the
// tag written as a map, and the reader's message for every way an event can
// be malformed.
#include "services/terminal_events.hpp"

#include <gtest/gtest.h>

namespace {

using services::K8sTerminalEvent;
using services::TerminalEvent;

// Gives the reader's message for a malformed text, or "accepted" when parsing succeeds, so that a
// table can compare plain strings. T appears in no parameter and has to be named in the call.
// Exceptions other than JsonError pass through and fail the test.
template <class T>
std::string refusal(const char* text) {
  try {
    // The parsed value is dropped, as only success or failure counts here.
    json_codec::parse_as<T>(text);
  } catch (const util::JsonError& e) {
    return e.what();
  }
  return "accepted";
}

// An event is an object with its two keys in either order, or an array with the tag first and the
// data second. The tag may also be a map with a single key, as in {"close": null}. Unknown keys,
// here extra and sessionId, are ignored.
TEST(TerminalEvents, ContainerEventsDecodeInEitherFormAndOrder) {
  struct Case {
    const char* text;
    std::size_t kind;  // 0 input, 1 close
    std::string id;
    // Compared only for input events; the close cases leave it empty.
    std::vector<std::uint8_t> data;
  } cases[] = {
      {R"({"event": "input", "data": {"id": "c1", "data": [104, 105, 10]}})", 0, "c1", {104, 105, 10}},
      {R"({"data": {"data": [255, 0], "id": "c1"}, "event": "input"})", 0, "c1", {255, 0}},
      {R"({"event": "input", "data": {"id": "c1", "data": []}})", 0, "c1", {}},
      {R"({"event": "close", "data": {"id": "c2", "sessionId": "x"}, "extra": [1]})", 1, "c2", {}},
      {R"(["close", {"id": "c3"}])", 1, "c3", {}},
      {R"({"event": {"close": null}, "data": {"id": "c4"}})", 1, "c4", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto e = json_codec::parse_as<TerminalEvent>(c.text);
    // Has to stop the test on a mismatch, because std::get with the wrong index throws.
    ASSERT_EQ(e.index(), c.kind);
    if (c.kind == 0) {
      EXPECT_EQ(std::get<0>(e).id, c.id);
      EXPECT_EQ(std::get<0>(e).data, c.data);
    } else {
      EXPECT_EQ(std::get<1>(e).id, c.id);
    }
  }
}

// The messages are compared in full, so a change of wording in the reader shows up here.
TEST(TerminalEvents, MalformedContainerEventsGetTheReadersMessages) {
  struct Case {
    const char* text;
    // The cases go from the tag to the data. For bytes, 256 and -1 lie just outside the range 0 to
    // 255. For the array form, one element is too few and three are too many, each with its own
    // message.
    const char* message;
  } cases[] = {
      {R"({"event": "resize", "data": {"id": "c", "cols": 80, "rows": 24}})",
       "unknown variant `resize`, expected `input` or `close`"},
      {R"({"event": "input", "data": {"id": "c", "data": "ls\n"}})",
       "invalid type: string \"ls\\n\", expected a sequence"},
      {R"({"event": "input", "data": {"sessionId": "c", "data": []}})", "missing field `id`"},
      {R"({"event": "input", "data": {"id": "c", "data": [256]}})", "invalid value: integer `256`, expected u8"},
      {R"({"event": "input", "data": {"id": "c", "data": [-1]}})", "invalid value: integer `-1`, expected u8"},
      {R"({"event": "input", "data": {"id": 7, "data": []}})", "invalid type: integer `7`, expected a string"},
      {R"({"event": "close"})", "missing field `data`"},
      {R"({"data": {"id": "c"}})", "missing field `event`"},
      {R"(["close"])", "invalid length 1, expected adjacently tagged enum TerminalEvent"},
      {R"([])", "invalid length 0, expected adjacently tagged enum TerminalEvent"},
      {R"(["close", {"id": "c"}, 1])", "invalid length 3, expected fewer elements in array"},
      {R"([{"close": null}, {"id": "c"}])", "invalid type: map, expected variant identifier"},
      {R"("close")", "invalid type: string \"close\", expected adjacently tagged enum TerminalEvent"},
      {R"({"event": 1, "data": {"id": "c"}})", "invalid type: integer `1`, expected string or map"},
      {R"({"event": {}, "data": {"id": "c"}})", "invalid value: map, expected map with a single key"},
      {R"({"event": {"input": null, "close": null}, "data": {"id": "c"}})",
       "invalid value: map, expected map with a single key"},
      {R"({"event": "close", "data": "c"})", "invalid type: string \"c\", expected struct variant TerminalEvent::Close"},
      {R"({"event": "input", "data": 5})", "invalid type: integer `5`, expected struct variant TerminalEvent::Input"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal<TerminalEvent>(c.text), c.message) << c.text;
}

// Pod events use sessionId where container events use id, and they have resize as a third kind.
TEST(TerminalEvents, PodEventsNameTheirSessionAndTakeSizes) {
  auto resize = json_codec::parse_as<K8sTerminalEvent>(R"({"event": "resize", "data": {"sessionId": "s", "cols": 65535, "rows": 0}})");
  ASSERT_EQ(resize.index(), 2u);
  // 65535 is the largest value that fits 16 bits, and 65536 is refused below. The rows of 0 in the
  // same event are accepted, so the reader sets no lower limit above zero.
  EXPECT_EQ(std::get<2>(resize).cols, 65535);
  EXPECT_EQ(std::get<0>(json_codec::parse_as<K8sTerminalEvent>(R"(["input", {"sessionId": "s", "data": [1]}])")).data,
            std::vector<std::uint8_t>{1});

  struct Case {
    const char* text;
    // A number out of range is an invalid value, while 1.5 is already an invalid type. The data
    // may itself be an array of the fields, so an empty one for close is refused by its length and
    // not as a wrong type.
    const char* message;
  } cases[] = {
      {R"({"event": "input", "data": {"id": "s", "data": []}})", "missing field `sessionId`"},
      {R"({"event": "resize", "data": {"sessionId": "s", "cols": 65536, "rows": 1}})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"event": "resize", "data": {"sessionId": "s", "cols": 1.5, "rows": 1}})",
       "invalid type: floating point `1.5`, expected u16"},
      {R"({"event": "resize", "data": {"sessionId": "s", "cols": 1}})", "missing field `rows`"},
      {R"({"event": "stop", "data": {}})", "unknown variant `stop`, expected one of `input`, `close`, `resize`"},
      {R"(["close"])", "invalid length 1, expected adjacently tagged enum K8sTerminalEvent"},
      {R"({"event": "close", "data": []})",
       "invalid length 0, expected struct variant K8sTerminalEvent::Close with 1 element"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal<K8sTerminalEvent>(c.text), c.message) << c.text;
}

// The chunk goes out as an array of numbers, since terminal output may be cut anywhere and need
// not be valid UTF-8.
TEST(TerminalEvents, DataMessageHoldsTheChunksBytes) {
  // The length of 3 keeps the NUL in the middle. The last byte has to come out as 255, although a
  // signed char would hold it as -1.
  EXPECT_EQ(util::dump_json(services::terminal_data_message(std::string("a\0\xff", 3))), R"({"data":[97,0,255]})");
  EXPECT_EQ(util::dump_json(services::terminal_data_message("")), R"({"data":[]})");
}

}  // namespace
