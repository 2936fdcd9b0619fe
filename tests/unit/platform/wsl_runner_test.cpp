// The bounded runs of the WSL engine with scripted programs on PATH: what a
// run hands back, a child that overruns its limit (killed, reaped, logged),
// one that floods, and installer lines cut into bounded pieces.
#include "platform/process.hpp"
#include "platform/wsl.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

#include "../../peers/engine_test_support.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace wsl_runner_cases {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine_test::run;

// Small shell scripts stand in for system programs: the fixture puts a private folder first on
// PATH, writes the scripts there and gathers the log lines. The tests run them through the bounded
// runner and wsl_exec, then look at output, exit code, elapsed time and log. PATH and the log feed
// belong to the whole process, so TearDown has to put both back. The last test needs no fixture
// and checks how a very long line is cut by the line reader.
class WslRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folders of runs at the same time apart.
    root_ = fs::temp_directory_path() / ("wsl-runner-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
    // Copied before setenv, which may make the pointer from getenv invalid.
    saved_path_ = std::getenv("PATH");
    // The private folder comes first so that a script hides a real program of the same name; the
    // system folders stay so that scripts find head and sleep.
    std::string path = root_.string() + ":/usr/bin:/bin";
    ::setenv("PATH", path.c_str(), 1);
    // The lock lets a line be logged from another thread while the test reads the log.
    logging::set_feed([this](logging::Level, const std::string& line) {
      std::lock_guard lock(mutex_);
      log_ += line + "\n";
    });
  }
  void TearDown() override {
    // The feed holds a pointer to this fixture, so it has to go before the fixture does.
    logging::set_feed({});
    ::setenv("PATH", saved_path_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A program `name` on PATH running the shell body.
  void program(const std::string& name, const std::string& body) {
    // Opening the stream empties an existing file, so a second call with the same name swaps the
    // script within a test.
    auto at = root_ / name;
    std::ofstream(at) << "#!/bin/sh\n" << body << "\n";
    ::chmod(at.c_str(), 0755);
  }
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  fs::path root_;
  std::string saved_path_;
  std::mutex mutex_;
  std::string log_;
};

// The script exits with 3 when its fourth argument is "fail". The direct run passes "-d x --"
// before it, and wsl_exec puts three arguments in front as well, so both reach that branch. The
// raw run keeps blanks, line ends and the code; wsl_exec trims the text and turns a failing code
// into no value.
TEST_F(WslRunner, ARunHandsBackItsOutputAndCode) {
  program("wsl", "printf '  24.0.7\\r\\n'; echo oops >&2; [ \"$4\" = fail ] && exit 3; exit 0");
  auto out = run(platform::run_hidden_command("wsl", {"-d", "x", "--", "fail"}, 3s));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exit_code, 3);
  EXPECT_EQ(out->out, "  24.0.7\r\n");
  EXPECT_EQ(out->err, "oops\n");
  EXPECT_EQ(run(platform::wsl_exec({"fail"})), std::nullopt);
  EXPECT_EQ(run(platform::wsl_exec({"version"})), "24.0.7");
  // Success without output is an empty text, which callers can tell from the missing value of a
  // failure.
  program("wsl", "exit 0");
  EXPECT_EQ(run(platform::wsl_exec({"true"})), "");
}

TEST_F(WslRunner, AMissingProgramGivesNothingAtOnceAndLogsNothing) {
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(platform::run_hidden_command("no-such-program-here", {}, 3s)), std::nullopt);
  // Well below the limit of 3 s, so a failed start is not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(log(), "");
}

TEST_F(WslRunner, AnOverrunIsKilledReapedAndLogged) {
  // exec keeps the shell's process id, so the number written to the file is that of the sleeping
  // process itself.
  program("wsl", "echo $$ > '" + (root_ / "pid").string() + "'; exec sleep 60");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(platform::run_hidden_command("wsl", {"--status"}, 1s)), std::nullopt);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 3s);
  EXPECT_NE(log().find("Command timed out after 1s: wsl --status"), std::string::npos) << log();
  std::ifstream in(root_ / "pid");
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  // Signal 0 only asks whether the process exists. A killed child that nobody reaped would still
  // be found, so this proves both steps.
  EXPECT_NE(::kill(pid, 0), 0) << "the child is gone";
}

TEST_F(WslRunner, AFloodIsBoundedAndAFullPipeDoesNotHang) {
  // 1 MiB on standard error before anything else: read while the child runs.
  program("sc", "head -c 1048576 /dev/zero >&2; echo done");
  // If standard error were left unread, the script would block on the full pipe and never reach
  // its echo.
  auto out = run(platform::run_hidden_command("sc", {}, 5s));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "done\n");
  EXPECT_EQ(out->err.size(), 1048576u);
  program("sc", "head -c 20000000 /dev/zero");
  // Output over the bound gives no value at all, not a shortened text, and the log names the
  // reason.
  EXPECT_EQ(run(platform::run_hidden_command("sc", {}, 5s)), std::nullopt);
  EXPECT_NE(log().find("Command printed more than"), std::string::npos) << log();
}

TEST(ProcessLines, ALineWithoutEndComesInBoundedWholeCharacterPieces) {
  // 300,000 bytes of a two-byte letter, then a short line.
  platform::ProcessSpec spec{
      "awk", {"BEGIN { for (i = 0; i < 150000; i++) printf \"\\303\\251\"; printf \"\\nend\\n\" }"}};
  // Every letter takes two bytes, so a cut at an odd offset would split one; the pieces must stay
  // within 4096 bytes and still be valid UTF-8.
  spec.max_line = 4096;
  std::vector<std::string> pieces;
  std::mutex mutex;
  platform::LineSink sink = [&](platform::OutputPipe pipe, std::string line) {
    std::lock_guard lock(mutex);
    if (pipe == platform::OutputPipe::out) pieces.push_back(std::move(line));
  };
  auto result = run(platform::run_process_lines(std::move(spec), std::move(sink)));
  EXPECT_TRUE(result.succeeded());
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces.back(), "end");
  std::size_t total = 0;
  // The last piece is "end" and is left out, so the sum covers the long line alone: 150,000
  // letters of two bytes give 300,000, with nothing lost or repeated at the cuts.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_LE(pieces[i].size(), 4096u);
    EXPECT_TRUE(util::is_valid_utf8(pieces[i])) << "piece " << i;
    total += pieces[i].size();
  }
  EXPECT_EQ(total, 300000u);
}

}  // namespace wsl_runner_cases
