// Every command that saves into a path the user chose, against the private
// dockerd: a device, FIFO or folder at the path is refused and left as it
// was, and so are a relative path and one that holds a NUL byte.
#include "container_io_fixture.hpp"

#include "../unit/events_fixture.hpp"

#include "commands/backup.hpp"
#include "commands/event_storage.hpp"
#include "commands/image.hpp"
#include "commands/logs.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace save_targets_cases {

namespace fs = std::filesystem;
using io_test::Json;

// Adds the save commands to the table and gives each test a data folder of its own.
class SaveTargets : public io_test::IoFixture {
 protected:
  void SetUp() override {
    IoFixture::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function alone, so without this check the
    // rest would run for a skipped test.
    if (IsSkipped()) return;
    data = local_dir();
    home.emplace(data);
  }
  void register_more(dispatch::CommandTable& t) override {
    commands::register_backup_commands(t);
    commands::register_event_storage_commands(t);
    commands::register_image_commands(t);
    commands::register_logs_commands(t);
  }
  fs::path data;
  // Optional because its folder is known only in SetUp. It is declared after data, so it is
  // destroyed first.
  std::optional<events_test::DataHome> home;
};

TEST_P(SaveTargets, OnlyARegularFileOrNothingIsSavedOver) {
  auto id = run_container({"sh", "-c", "echo hello; sleep 3600"});
  sh(id, "echo inside > /f.txt");
  auto dir = local_dir();
  const fs::path device = dir / "full";
  // On Linux making a device node takes the CAP_MKNOD privilege; without it the test stops here.
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)), 0) << "the machine's /dev/full, under another name";
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  // The length 6 counts the NUL and the five characters of ".json". Without it the literal would
  // be read as an empty C string. Code that passes this path on as a C string would write to "e",
  // which is looked for below.
  const std::string with_nul = (dir / "e").string() + std::string("\0.json", 6);

  // Each save command with the path in its own argument.
  auto save = [&](const std::string& command, const std::string& path) -> Json {
    // Each command takes the path under another key: savePath, save_path inside options, path, or
    // destPath. The last return serves download_file_to_local, where "path" is the source inside
    // the container.
    if (command == "backup_container")
      return {{"containerId", id}, {"savePath", path}, {"options", {{"pause", false}}}, {"channel", "__CHANNEL__:1"}};
    if (command == "export_image") return {{"image", engine_test::test_image()}, {"options", {{"save_path", path}}}};
    if (command == "export_events") return {{"path", path}, {"format", "json"}, {"options", Json::object()}};
    if (command == "handle_export_logs") return {{"containerId", id}, {"savePath", path}, {"option", {{"format", "txt"}}}};
    return {{"containerId", id}, {"path", "/f.txt"}, {"destPath", path}};
  };
  struct Target {
    std::string path;
    std::string reason;
  } targets[] = {
      {device.string(), "it is a character device, not a regular file"},
      {fifo.string(), "it is a FIFO, not a regular file"},
      {(dir / "folder").string(), "Is a directory"},
      {"saved-here.tar.gz", "the path is not absolute"},
      {with_nul, "the path holds a NUL byte"},
  };
  for (std::string command : {"backup_container", "export_image", "export_events", "handle_export_logs", "download_file_to_local"}) {
    for (const auto& t : targets) {
      auto answer = call(command, save(command, t.path));
      ASSERT_FALSE(answer.ok) << command << " saved onto " << t.path;
      // The log export answers plain text, the others an IoError.
      std::string message = answer.value.is_string() ? answer.value.get<std::string>() : answer.value.value("message", "");
      if (!answer.value.is_string()) {
        EXPECT_EQ(answer.value["type"], "IoError") << command << " " << answer.value;
      }
      // The search goes by the string's size, so for the NUL case the message must hold the whole
      // path, with the NUL byte and the ".json" after it.
      EXPECT_NE(message.find(t.path), std::string::npos) << command << ": the message names the path: " << message;
      EXPECT_NE(message.find(t.reason), std::string::npos) << command << ": " << message;
    }
    // Looked at after each command, so that a failure names the command that did the damage.
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << command << " replaced the device";
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << command << " replaced the FIFO";
    EXPECT_FALSE(fs::exists(dir / "e")) << command << " wrote the path cut at its NUL";
    // Where the relative target would land if it were resolved against this process's working
    // folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "saved-here.tar.gz")) << command << " saved into the working folder";
  }
  // A refused folder must not have been used as a place to put a file into, either.
  EXPECT_TRUE(fs::is_empty(dir / "folder"));

  // The folder download takes a folder, and refuses the same kinds of path.
  for (const auto& bad : {device.string(), std::string("out"), with_nul}) {
    auto answer = call("download_folder_from_container", {{"containerId", id}, {"path", "/etc"}, {"destPath", bad}});
    EXPECT_FALSE(answer.ok) << bad;
    EXPECT_EQ(answer.value["type"], "IoError") << answer.value;
  }
  // A plain target still saves.
  auto fine = call("handle_export_logs", save("handle_export_logs", (dir / "logs.txt").string()));
  EXPECT_TRUE(fine.ok) << fine.value;
}

