#include "util/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace log_cases {

std::chrono::system_clock::time_point at(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST(LogFormat, RecordHasBracketedFieldsAndColouredLevel) {
  struct Case {
    logging::Level level;
    const char* coloured;
  } cases[] = {
      {logging::Level::error, "\x1b[31mERROR\x1b[0m"}, {logging::Level::warn, "\x1b[33mWARN\x1b[0m"},
      {logging::Level::info, "\x1b[92mINFO\x1b[0m"},   {logging::Level::debug, "\x1b[37mDEBUG\x1b[0m"},
      {logging::Level::trace, "\x1b[36mTRACE\x1b[0m"},
  };
  for (const auto& c : cases) {
    std::string line = logging::format_record(c.level, "tarnowick_lib::state", "hello", at(2026, 3, 4, 5, 6, 7));
    EXPECT_EQ(line, std::string("[2026-03-04][05:06:07][") + c.coloured + "][tarnowick_lib::state] hello");
  }
}

TEST(LogLevel, ParseIsCaseInsensitiveAndDefaultsToInfo) {
  struct Case {
    const char* text;
    logging::Level want;
  } cases[] = {{"error", logging::Level::error}, {"WARN", logging::Level::warn}, {"Debug", logging::Level::debug},
               {"trace", logging::Level::trace}, {"info", logging::Level::info}, {"verbose", logging::Level::info},
               {"", logging::Level::info}};
  for (const auto& c : cases) EXPECT_EQ(logging::parse_level(c.text), c.want) << c.text;
}

class LogTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("log-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override {
    logging::init(logging::Config{});
    logging::set_level(logging::Level::info);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(LogTargets, RecordsBelowLevelReachNoTarget) {
  std::vector<std::string> feed;
  logging::init({false, dir_ / "Tarnowick.log", 1'000'000,
                 [&](logging::Level, const std::string& line) { feed.push_back(line); }});
  logging::set_level(logging::Level::info);
  logging::debug("tarnowick_lib", "dropped");
  logging::info("tarnowick_lib", "kept {}", 1);
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_NE(feed[0].find("] kept 1"), std::string::npos);
  std::ifstream in(dir_ / "Tarnowick.log");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content.find("dropped"), std::string::npos);
  EXPECT_NE(content.find("kept 1"), std::string::npos);
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(LogTargets, AFullFileBecomesTheOneOlderFile) {
  logging::init({false, dir_ / "Tarnowick.log", 1'000, {}});
  std::string chunk(300, 'x');
  for (int i = 0; i < 10; ++i) logging::info("tarnowick_lib", "{} {}", i, chunk);
  auto size = std::filesystem::file_size(dir_ / "Tarnowick.log");
  EXPECT_LE(size, 1'000u);
  EXPECT_GT(size, 0u);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++files;
  EXPECT_EQ(files, 2) << "the log and the one older file";
  auto current = read_all(dir_ / "Tarnowick.log");
  auto older = read_all(dir_ / "Tarnowick.log.1");
  EXPECT_NE(current.find("] 9 "), std::string::npos);  // the newest record is in the log
  EXPECT_NE(older.find("] 7 "), std::string::npos) << "the records before the last rotation are kept";
  EXPECT_EQ((current + older).find("] 0 "), std::string::npos) << "only one older file is kept";
}

// One huge line (a 10 MB URL) neither wipes the log nor fills it.
TEST_F(LogTargets, AnOversizedLineIsCutAndTheLogBeforeItStays) {
  std::vector<std::string> feed;
  logging::init({false, dir_ / "Tarnowick.log", 1'000'000, [&](logging::Level, const std::string& l) { feed.push_back(l); }});
  for (int i = 0; i < 20; ++i) logging::info("tarnowick_lib", "before {}", i);
  std::string huge = "https://example.com/" + std::string(10'000'000, 'a');
  logging::info("tarnowick_lib", "Opening {}", huge);
  logging::info("tarnowick_lib", "after");
  auto log = read_all(dir_ / "Tarnowick.log");
  EXPECT_NE(log.find("] before 0\n"), std::string::npos) << "the lines before it are kept";
  EXPECT_NE(log.find("] after\n"), std::string::npos);
  EXPECT_LT(log.size(), 100'000u);
  EXPECT_NE(log.find("more bytes not logged]"), std::string::npos);
  ASSERT_EQ(feed.size(), 22u);
  EXPECT_LT(feed[20].size(), logging::kMaxMessageBytes + 200);
  // A cut never splits a character.
  std::string wide;
  while (wide.size() < logging::kMaxMessageBytes + 10) wide += "\xc3\xa9";
  auto cut = logging::cleaned_message("x" + wide);
  auto text = cut.substr(0, cut.find(" ["));
  EXPECT_NE(static_cast<unsigned char>(text.back()), 0xc3) << "a character was split";
}

TEST(LogMessages, UrlsLoseTheirUserInformation) {
  struct Case {
    std::string message;
    std::string logged;
  } cases[] = {
      {"Connecting to http://user:SECRET@host:8080/path", "Connecting to http://host:8080/path"},
      {"proxy https://token@proxy.example.com and ssh://a@b:22", "proxy https://proxy.example.com and ssh://b:22"},
      {"pull \"https://u:p%40ss@registry.io/v2/\" failed", "pull \"https://registry.io/v2/\" failed"},
      {"a:b@c is no URL, mail me@example.com", "a:b@c is no URL, mail me@example.com"},
      {"https://host/path?user=x@y#frag@z", "https://host/path?user=x@y#frag@z"},
      {"nothing here", "nothing here"},
      {"ends with scheme://", "ends with scheme://"},
      {"https://u:p@", "https://"},
  };
  for (const auto& c : cases) EXPECT_EQ(logging::cleaned_message(c.message), c.logged) << c.message;
}

TEST_F(LogTargets, NoTargetSeesALogin) {
  std::vector<std::string> feed;
  logging::init({false, dir_ / "Tarnowick.log", 1'000'000, [&](logging::Level, const std::string& l) { feed.push_back(l); }});
  logging::info("tarnowick_lib", "Proxy {}", "http://user:SECRET@proxy:3128");
  EXPECT_EQ(read_all(dir_ / "Tarnowick.log").find("SECRET"), std::string::npos);
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0].find("SECRET"), std::string::npos);
  EXPECT_NE(feed[0].find("http://proxy:3128"), std::string::npos);
}

}  // namespace log_cases
