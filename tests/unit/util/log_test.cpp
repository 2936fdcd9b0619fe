#include "util/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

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

TEST_F(LogTargets, FileOverLimitIsDiscardedAndNoOlderFileRemains) {
  logging::init({false, dir_ / "Tarnowick.log", 1'000, {}});
  std::string chunk(300, 'x');
  for (int i = 0; i < 10; ++i) logging::info("tarnowick_lib", "{} {}", i, chunk);
  auto size = std::filesystem::file_size(dir_ / "Tarnowick.log");
  EXPECT_LE(size, 1'000u);
  EXPECT_GT(size, 0u);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++files;
  EXPECT_EQ(files, 1);
  std::ifstream in(dir_ / "Tarnowick.log");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(content.find("] 9 "), std::string::npos);  // the newest record survives
  EXPECT_EQ(content.find("] 0 "), std::string::npos);  // the oldest went with the discarded file
}

}  // namespace
