// Paths the user names: what may be saved over, what may be read, and the
// NUL byte that would cut a path or a program argument short.
#include "platform/child_process.hpp"
#include "platform/chosen_files.hpp"
#include "platform/process.hpp"
#include "util/runtime.hpp"

#include "../../peers/engine_test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace chosen_files_cases {

namespace fs = std::filesystem;
using engine_test::run;

// Before each fixture test, a fresh folder is filled with one path of every kind the checks tell
// apart: a regular file, a folder, a FIFO, and links to a file, to a device and to nothing. The
// tests pass these paths to the save checks and to the opener and compare the exact reason texts.
// The process test at the end needs no folder: it starts programs whose name, argument or working
// folder holds a NUL and expects a refusal.
class ChosenFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/twk-chosen-XXXXXX";
    dir = ::mkdtemp(tmpl);
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test reads it. The size of 12 and the limits of 12 and 11 below depend on this text.
    std::ofstream(dir / "file.txt") << "twelve bytes";
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "file.txt", dir / "to-file");
    fs::create_symlink("/dev/null", dir / "to-device");
    // A link may be made without its target; "nowhere" is never created.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
  }
  // remove_all deletes links and not what they lead to, so /dev/null stays.
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// No problem text means the save may go ahead. Links are judged by what they lead to, so to-file
// passes while to-device is refused like /dev/null itself. A missing parent folder is no problem
// here, but a regular file used as a parent is.
TEST_F(ChosenFiles, OnlyARegularFileOrNothingIsSavedOver) {
  struct Case {
    fs::path path;
    std::optional<std::string> problem;
  } cases[] = {
      {dir / "file.txt", std::nullopt},
      {dir / "new.json", std::nullopt},
      {dir / "to-file", std::nullopt},
      {dir / "dangling", std::nullopt},
      {"/dev/null", "it is a character device, not a regular file"},
      {dir / "to-device", "it is a character device, not a regular file"},
      {dir / "fifo", "it is a FIFO, not a regular file"},
      {dir / "folder", "Is a directory"},
      {"backup.tar.gz", "the path is not absolute"},
      {"./e.json", "the path is not absolute"},
      {std::string((dir / "e").string() + std::string("\0.json", 6)), "the path holds a NUL byte"},
      {dir / "no-such-folder" / "x", std::nullopt},
      {dir / "file.txt" / "x", "Not a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::save_target_problem(c.path), c.problem) << c.path;
  // The throwing form refuses the same path that gives a problem text above.
  EXPECT_THROW(platform::check_save_target("/dev/null"), platform::FileRefused);

  // A folder that does not exist yet is accepted, just as a new file is.
  EXPECT_EQ(platform::save_folder_problem(dir / "folder"), std::nullopt);
  EXPECT_EQ(platform::save_folder_problem(dir / "new-folder"), std::nullopt);
  EXPECT_EQ(platform::save_folder_problem(dir / "file.txt"), "it is not a folder");
  EXPECT_EQ(platform::save_folder_problem("out"), "the path is not absolute");
}

TEST_F(ChosenFiles, OnlyARegularFileIsOpenedAndAFifoNeverWaits) {
  auto opened = platform::ChosenFile::open(dir / "to-file");
  EXPECT_GE(opened.fd(), 0);
  EXPECT_EQ(opened.size(), 12u);
  char byte = 0;
  EXPECT_EQ(::read(opened.fd(), &byte, 1), 1) << "the descriptor reads (blocking again)";

  struct Case {
    fs::path path;
    std::string reason;
  } cases[] = {
      {dir / "fifo", "it is a FIFO, not a regular file"},  // would wait for a writer if it were opened
      {"/dev/zero", "it is a character device, not a regular file"},
      {dir / "folder", "Is a directory"},
      {dir / "missing", "No such file or directory"},
      {std::string((dir / "file.txt").string() + std::string("\0x", 2)), "the path holds a NUL byte"},
  };
  // A case fails if the path opens, if the reason differs, or if another exception type escapes
  // the loop.
  for (const auto& c : cases) {
    try {
      platform::ChosenFile::open(c.path);
      ADD_FAILURE() << c.path << " was opened";
    } catch (const platform::FileRefused& e) {
      EXPECT_EQ(e.what(), c.reason) << c.path;
    }
  }
  // The limit is inclusive: 12 bytes pass a limit of 12 and are refused at 11.
  EXPECT_EQ(platform::read_chosen_file(dir / "file.txt", 12), "twelve bytes");
  try {
    platform::read_chosen_file(dir / "file.txt", 11);
    ADD_FAILURE() << "a file over the limit was read";
  } catch (const platform::FileRefused& e) {
    EXPECT_STREQ(e.what(), "it is larger than 11 bytes");
  }
}

// "-p nul\0x" must not run as "-p nul": a run whose text holds a NUL does not start.
TEST(ProcessArguments, ATextWithANulNeverStarts) {
  // The explicit lengths keep the NUL and what follows it: "nul\0x" is 5 bytes, while a string
  // built from the bare literal would end at "nul".
  struct Case {
    platform::ProcessSpec spec;
    std::string failure;
  } cases[] = {
      {{.program = "/bin/echo", .args = {"-p", std::string("nul\0x", 5)}}, "cannot start /bin/echo: an argument holds a NUL byte"},
      {{.program = std::string("/bin/echo\0x", 11)}, "cannot start a program whose name holds a NUL byte"},
      {{.program = "/bin/echo", .working_dir = std::string("/tmp\0/x", 7)},
       "cannot start /bin/echo: the working folder's path holds a NUL byte"},
  };
  for (const auto& c : cases) {
    // The awaited run reports the refusal in its result and the detached start returns it; both
    // must give the same text.
    auto result = run(platform::run_process(c.spec));
    EXPECT_EQ(result.status, platform::ProcessResult::Status::not_started) << c.failure;
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(platform::start_detached(c.spec), c.failure);
  }
  // The same program does start without a NUL; -n leaves out the line end, so the output is
  // exactly "ok".
  auto fine = run(platform::run_process({.program = "/bin/echo", .args = {"-n", "ok"}}));
  EXPECT_EQ(fine.out, "ok");

  // At this lower level the refusal is an exception instead of a result.
  EXPECT_THROW(platform::Child::spawn(runtime::io().get_executor(), "/bin/echo", {std::string("a\0b", 3)}),
               std::system_error);
}

}  // namespace chosen_files_cases
