// Terminal events as the page sends them: what is refused with which text,
// what reaches the terminal commands, and the output message.
#include "../container_command_fixture.hpp"
#include "commands/terminal.hpp"
#include "services/terminal_events.hpp"

#include <gtest/gtest.h>

namespace terminal_events_cases {

using namespace container_test;

// Sends terminal events along two routes and pins the exact answers. The fixture route goes
// through call(), which puts a named command on the table and waits for the page's answer, so it
// covers the command's own prefix and the ok flag. The reader route calls json_codec::parse_as
// directly, which returns a variant or throws util::JsonError. The last tests compare the output
// message and the exec body as dumped JSON text. The error texts are compared whole, so changing
// one word in the reader breaks a case here.
class TerminalEvents : public CommandFixture {
 protected:
  // The base SetUp must run: it gives the table its AppState and aims the current connection at a
  // socket nobody listens on. It does not register the terminal commands, so they are added to the
  // same table here.
  void SetUp() override {
    CommandFixture::SetUp();
    commands::register_terminal_commands(table);
  }
};

// Turns the event text into a JSON value before the call, so the command receives it nested under
// `event`, as an object, array or scalar, and not as a string holding JSON.
Json parse(const char* text) { return util::parse_json(text); }

// The cases go from a wrong variant or field inward to wrong shapes of the whole event. Container
// terminals know `input` and `close`, so `resize` is an unknown variant here although pod
// terminals accept it. Names are case-sensitive, which is why `Close` is refused too.
TEST_F(TerminalEvents, MalformedContainerEventsAreRefusedWithTheReadersText) {
  // The command layer puts the argument and command names before the reader's text. Keeping that
  // part here lets the cases hold just what the reader says.
  const std::string prefix = "invalid args `event` for command `handle_terminal_event`: ";
  // Bytes must be integers from 0 to 255, so 256, -1 and 1.5 each fail, the last one as a wrong
  // type and not as a wrong value. An event in array form needs exactly two elements: lengths 0
  // and 1 report the missing part, while length 3 is told to have fewer elements. An event tag in
  // map form needs exactly one key, so {} and a map with two keys get the same text.
  struct Case {
    const char* event;
    std::string error;
  } cases[] = {
      {R"({"event": "resize", "data": {"id": "c", "cols": 80, "rows": 24}})",
       "unknown variant `resize`, expected `input` or `close`"},
      {R"({"event": "input", "data": {"id": "c", "data": "ls\n"}})",
       "invalid type: string \"ls\\n\", expected a sequence"},
      {R"({"event": "input", "data": {"sessionId": "c", "data": []}})", "missing field `id`"},
      {R"({"event": "input", "data": {"id": "c", "data": [104, 256]}})", "invalid value: integer `256`, expected u8"},
      {R"({"event": "input", "data": {"id": "c", "data": [-1]}})", "invalid value: integer `-1`, expected u8"},
      {R"({"event": "input", "data": {"id": "c", "data": [1.5]}})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"event": "input", "data": {"id": 7, "data": []}})", "invalid type: integer `7`, expected a string"},
      {R"({"event": "close"})", "missing field `data`"},
      {R"({"event": "input"})", "missing field `data`"},
      {R"({"data": {"id": "c"}})", "missing field `event`"},
      {R"({"event": "close", "data": "c"})", "invalid type: string \"c\", expected struct variant TerminalEvent::Close"},
      {R"({"event": "input", "data": ["c", []]})",
       "invalid type: sequence, expected struct variant TerminalEvent::Input"},
      {R"({"event": 1, "data": {"id": "c"}})", "invalid type: integer `1`, expected string or map"},
      {R"({"event": {}, "data": {"id": "c"}})", "invalid value: map, expected map with a single key"},
      {R"({"event": {"close": null, "input": null}, "data": {"id": "c"}})",
       "invalid value: map, expected map with a single key"},
      {R"("close")", "invalid type: string \"close\", expected adjacently tagged enum TerminalEvent"},
      {R"(7)", "invalid type: integer `7`, expected adjacently tagged enum TerminalEvent"},
      {R"([])", "invalid length 0, expected adjacently tagged enum TerminalEvent"},
      {R"(["close"])", "invalid length 1, expected adjacently tagged enum TerminalEvent"},
      {R"(["close", {"id": "c"}, 1])", "invalid length 3, expected fewer elements in array"},
      {R"([{"close": null}, {"id": "c"}])", "invalid type: map, expected variant identifier"},
      {R"(["Close", {"id": "c"}])", "unknown variant `Close`, expected `input` or `close`"},
  };
  for (const auto& c : cases) {
    // Adds the event's text to the failures reported in this pass of the loop, since the
    // expectations themselves do not show which case ran.
    SCOPED_TRACE(c.event);
    // The inner pair with a string in front makes this an object with one key, {"event": ...},
    // which is the argument object the command expects.
    auto answer = call("handle_terminal_event", Json{{"event", parse(c.event)}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, Json(prefix + c.error));
  }
  // An argument that is absent altogether gets a text of its own, but under the same prefix as a
  // malformed one.
  auto missing = call("handle_terminal_event", Json::object());
  EXPECT_EQ(missing.value, Json(prefix + "command handle_terminal_event missing required key event"));
}

TEST(TerminalEventReader, WellFormedEventsInEveryForm) {
  using services::TerminalClose;
  using services::TerminalEvent;
  using services::TerminalInput;
  // std::get throws when the variant holds the other alternative, so these two helpers also check
  // that the tag picked the right type.
  auto input = [](const char* text) { return std::get<TerminalInput>(json_codec::parse_as<TerminalEvent>(text)); };
  auto close = [](const char* text) { return std::get<TerminalClose>(json_codec::parse_as<TerminalEvent>(text)); };

  auto forward = input(R"({"event": "input", "data": {"id": "c1", "data": [104, 105, 255]}})");
  // The same event with both levels of keys reversed. The data comes before the tag that tells how
  // to read it, so the reader may not depend on `event` standing first.
  auto backward = input(R"({"data": {"data": [104, 105, 255], "id": "c1"}, "event": "input"})");
  EXPECT_EQ(forward.id, "c1");
  EXPECT_EQ(forward.data, (std::vector<std::uint8_t>{104, 105, 255}));
  EXPECT_EQ(backward.id, forward.id);
  EXPECT_EQ(backward.data, forward.data);
  // An empty byte list is a valid input event, unlike a missing `data` key.
  EXPECT_TRUE(input(R"({"event": "input", "data": {"id": "c1", "data": []}})").data.empty());

  // Unknown keys are skipped at both levels: `x` beside the tag and `extra` inside the data.
  EXPECT_EQ(close(R"({"x": [1, {}], "event": "close", "data": {"id": "c2", "extra": {"a": 1}}})").id, "c2");
  // The array form gives the tag first and the data second, without key names.
  EXPECT_EQ(close(R"(["close", {"id": "c3"}])").id, "c3");
  // The tag may also be a map with the variant's name as its single key and null as the value.
  EXPECT_EQ(close(R"({"event": {"close": null}, "data": {"id": "c4"}})").id, "c4");
}

// Pod events use `sessionId` where container events use `id`, and have `resize` as a third
// variant. That also changes the unknown-variant text, which lists three names after "expected one
// of".
TEST(TerminalEventReader, PodEvents) {
  using services::K8sTerminalEvent;
  // 65535 is the largest u16 and 0 the smallest, so both ends of the range are read. The first
  // refused case below is one higher, 65536.
  auto resize = std::get<services::K8sTerminalResize>(
      json_codec::parse_as<K8sTerminalEvent>(R"({"event": "resize", "data": {"sessionId": "s", "cols": 65535, "rows": 0}})"));
  EXPECT_EQ(resize.session_id, "s");
  EXPECT_EQ(resize.cols, 65535);
  auto input = std::get<services::K8sTerminalInput>(
      json_codec::parse_as<K8sTerminalEvent>(R"(["input", {"sessionId": "s", "data": [0]}])"));
  EXPECT_EQ(input.data, (std::vector<std::uint8_t>{0}));

  struct Case {
    const char* event;
    const char* error;
  } cases[] = {
      {R"({"event": "resize", "data": {"sessionId": "s", "cols": 65536, "rows": 1}})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"event": "resize", "data": {"sessionId": "s", "cols": 80, "rows": -1}})",
       "invalid value: integer `-1`, expected u16"},
      {R"({"event": "resize", "data": {"sessionId": "s", "cols": 80}})", "missing field `rows`"},
      {R"({"event": "input", "data": {"id": "s", "data": []}})", "missing field `sessionId`"},
      {R"({"event": "open", "data": {}})", "unknown variant `open`, expected one of `input`, `close`, `resize`"},
      {R"({"event": "close", "data": 1})", "invalid type: integer `1`, expected struct variant K8sTerminalEvent::Close"},
      {R"(["resize"])", "invalid length 1, expected adjacently tagged enum K8sTerminalEvent"},
      {R"(true)", "invalid type: boolean `true`, expected adjacently tagged enum K8sTerminalEvent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    // The parse has to throw. If it returns, ADD_FAILURE records that and the loop goes on to the
    // next case; an exception of another type is not caught here and fails the test.
    try {
      json_codec::parse_as<K8sTerminalEvent>(c.event);
      ADD_FAILURE() << "accepted";
    } catch (const util::JsonError& e) {
      // One side is made a std::string so that the characters are compared and not two pointers.
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// Input, close and resize for a key that has no session count as success with a null answer, so a
// late event from the page is no error. This holds for empty input and for a key that was never
// opened.
TEST_F(TerminalEvents, EventsForKeysWithoutASessionAnswerNull) {
  // No session exists, and no engine listens: none of these reaches it.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"handle_terminal_event", {{"event", parse(R"({"event": "input", "data": {"id": "c", "data": [108, 115]}})")}}},
      {"handle_terminal_event", {{"event", parse(R"({"event": "input", "data": {"id": "c", "data": []}})")}}},
      {"handle_terminal_event", {{"event", parse(R"({"event": "close", "data": {"id": "never-opened"}})")}}},
      {"resize_terminal", {{"containerId", "c"}, {"height", 24}, {"width", 80}}},
  };
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(args.dump());
    auto answer = call(command, args);
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value, Json(nullptr));
  }
}

TEST_F(TerminalEvents, OpenWithoutAnEngineFailsWithTheConnectionsError) {
  auto answer = call("open_terminal", {{"containerId", "c"}, {"shell", "/bin/sh"}, {"channel", channel(3)}});
  EXPECT_FALSE(answer.ok);
  // A failed connection answers with an object, whereas refused arguments answer with a string.
  // That difference shows the call got past its arguments.
  EXPECT_TRUE(answer.value.is_object()) << answer.value.dump();
  // Nothing may have been sent on the output channel when opening failed.
  EXPECT_TRUE(messages(3).empty());
  // The range is checked before the session is looked up: with a height of 24 the same call for a
  // key without a session answers null.
  auto resize = call("resize_terminal", {{"containerId", "c"}, {"height", 65536}, {"width", 80}});
  EXPECT_EQ(resize.value, Json("invalid args `height` for command `resize_terminal`: invalid value: integer `65536`, expected u16"));
}

TEST(TerminalDataMessage, EveryByteAsANumberWithoutSpaces) {
  // The length 4 is given because the literal contains a zero byte, where a plain C string would
  // end. Bytes count as unsigned, so \xff becomes 255 and not -1, and \xe2 becomes 226 although it
  // is not complete UTF-8.
  EXPECT_EQ(util::dump_json(services::terminal_data_message(std::string("h\0\xff\xe2", 4))), R"({"data":[104,0,255,226]})");
  EXPECT_EQ(util::dump_json(services::terminal_data_message("")), R"({"data":[]})");
}

// "/bin/sh -l" stays one element of Cmd and is not split at the space. An absent user leaves the
// User key out, while an empty one is sent as "User":"". Comparing the dumped text fixes the order
// of the keys as well.
TEST(TerminalExecBody, TheShellIsOneProgramAndTheUserAsGiven) {
  struct Case {
    std::optional<std::string> user;
    const char* body;
  } cases[] = {
      {std::nullopt,
       R"({"AttachStdin":true,"AttachStdout":true,"AttachStderr":true,"Tty":true,"Cmd":["/bin/sh -l"]})"},
      {"", R"({"AttachStdin":true,"AttachStdout":true,"AttachStderr":true,"Tty":true,"Cmd":["/bin/sh -l"],"User":""})"},
      {"nobody",
       R"({"AttachStdin":true,"AttachStdout":true,"AttachStderr":true,"Tty":true,"Cmd":["/bin/sh -l"],"User":"nobody"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(util::dump_json(json_codec::to_json(commands::terminal_exec_body("/bin/sh -l", c.user))), c.body);
}

}  // namespace terminal_events_cases
