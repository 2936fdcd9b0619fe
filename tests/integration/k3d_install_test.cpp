// Installing the managed k3d from the release stand-in (TARNOWICK_TEST_RELEASES_HTTP):
// progress, the checksum check, and failures that leave the managed copy as it was.
#include "../peers/engine_test_support.hpp"
#include "../unit/command_call.hpp"

#include "commands/k8s/k3d_tool.hpp"
#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace k3d_install_cases {

namespace fs = std::filesystem;
using dispatch::Json;

// Runs the install command against a local release server and judges it by the file it leaves and
// the progress messages a recording page collects. SetUp points XDG_DATA_HOME and the GitHub
// address at the test's own places before a command runs, so the managed copy lands under root_. A
// test may post a fault set to the server, then installs and compares messages, file and error.
// The fault set lives in the server and outlasts a test, which is why both SetUp and TearDown post
// an empty one.
class K3dInstall : public ::testing::Test {
 protected:
  // TearDown also runs after a skip; an empty releases_ then tells it that nothing was changed.
  void SetUp() override {
    auto base = engine_test::env("TARNOWICK_TEST_RELEASES_HTTP");
    if (!base) GTEST_SKIP() << "TARNOWICK_TEST_RELEASES_HTTP is not set: start the peers (scripts/peers/start) and source DIR/env";
    releases_ = *base;
    root_ = fs::temp_directory_path() / ("k3d-install-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "data");
    // Saved before the setenv calls below; nullopt keeps an unset variable apart from one set to
    // an empty string.
    for (const char* name : {"PATH", "XDG_DATA_HOME", "TARNOWICK_GITHUB_API"})
      saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    ::setenv("PATH", "/usr/bin:/bin", 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("TARNOWICK_GITHUB_API", releases_.c_str(), 1);
    faults("{}");
    table.set_state(app);
    commands::k8s::register_k3d_tool_commands(table);
  }
  void TearDown() override {
    if (releases_.empty()) return;
    faults("{}");
    for (const auto& [name, value] : saved_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The release stand-in takes its fault set as a JSON body, which util::http_send
  // does not send; curl does.
  void faults(const std::string& json) {
    // The argument is the inner object: faults("{}") posts {"faults":{}}, which clears the set.
    std::string body = R"({"faults":)" + json + "}";
    std::string url = releases_ + "/_control/repos/k3d-io/k3d";
    pid_t pid = ::fork();
    // execlp comes back only if curl could not be started; _exit then ends the child without
    // running the test process's exit handlers or flushing its copied buffers.
    if (pid == 0) {
      ::execlp("curl", "curl", "-sf", "-o", "/dev/null", "-X", "POST", "-H", "Content-Type: application/json", "--data-binary",
               body.c_str(), url.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    // Checked before waitpid, because a failed fork gives -1 and waitpid(-1) would wait for any
    // child.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // With -f curl exits nonzero on an HTTP error status, so a refused fault set fails here too;
    // 127 means curl did not start.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "setting faults " << json;
  }
  fs::path managed() const { return root_ / "data" / "app.tarnowick.desktop" / "bin" / "k3d"; }
  testing_support::RecordingPage::Answer call(std::string name, Json args = Json::object()) {
    // A download may take a while.
    return testing_support::call_command(table, page, ++next_id_, std::move(name), std::move(args), std::chrono::seconds(60));
  }
  // The number is the one passed as "__CHANNEL__:N" in the command's arguments.
  std::vector<Json> messages(std::uint32_t channel) {
    return page->channel_messages(channel);
  }

  std::string releases_;
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<testing_support::RecordingPage> page = std::make_shared<testing_support::RecordingPage>();
  dispatch::CommandTable table;
  std::uint64_t next_id_ = 0;
};

TEST_F(K3dInstall, InstallsWithProgressAndReportsTheVersion) {
  auto answer = call("k8s_install_k3d", {{"channel", "__CHANNEL__:3"}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  auto sent = messages(3);
  // The opening, at least one further download report, installing and done make four; the indexes
  // counted from the end below rely on it.
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent.front(), Json({{"type", "downloading"}, {"data", {{"downloaded", 0}, {"total", nullptr}}}}));
  EXPECT_EQ(sent[sent.size() - 2], Json({{"type", "installing"}}));
  EXPECT_EQ(sent.back()["type"], "done");
  auto size = fs::file_size(managed());
  EXPECT_EQ(sent[sent.size() - 3]["data"]["downloaded"], size);
  EXPECT_EQ(sent[sent.size() - 3]["data"]["total"], size);
  EXPECT_TRUE(::access(managed().c_str(), X_OK) == 0);
  EXPECT_FALSE(fs::exists(managed().parent_path() / "k3d.tmp"));
  auto status = call("k8s_check_k3d").value;
  EXPECT_EQ(status["data"]["source"], "managed");
  EXPECT_EQ(status["data"]["version"], sent.back()["data"]);
  auto update = call("k8s_check_k3d_update").value;
  EXPECT_EQ(update["hasUpdate"], false) << update.dump();
}

TEST_F(K3dInstall, FailuresLeaveTheManagedCopyAsItWas) {
  ASSERT_TRUE(call("k8s_install_k3d", {{"channel", "__CHANNEL__:3"}}).ok);
  // The time is compared as well as the bytes, to notice a rewrite with equal content.
  auto before = fs::last_write_time(managed());
  std::ifstream in(managed(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});

  // An empty message means that only the type is compared.
  struct Case {
    std::string faults;
    std::string type, message;
  } cases[] = {
      {R"({"checksum_lines":["0000000000000000000000000000000000000000000000000000000000000000  k3d-linux-amd64"]})", "Other",
       "Checksum verification failed"},
      {R"({"checksum_lines":["abc  other-asset"]})", "Other", "Checksum verification failed"},
      {R"({"status":{"k3d-linux-amd64":404}})", "HttpRequestError", ""},
      {R"({"cut":{"k3d-linux-amd64":1000}})", "HttpRequestError", ""},
  };
  // Incremented before use, so the four cases get channels 11 to 14 and their messages stay apart.
  std::uint32_t channel = 10;
  for (const auto& c : cases) {
    faults(c.faults);
    auto answer = call("k8s_install_k3d", {{"channel", "__CHANNEL__:" + std::to_string(++channel)}});
    EXPECT_FALSE(answer.ok) << c.faults;
    EXPECT_EQ(answer.value["type"], c.type) << c.faults << answer.value.dump();
    if (!c.message.empty()) {
      EXPECT_EQ(answer.value["message"], c.message) << c.faults;
    }
    std::ifstream now(managed(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(now)), {}), bytes) << c.faults;
    EXPECT_EQ(fs::last_write_time(managed()), before) << c.faults;
  }
  // Channel 11 is the first case, the all-zero checksum. The command's answer has the general
  // message, the channel the expected sum.
  auto mismatch = messages(11);
  ASSERT_FALSE(mismatch.empty());
  EXPECT_EQ(mismatch.back()["type"], "error");
  EXPECT_EQ(mismatch.back()["data"].get<std::string>().rfind("Checksum mismatch: expected 0000", 0), 0u);
  EXPECT_FALSE(fs::exists(managed().parent_path() / "k3d.tmp"));
}

}  // namespace k3d_install_cases
