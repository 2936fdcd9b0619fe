/*
 * Checks the text that leads from a base folder to a path under Windows and POSIX rules, and the
 * command that offers it to a page. The two tables go through one helper, which compares either
 * the result or the complete error text. The command is then registered in a table of its own and
 * called through the dispatcher with a recording page. That page collects the answers in call
 * order, which is how the test matches them to the calls.
 */
#include "commands/image_paths.hpp"
#include "../recording_page.hpp"

#include <gtest/gtest.h>

namespace relative_path_cases {

using commands::PathFlavour;
using commands::relative_path_of;

// An empty want is still a success: path and base are the same place. Only nullopt stands for a
// failure.
struct Case {
  const char* path;
  const char* base;
  std::optional<std::string> want;  // nullopt: fails with the "Cannot compute" text
};

// An ASSERT here returns from this helper only, so the first row with the wrong outcome ends its
// table, while a wrong text lets the later rows run. The messages carry path and base because a
// line number would not tell which row failed.
void check(PathFlavour flavour, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto r = relative_path_of(c.path, c.base, flavour);
    if (c.want) {
      ASSERT_TRUE(r.ok()) << c.path << " from " << c.base << ": " << r.error().text;
      EXPECT_EQ(r.value(), *c.want) << c.path << " from " << c.base;
    } else {
      ASSERT_FALSE(r.ok()) << c.path << " from " << c.base << " gave " << r.value();
      EXPECT_EQ(r.error().text, std::string("Cannot compute relative path from '") + c.base + "' to '" + c.path + "'");
    }
  }
}

// The common leading parts are dropped, each part left in the base becomes "..", and the rest of
// the path follows. From C:\a\x to C:\a\b\c the common part is C:\a, x gives one "..", and the
// result is ..\b\c.
TEST(RelativePath, Windows) {
  check(PathFlavour::windows,
        {
            {R"(C:\a\b\c)", R"(C:\a\x)", R"(..\b\c)"},
            {R"(C:\a\b\c)", R"(C:\a)", R"(b\c)"},
            {R"(C:\a)", R"(C:\a\b\c)", R"(..\..)"},
            {R"(C:\a\b)", R"(C:\a\b)", ""},
            {R"(c:/a/b)", R"(C:\a\)", "b"},                  // either separator, drive letter in either case
            {R"(C:\a\b)", R"(D:\a)", R"(C:\a\b)"},           // another drive: only the absolute path leads there
            {R"(\\srv\share\dir\f)", R"(\\srv\share\dir\g)", R"(..\f)"},
            {R"(\\srv\share\f)", R"(\\srv\other\f)", R"(\\srv\share\f)"},
            {R"(C:\abs)", R"(rel\dir)", R"(C:\abs)"},        // absolute path against a relative base: unchanged
            {R"(rel\dir)", R"(C:\abs)", std::nullopt},       // relative path against an absolute base
            {R"(\\srv\share\x)", "rel", R"(\\srv\share\x)"},
            {R"(\no\drive)", R"(C:\abs)", std::nullopt},     // a root without a drive is not absolute
            {R"(a\b)", R"(.\x)", R"(..\a\b)"},
            {R"(a\b)", ".", R"(a\b)"},
            {R"(a\b)", R"(..\x)", std::nullopt},
            {R"(C:\a\b)", R"(C:\a\.\c\.)", R"(..\b)"},
            {R"(C:\a\..\b)", R"(C:\a)", R"(..\b)"},           // ".." in path is taken over as it is
        });
}

// Repeated and trailing slashes and "." parts count for nothing, so "/a//b/" from "/a/./" is "b".
// A ".." is treated differently on each side: in the path it is copied, while one left in the base
// makes the call fail.
TEST(RelativePath, Posix) {
  check(PathFlavour::posix,
        {
            {"/a/b/c", "/a/x", "../b/c"},
            {"/a/b/c", "/a", "b/c"},
            {"/a", "/a/b/c", "../.."},
            {"/", "/a", ".."},
            {"/a/b", "/", "a/b"},
            {"/a//b/", "/a/./", "b"},
            {"/a/b", "/a/b", ""},
            {"/abs", "rel", "/abs"},
            {"rel", "/abs", std::nullopt},
            {"a/b", ".", "a/b"},
            {"a/b", "./x", "../a/b"},
            {"./a", "x", "../a"},
            {"a", "./x/y", "../../a"},
            {"a/b", "..", std::nullopt},
            {"a/b", "../x", std::nullopt},
            {"a/b", "x/..", std::nullopt},                   // climbing out of "x/.." needs the folder's name
            {"a", "a/b/..", std::nullopt},
            {"a/../b", "c", "../a/../b"},
            {R"(C:\a)", R"(C:\b)", R"(../C:\a)"},            // backslashes are file name characters here
        });
}

// The byte 0xff never occurs in UTF-8. The path lies plainly under the base, so the failure comes
// from turning the result into text and has its own message.
TEST(RelativePath, ResultThatIsNotTextFails) {
  auto r = relative_path_of("/a/\xff", "/a", PathFlavour::posix);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text, "Failed to convert path to string");
}

TEST(RelativePath, CommandAnswersSynchronouslyWithTextOrErrorText) {
  auto page = std::make_shared<testing_support::RecordingPage>();
  dispatch::CommandTable table;
  commands::register_relative_path_command(table);
  auto call = [&](dispatch::Json args, std::uint64_t id) {
    dispatch::CommandCall c;
    c.name = "calculate_relative_path";
    c.args = std::move(args);
    c.call_id = id;
    c.page = page;
    return dispatch::invoke_handler(table, std::move(c));
  };
  // A true result only says that the call was handled: the three calls after this one fail and
  // return true as well. Success or failure has to be read from the page's answers.
  ASSERT_TRUE(call({{"path", "/a/b/c"}, {"base", "/a/x"}}, 1));
  ASSERT_TRUE(call({{"base", "/abs"}, {"path", "rel"}}, 2));
  ASSERT_TRUE(call({{"base", "/abs"}}, 3));
  ASSERT_TRUE(call({{"path", 1}}, 4));
  auto answers = page->answers();  // all given before invoke_handler returned
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].value, "../b/c");
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(answers[1].value, "Cannot compute relative path from '/abs' to 'rel'");
  EXPECT_EQ(answers[2].value,
            "invalid args `path` for command `calculate_relative_path`: command calculate_relative_path missing "
            "required key path");
  EXPECT_EQ(answers[3].value,
            "invalid args `path` for command `calculate_relative_path`: invalid type: integer `1`, expected a string");
}

}  // namespace relative_path_cases
