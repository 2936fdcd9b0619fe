// The engine state file in a private data folder: its exact text, its place,
// and that a bad file reads as no record and stays where it is.
#include "platform/wsl_state_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace wsl_state_file_cases {

namespace fs = std::filesystem;

// XDG_DATA_HOME is pointed at a folder of the test's own, so the state file is written and read
// there and not in the user's data. Tests either write through the platform functions and look at
// the raw text, or put raw text in place and read it as a record. The environment belongs to the
// whole process, so SetUp saves the variables and TearDown puts them back.
class WslStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("wsl-state-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // HOME and TMPDIR are saved too because the last test changes them. An empty optional marks a
    // variable that was not set, which differs from one set to an empty text.
    for (const char* name : {"XDG_DATA_HOME", "HOME", "TMPDIR"})
      saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset before is removed again, not left as an empty text.
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Spelled out by hand instead of asking wsl_state_path, so the tests check the place as well.
  fs::path file() const { return root_ / "app.tarnowick.desktop" / "wsl-state.json"; }
  // Binary mode puts the bytes down unchanged, which the case with invalid UTF-8 needs.
  void put(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  // The stream buffer iterators keep white space; a file that cannot be opened reads as an empty
  // text.
  std::string text() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The folder does not exist before the write. The six lines are the two braces and the four
// members between them.
TEST_F(WslStateFileTest, AWriteMakesTheFolderAndTheSixLines) {
  EXPECT_EQ(platform::wsl_state_path(), file());
  platform::write_daemon_state_file(2375, "running", 0);
  // The fraction of a second may be absent or have 3, 6 or 9 digits, and the offset is written as
  // +00:00. regex_match covers the whole text, so a line end after the last brace would fail.
  std::regex form(
      "\\{\n  \"port\": 2375,\n  \"state\": \"running\",\n"
      "  \"started_at\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3}|\\.\\d{6}|\\.\\d{9})?\\+00:00\",\n"
      "  \"restart_count\": 0\n\\}");
  EXPECT_TRUE(std::regex_match(text(), form)) << text();
  auto record = platform::read_daemon_state_file();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port, 2375);
  EXPECT_EQ(record->state, "running");
  EXPECT_EQ(record->restart_count, 0u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

// Each JSON object has one fault while its other members are good: a number outside its range
// (65536 is one above the largest port), a missing or repeated key, a fraction, a wrong type, text
// after the end, or invalid UTF-8. One fault is enough to reject the whole record.
TEST_F(WslStateFileTest, ABadFileReadsAsNoRecordAndStays) {
  const char* bad[] = {
      R"({"port": 1, "state": "running", "started_at": "x", "restart_count": -1})",
      R"({"port": 65536, "state": "running", "started_at": "x", "restart_count": 0})",
      R"({"port": 1, "state": "running", "restart_count": 0})",
      R"({"port": 1, "port": 2, "state": "running", "started_at": "x", "restart_count": 0})",
      R"({"port": 1.5, "state": "running", "started_at": "x", "restart_count": 0})",
      R"({"port": 1, "state": 3, "started_at": "x", "restart_count": 0})",
      R"({"port": 1, "state": "running", "started_at": "x", "restart_count": 0} trailing)",
      "{\"port\": 1, \"state\": \"\xFF\", \"started_at\": \"x\", \"restart_count\": 0}",
      "not json",
      "",
  };
  for (const char* text : bad) {
    put(text);
    EXPECT_FALSE(platform::read_daemon_state_file()) << text;
    EXPECT_TRUE(fs::exists(file())) << text;
  }
}

// The numbers are the largest accepted: 65535 for the port and 4294967295, which is 2^32 - 1, for
// the count. Key order and blanks around the object do not matter, and started_at need not be a
// time.
TEST_F(WslStateFileTest, OtherKeysAndAnyStateTextAreRead) {
  put(R"(  {"pid": 7, "restart_count": 4294967295, "started_at": "whenever", "state": "degraded", "port": 65535}  )");
  auto record = platform::read_daemon_state_file();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port, 65535);
  EXPECT_EQ(record->state, "degraded");
  EXPECT_EQ(record->restart_count, 4294967295u);
  // A write builds the file from its arguments alone, so the unknown key from the old text is
  // gone.
  platform::write_daemon_state_file(record->port, record->state, 1);
  EXPECT_EQ(text().find("pid"), std::string::npos);
}

TEST_F(WslStateFileTest, AFailedWriteLeavesNothingBehind) {
  // A folder in the way of the file: the rename fails, the write says nothing.
  fs::create_directories(file() / "in-the-way");
  platform::write_daemon_state_file(2000, "running", 0);
  EXPECT_TRUE(fs::is_directory(file() / "in-the-way"));
  // The one entry is the blocking folder, so the temporary file was cleaned up after the failed
  // rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

// The first removal finds no file and must not throw. The temporary folder is used once both
// XDG_DATA_HOME and HOME are unset, which is why both are cleared.
TEST_F(WslStateFileTest, RemovingIsQuietAndTheFallbackIsTheTemporaryFolder) {
  platform::remove_daemon_state_file();
  platform::write_daemon_state_file(1, "running", 0);
  platform::remove_daemon_state_file();
  EXPECT_FALSE(fs::exists(file()));
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  ::setenv("TMPDIR", root_.c_str(), 1);
  EXPECT_EQ(platform::wsl_state_path(), root_ / "app.tarnowick.desktop" / "wsl-state.json");
}

}  // namespace wsl_state_file_cases
