// Installing the managed Helm client from the release stand-in: the newest
// tag from the release API, the archive and its ".sha256sum" from Helm's own
// download site; failures leave the installed client as it was.
#include "../peers/engine_test_support.hpp"
#include "../unit/command_call.hpp"

#include "commands/k8s/helm_tool.hpp"
#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace helm_install_cases {

namespace fs = std::filesystem;
using dispatch::Json;

class HelmInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    auto api = engine_test::env("TARNOWICK_TEST_RELEASES_HTTP");
    auto site = engine_test::env("TARNOWICK_TEST_HELM_DOWNLOADS");
    auto ca = engine_test::env("TARNOWICK_TEST_CA");
    auto helm = engine_test::env("TARNOWICK_TEST_HELM");
    if (!api || !site || !ca || !helm)
      GTEST_SKIP() << "start the peers with releases and charts (scripts/peers/start) and source DIR/env";
    // The release as the peers set it up, put back after each test.
    original_ = Json::parse(R"({"faults":{},"tag_name":"v3.16.2","assets":[{"name":"helm-v{version}-linux-amd64.tar.gz",
        "archive":{"format":"tar.gz","entries":[{"name":"linux-amd64/LICENSE","text":"Apache License 2.0\n"}]}}]})");
    // The client entry is added here because its path comes from the environment. JSON has no
    // octal numbers, so the mode is decimal: 493 is 0755, which makes the unpacked file
    // executable.
    original_["assets"][0]["archive"]["entries"].push_back({{"name", "linux-amd64/helm"}, {"path", *helm + "/helm"}, {"mode", 493}});
    releases_ = *api;
    root_ = fs::temp_directory_path() / ("helm-install-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "data");
    // The old values are taken before any of them is overwritten. An empty optional stands for a
    // variable that was unset, which differs from one set to an empty string.
    for (const char* name : {"PATH", "XDG_DATA_HOME", "TARNOWICK_GITHUB_API", "TARNOWICK_HELM_SITE", "TARNOWICK_GITHUB_CA"})
      saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    ::setenv("PATH", "/usr/bin:/bin", 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("TARNOWICK_GITHUB_API", releases_.c_str(), 1);
    ::setenv("TARNOWICK_HELM_SITE", site->c_str(), 1);
    ::setenv("TARNOWICK_GITHUB_CA", ca->c_str(), 1);
    // Faults are cleared and the tag is set again before the test starts, since a run that ended
    // before its TearDown could have left either changed.
    control(R"({"faults":{}})");
    control(R"({"tag_name":"v3.16.2"})");
    table.set_state(app);
    commands::k8s::register_helm_tool_commands(table);
  }
  void TearDown() override {
    // After a skip nothing was saved or changed, and there is no address to post to.
    if (releases_.empty()) return;
    control(original_.dump());
    // A variable that was unset before the test is removed again instead of being left empty.
    for (const auto& [name, value] : saved_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    // With an error code, a folder that can't be removed doesn't throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void control(const std::string& body, const std::string& path = "/_control/repos/helm/helm") {
    std::string url = releases_ + path;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execlp("curl", "curl", "-sf", "-o", "/dev/null", "-X", "POST", "-H", "Content-Type: application/json",
               "--data-binary", body.c_str(), url.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << body;
  }
  // The paths the release stand-in was asked for since `from`.
  std::vector<std::string> requested() {
    // The whole log is read, with no starting point. A test that wants only its own requests has
    // to empty the log first, as the refused tags test does with DELETE.
    std::string out;
    FILE* p = ::popen(("curl -sf " + releases_ + "/_control/requests").c_str(), "r");
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    std::vector<std::string> paths;
    // The control calls the tests make themselves are left out, so only the requests of the
    // command under test remain.
    for (const auto& r : Json::parse(out))
      if (!r["path"].get<std::string>().starts_with("/_control")) paths.push_back(r["path"]);
    return paths;
  }
  fs::path managed() const { return root_ / "data" / "app.tarnowick.desktop" / "bin" / "helm"; }
  testing_support::RecordingPage::Answer call(std::string name, Json args = Json::object()) {
    return testing_support::call_command(table, page, ++next_id_, std::move(name), std::move(args), std::chrono::seconds(60));
  }
  std::vector<Json> messages(std::uint32_t channel) {
    return page->channel_messages(channel);
  }
  // A missing file reads as an empty string, so a comparison of bytes means something only after
  // an install has succeeded.
  std::string managed_bytes() {
    std::ifstream in(managed(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  std::string releases_;
  Json original_;
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<testing_support::RecordingPage> page = std::make_shared<testing_support::RecordingPage>();
  dispatch::CommandTable table;
  std::uint64_t next_id_ = 0;
};

TEST_F(HelmInstall, InstallsTheNewestClientWithProgress) {
  EXPECT_EQ(call("k8s_helm_check").value, Json({{"type", "notInstalled"}}));
  auto answer = call("k8s_helm_install", {{"channel", "__CHANNEL__:3"}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  auto sent = messages(3);
  // The checks below count from the end, and four messages is the least that keeps them apart:
  // index 0 opens the download, 1 is the last piece, 2 is "installing" and 3 is "done". With
  // fewer, size() - 3 would land on the opening message or wrap around.
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent.front(), Json({{"type", "downloading"}, {"data", {{"downloaded", 0}, {"total", nullptr}}}}));
  EXPECT_EQ(sent[sent.size() - 2], Json({{"type", "installing"}}));
  EXPECT_EQ(sent.back(), Json({{"type", "done"}, {"data", "v3.16.2+g13654a5"}}));
  const auto& last_piece = sent[sent.size() - 3]["data"];
  EXPECT_EQ(last_piece["downloaded"], last_piece["total"]);
  EXPECT_EQ(::access(managed().c_str(), X_OK), 0);
  // The client must be alone in its folder; a temporary or partly written file left beside it
  // fails here.
  for (const auto& e : fs::directory_iterator(managed().parent_path())) EXPECT_EQ(e.path().filename(), "helm");
  // The tag is only "v3.16.2", so the suffix after the plus sign shows that the reported version
  // is not just the tag repeated.
  EXPECT_EQ(call("k8s_helm_check").value, Json({{"type", "installed"}, {"data", {{"version", "v3.16.2+g13654a5"}}}}));
  auto paths = requested();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/repos/helm/helm/releases/latest"), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/helm-downloads/helm-v3.16.2-linux-amd64.tar.gz.sha256sum"), paths.end());
}

TEST_F(HelmInstall, FailuresKeepTheInstalledClient) {
  // Every case below is measured against this first, successful install.
  ASSERT_TRUE(call("k8s_helm_install", {{"channel", "__CHANNEL__:3"}}).ok);
  const std::string before = managed_bytes();
  const std::string archive = "helm-v3.16.2-linux-amd64.tar.gz";
  struct Case {
    std::string change;
    // An empty message means that only the error type is compared.
    std::string type, message;
  } cases[] = {
      {R"({"faults":{"checksum_lines":["0000  )" + archive + R"("]}})", "Error", "Checksum verification failed"},
      {R"({"faults":{"checksum_lines":[""]}})", "Error", "Checksum verification failed"},
      {R"({"faults":{"status":{")" + archive + R"(":404}}})", "HttpRequestError", ""},
      {R"({"faults":{"cut":{")" + archive + R"(":100}}})", "HttpRequestError", ""},
      {R"({"faults":{"latest_body":"<html>rate limited</html>"}})", "HttpRequestError", ""},
      {R"({"faults":{},"assets":[{"name":"helm-v{version}-linux-amd64.tar.gz","archive":{"format":"tar.gz","entries":[
          {"name":"linux-amd64/README.md","text":"no client\n"},{"name":"linux-amd64/helm","type":"symlink","target":"/bin/sh"}]}}]})",
       "Error", "Helm binary not found in archive"},
      {R"({"faults":{},"assets":[{"name":"helm-v{version}-linux-amd64.tar.gz","archive":{"format":"tar.gz","entries":[
          {"name":"linux-amd64/helm","text":"#!/bin/sh\necho broken >&2\nexit 3\n","mode":493}]}}]})",
       "Command", "The downloaded Helm client does not run: broken"},
  };
  // Each case gets its own channel, from 11 upwards, so messages from an earlier case or from the
  // first install on channel 3 can't be mistaken for its own.
  std::uint32_t channel = 10;
  for (const auto& c : cases) {
    // The two cases that replace the archive also send empty faults, so that the unreadable
    // release answer of the case before them doesn't fail the install first.
    control(c.change);
    auto answer = call("k8s_helm_install", {{"channel", "__CHANNEL__:" + std::to_string(++channel)}});
    EXPECT_FALSE(answer.ok) << c.change;
    EXPECT_EQ(answer.value["type"], c.type) << c.change << answer.value.dump();
    if (!c.message.empty()) {
      EXPECT_EQ(answer.value["message"], c.message) << c.change;
    }
    EXPECT_EQ(managed_bytes(), before) << c.change;
    for (const auto& e : fs::directory_iterator(managed().parent_path())) EXPECT_EQ(e.path().filename(), "helm") << c.change;
    auto sent = messages(channel);
    // Only the first case contains "0000", a checksum line with a wrong sum. It alone must end its
    // channel with an "error" message. The empty checksum line gives the same command error but no
    // such message, and the remaining cases must not end with one either.
    bool mismatch = c.change.find("0000") != std::string::npos;
    EXPECT_EQ(!sent.empty() && sent.back()["type"] == "error", mismatch) << c.change;
  }
  EXPECT_EQ(call("k8s_helm_check").value["type"], "installed");
}

TEST_F(HelmInstall, AVersionThatNamesAnotherPathIsRefusedBeforeAnyDownload) {
  for (const char* tag : {"v3.16.2/../../evil", "v..", "v1/2"}) {
    control(std::string(R"({"tag_name":")") + tag + "\"}");
    // The log is emptied for each tag; otherwise downloads asked for by earlier tests would still
    // be listed and fail the check below.
    std::string url = releases_ + "/_control/requests";
    ASSERT_EQ(std::system(("curl -sf -o /dev/null -X DELETE " + url).c_str()), 0);
    auto answer = call("k8s_helm_install", {{"channel", "__CHANNEL__:3"}});
    EXPECT_FALSE(answer.ok) << tag;
    EXPECT_EQ(answer.value["type"], "Error") << tag;
    // Asking the release API is expected, since that is where the tag comes from. No path on the
    // download site may be asked for, neither archive nor checksum.
    for (const auto& p : requested()) EXPECT_FALSE(p.starts_with("/helm-downloads")) << tag << " asked for " << p;
  }
  // This test starts with an empty data folder, so any file here would come from one of the
  // refused tags.
  EXPECT_FALSE(fs::exists(managed()));
}

}  // namespace helm_install_cases