// A disk that takes no more bytes (here: a file-size limit on this process,
// which fails writes past it as a full disk does) makes every save fail, never
// answer success over a cut file.
TEST_P(SaveTargets, AWriteThatFailsIsAFailureNeverASuccess) {
  // At about 90 characters a line, 4000 lines come to some 360,000 bytes, well past the 65,536
  // allowed below. The tail of 10000 asks for more lines than there are, so none is left out.
  auto id = run_container({"sh", "-c", "i=0; while [ $i -lt 4000 ]; do echo \"line $i of the container's log output, long enough that four thousand of them fill the file\"; i=$((i+1)); done; sleep 3600"});
  // 512 blocks of 1024 bytes make 524,288 bytes, eight times the limit.
  sh(id, "dd if=/dev/zero of=/big bs=1024 count=512 2>/dev/null");
  auto dir = local_dir();
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process at the first write past the limit. Ignored, it lets that
  // write fail with EFBIG, so it has to be set before the limit is.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Just the soft limit is lowered; the hard one stays, so the process may raise the soft one back
  // afterwards without privileges.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  struct Case {
    std::string command;
    Json args;
  } cases[] = {
      {"handle_export_logs", {{"containerId", id}, {"savePath", (dir / "logs.txt").string()}, {"option", {{"format", "txt"}, {"tail", "10000"}}}}},
      {"handle_export_logs", {{"containerId", id}, {"savePath", (dir / "logs.json").string()}, {"option", {{"format", "json"}, {"tail", "10000"}}}}},
      {"export_image", {{"image", engine_test::test_image()}, {"options", {{"save_path", (dir / "image.tar").string()}}}}},
      {"download_file_to_local", {{"containerId", id}, {"path", "/big"}, {"destPath", (dir / "big").string()}}},
      {"backup_container", {{"containerId", id}, {"savePath", (dir / "b.tar.gz").string()}, {"options", {{"pause", false}}}, {"channel", "__CHANNEL__:3"}}},
  };
  // The answers are gathered first and judged after the limit and the handler are restored, so the
  // limit cannot cut the test's own report when that goes to a file.
  std::vector<std::pair<std::string, io_test::RecordingPage::Answer>> answers;
  for (const auto& c : cases) answers.emplace_back(c.command, call(c.command, c.args, std::chrono::seconds(120)));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  for (const auto& [command, answer] : answers) EXPECT_FALSE(answer.ok) << command << " answered success: " << answer.value;
}

// Runs on the first entry of kEngines alone, not on the whole list.
INSTANTIATE_TEST_SUITE_P(Engines, SaveTargets, ::testing::Values(io_test::kEngines[0]), io_test::engine_name);

}  // namespace save_targets_cases
