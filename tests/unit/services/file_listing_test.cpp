// `ls -la` listings as the file browsers read them, in both dialects: GNU
// ls asked for escaped names and BusyBox's plain ones, and names that try to
// forge entries of their own.
#include "services/file_listing.hpp"

#include <gtest/gtest.h>

namespace file_listing_cases {

using services::FileEntry;
using services::ListingNames;

std::vector<std::string> names_of(const std::vector<FileEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(FileListing, EscapedNamesAreDecodedAndCannotForgeEntries) {
  // A name "x\n-rw-r--r-- 1 root root 123 Jan 1 00:00 FAKE": plainly written, GNU ls makes two lines of it.
  const std::string forged_plain =
      "total 8\n"
      "-rw-r--r-- 1 root root 0 Jan  1 00:00 x\n"
      "-rw-r--r-- 1 root root 123 Jan 1 00:00 FAKE\n";
  EXPECT_EQ(names_of(services::parse_listing(forged_plain).value()), (std::vector<std::string>{"x", "FAKE"}))
      << "why names are asked for escaped";
  const std::string forged_escaped =
      "total 8\n"
      "-rw-r--r-- 1 root root 0 Jan  1 00:00 x\\n-rw-r--r--\\ 1\\ root\\ root\\ 123\\ Jan\\ 1\\ 00:00\\ FAKE\n";
  auto read = services::parse_listing(forged_escaped, ListingNames::escaped).value();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "x\n-rw-r--r-- 1 root root 123 Jan 1 00:00 FAKE");
  EXPECT_EQ(read[0].size, 0u);

  struct Case {
    std::string line;
    std::string name;
    std::optional<std::string> symlink;
  } cases[] = {
      {"-rw-r--r-- 1 root root 13 Jan  1 00:00 my\\ \\ \\ notes.txt", "my   notes.txt", std::nullopt},
      {"-rw-r--r-- 1 root root 1 Jan  1 00:00 back\\\\slash", "back\\slash", std::nullopt},
      {"-rw-r--r-- 1 root root 1 Jan  1 00:00 caf\\303\\251", "caf\xc3\xa9", std::nullopt},
      {"-rw-r--r-- 1 root root 1 Jan  1 00:00 tab\\there\\r", "tab\there\r", std::nullopt},
      {"-rw-r--r-- 1 root root 1 Jan  1 00:00 bad\\377", "bad\xef\xbf\xbd", std::nullopt},  // not UTF-8: U+FFFD
      {"-rw-r--r-- 1 root root 12 Jan  1 00:00 a\\ ->\\ b", "a -> b", std::nullopt},
      {"lrwxrwxrwx 1 root root 7 Jan  1 00:00 a\\ ->\\ b -> t\\ ->\\ u", "a -> b", "t -> u"},
      {"lrwxrwxrwx 1 root root 7 Jan  1 00:00 bin -> usr/bin", "bin", "usr/bin"},
      // A name ending in " ->" and a target starting with a space: only the unescaped arrow splits them.
      {"lrwxrwxrwx 1 root root 7 Jan  1 00:00 x\\ -> -> \\ y", "x ->", " y"},
      {"lrwxrwxrwx 1 root root 7 Jan  1 00:00 x\\\\ -> y", "x\\", "y"},
      {"crw-rw-rw- 1 root root 1, 3 Jan  1 00:00 null", "null", std::nullopt},
      {"-rw-r--r-- 1 root root 1 Jan  1 00:00 trailing\\", "trailing\\", std::nullopt},
  };
  for (const auto& c : cases) {
    auto e = services::parse_ls_line(c.line, ListingNames::escaped);
    ASSERT_TRUE(e) << c.line;
    EXPECT_EQ(e->name, c.name) << c.line;
    EXPECT_EQ(e->symlink, c.symlink) << c.line;
  }
  for (const char* dots : {"drwxr-xr-x 2 root root 40 Jan  1 00:00 .", "drwxr-xr-x 2 root root 40 Jan  1 00:00 .."})
    EXPECT_FALSE(services::parse_ls_line(dots, ListingNames::escaped)) << dots;
}

TEST(FileListing, AnLsWithoutEscapingIsToldFromAFailedListing) {
  struct Case {
    std::string output;
    bool refuses;
  } cases[] = {
      {"ls: unrecognized option: quoting-style=escape\nBusyBox v1.35.0 multi-call binary.\n\nUsage: ls [-1AaCxdLHRFplinshrSXvctu]", true},
      {"ls: unrecognized option '--quoting-style=escape'\nTry 'ls --help' for more information.\n", true},
      {"ls: cannot access '/nope': No such file or directory\n", false},
      {"total 0\n-rw-r--r-- 1 root root 0 Jan  1 00:00 quoting-style\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(services::refuses_quoting_style(c.output), c.refuses) << c.output;
}

}  // namespace file_listing_cases
