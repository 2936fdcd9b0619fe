#include "shell/page_interface.hpp"

#include "../shell_support.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

namespace {

using util::Json;

// Evaluates what the shell would evaluate in a page, in node, against stand-ins of the page's
// entry points; gives what they received.
Json received(const std::string& statements) {
  shell_test::TempDir dir;
  auto file = dir / "page.js";
  shell_test::write_file(file,
                         "const got = [];\n"
                         "const window = { __TARNOWICK_INTERNALS__: {\n"
                         "  __call: (id, payload) => got.push([id, payload]),\n"
                         "  __answer: (id, ok, value) => got.push([id, ok, value]) } };\n" +
                             statements + "\nprocess.stdout.write(JSON.stringify(got));\n");
  return util::parse_json(shell_test::run_tool("node", {file.string()}));
}

// Large values go to the page as text for JSON.parse, small ones as they are: both must arrive
// as sent, whatever their strings hold.
TEST(PageInterface, ValuesArriveAsSentSmallAndLarge) {
  // What a string literal must escape: quotes, backslashes, escapes, line and paragraph
  // separators; and other text beyond ASCII.
  const std::string tricky = R"("a \"quoted\" \\ back\\slash \n\t\u0001 )"
                             "\xE2\x80\xA8 \xE2\x80\xA9 \xC3\xA9 \xF0\x9F\x90\xB3\"";
  for (std::size_t copies : {1u, 20000u}) {
    SCOPED_TRACE(copies);
    std::string list = "[";
    for (std::size_t i = 0; i < copies; ++i) list += (i ? "," : "") + tricky;
    list += "]";
    std::string payload = R"({"index":0,"message":)" + list + "}";
    auto got = received(shell::callback_script(7, payload) + shell::answer_script(9, true, list) +
                        shell::answer_script(10, false, R"("no")"));
    EXPECT_EQ(got, (Json::array({Json::array({7, util::parse_json(payload)}),
                                 Json::array({9, true, util::parse_json(list)}), Json::array({10, false, "no"})})));
  }
}

// The large form's literal is quoted with single quotes: those inside the text, alone, next
// to backslashes or at its ends, arrive too.
TEST(PageInterface, SingleQuotesInALargeValueArriveAsSent) {
  const std::string item = R"("'it''s' \\' \"'\" '")";
  std::string list = "[";
  for (std::size_t i = 0; i < 20000; ++i) list += (i ? "," : "") + item;
  list += ",\"'\"]";
  auto got = received(shell::answer_script(3, true, list));
  EXPECT_EQ(got, Json::array({Json::array({3, true, util::parse_json(list)})}));
}

}  // namespace
