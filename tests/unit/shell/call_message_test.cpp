// What becomes of the page's call messages that cannot run: each is answered
// when its id can be read, and logged otherwise.
#include "shell/call_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace call_message_cases {

using shell::CallMessage;
using Outcome = CallMessage::Outcome;

TEST(CallMessage, EveryMalformedCallWithAReadableIdIsAnswered) {
  struct Case {
    std::string text;
    Outcome outcome;
    std::uint64_t id;
    std::string error;  // how it starts
  } cases[] = {
      {R"({"key":"K","id":7,"cmd":"x","args":{"a":"\ud800"}})", Outcome::refuse, 7, "parse error"},
      {R"({"key":"K","id":7,"cmd":"x","args":{"a":1e400}})", Outcome::refuse, 7, "number overflow"},
      {R"({"key":"K","id":7,"cmd":"x","args":{}} trailing)", Outcome::refuse, 7, "parse error"},
      {R"({"key":"K","id":7,"cmd":"x","args":{"a":)" + std::string(300, '[') , Outcome::refuse, 7,
       "JSON nested deeper than 256 levels"},
      {R"({"key":"K","id":7,"cmd":"plugin:sql|select","cmd":"plugin:sql|execute","args":{}})", Outcome::refuse, 7,
       "duplicate field `cmd`"},
      {R"({"key":"K","id":7,"id":8,"cmd":"x","args":{}})", Outcome::refuse, 7, "duplicate field `id`"},
      {R"({"key":"K","id":7,"args":{}})", Outcome::refuse, 7, "the call names no command"},
      {R"({"key":"K","id":7,"cmd":5})", Outcome::refuse, 7, "the call names no command"},
      // No id to answer: logged.
      {R"({"key":"K","id":-1,"cmd":"x","args":{}})", Outcome::drop, 0, "the call's id is not an unsigned number"},
      {R"({"key":"K","id":"7","cmd":"x","args":{}})", Outcome::drop, 0, "the call's id is not an unsigned number"},
      {R"({"key":"K","id":1.5,"cmd":"x","args":{}})", Outcome::drop, 0, "the call's id is not an unsigned number"},
      {R"({"key":"K","cmd":"x","args":{"a":"\ud800"}})", Outcome::drop, 0, "parse error"},
      // Not the application's key: dropped without a word.
      {R"({"key":"other","id":7,"cmd":"x","args":{}})", Outcome::drop, 0, ""},
      {R"({"id":7,"cmd":"x","args":{}})", Outcome::drop, 0, ""},
      {R"(not json)", Outcome::drop, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    auto read = shell::read_call_message(c.text, "K");
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.id, c.id);
    EXPECT_TRUE(read.error.starts_with(c.error)) << read.error;
    if (c.error.empty()) {
      EXPECT_EQ(read.error, "");
    }
  }
}

TEST(CallMessage, WellFormedCallsRunAndAKeyTwiceInTheArgumentsIsTheCommandsToReport) {
  auto plain = shell::read_call_message(R"({"key":"K","id":3,"cmd":"list_container","options":null,"args":{"all":true}})", "K");
  ASSERT_EQ(plain.outcome, Outcome::run);
  EXPECT_EQ(plain.id, 3u);
  EXPECT_EQ(plain.message["args"]["all"], true);
  EXPECT_FALSE(plain.args_error);

  auto twice = shell::read_call_message(R"({"key":"K","id":4,"cmd":"x","args":{"a":1,"a":2}})", "K");
  ASSERT_EQ(twice.outcome, Outcome::run);
  EXPECT_EQ(twice.args_error, "duplicate field `a`");
}

}  // namespace call_message_cases
