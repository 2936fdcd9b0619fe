// The k3d commands with a scripted k3d on PATH and a private data folder: which
// executable is used, the status and its versions, the cluster list, a creation's
// live lines and its end, the failures of start, stop and delete, and the registry.
#include "../recording_page.hpp"

#include "commands/k8s/cluster.hpp"
#include "commands/k8s/k3d_cluster.hpp"
#include "commands/k8s/k3d_tool.hpp"
#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace k3d_commands_cases {

namespace fs = std::filesystem;
using dispatch::Json;

// Runs the k3d commands through a real command table against small shell scripts named k3d. Setup
// points PATH and the data folder into a directory of the test's own and registers the commands;
// call() then sends a command through the table and waits for its answer on the recording page.
// Each script logs its arguments, so a test can check what was run as well as what was answered.
// The environment belongs to the whole process, so its old values are saved first and put back at
// the end.
class K3dCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run side by side from sharing scripts or
    // call logs.
    root_ = fs::temp_directory_path() / ("k3d-commands-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "path");
    fs::create_directories(root_ / "data");
    // The values are copied before setenv replaces them. An unset variable is saved as nullopt, so
    // that TearDown removes it again instead of leaving it empty.
    for (const char* name : {"PATH", "XDG_DATA_HOME"})
      saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    // The scripted k3d first; the system's tools (sh, cat) after it.
    std::string path = (root_ / "path").string() + ":/usr/bin:/bin";
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // The table works on the same state the tests read, which is how they see the cluster entries
    // a command stored or removed.
    table.set_state(app);
    commands::k8s::register_k3d_tool_commands(table);
    commands::k8s::register_k3d_cluster_commands(table);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    // With an error code a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path script(const fs::path& at, const std::string& body) {
    fs::create_directories(at.parent_path());
    // The unnamed stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run. Writing to the same path again replaces the script,
    // while the call log keeps growing. The body is pasted in as shell text, and its last command
    // or its own exit sets the exit status.
    std::ofstream(at) << "#!/bin/sh\necho \"$@\" >> '" << (root_ / "calls").string() << "'\n" << body << "\n";
    ::chmod(at.c_str(), 0755);
    return at;
  }
  fs::path system_k3d(const std::string& body) { return script(root_ / "path" / "k3d", body); }
  fs::path managed_k3d(const std::string& body) {
    return script(root_ / "data" / "app.tarnowick.desktop" / "bin" / "k3d", body);
  }
  std::string calls() {
    // Before the first run there is no log; the stream then fails to open and the result is an
    // empty string.
    std::ifstream in(root_ / "calls");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  testing_support::RecordingPage::Answer call(std::string name, Json args = Json::object()) {
    dispatch::CommandCall c;
    c.name = std::move(name);
    c.args = std::move(args);
    // A new id for each call keeps wait_answer from matching the answer to an earlier one.
    c.call_id = ++next_id_;
    c.page = page;
    EXPECT_TRUE(dispatch::invoke_handler(table, std::move(c)));
    auto a = page->wait_answer(next_id_);
    if (!a) ADD_FAILURE() << "no answer";
    // A missing answer is already recorded as a failure; a failed answer is returned so that the
    // caller's checks can go on without reading an empty optional.
    return a.value_or(testing_support::RecordingPage::Answer{next_id_, false, "no answer"});
  }
  // The messages of channel 7, in the order sent.
  std::vector<Json> messages() {
    std::vector<Json> out;
    // Deliveries without a "message" are left out, so the counts in the tests cover messages only.
    for (auto& d : page->deliveries())
      if (d.callback_id == 7 && d.payload.contains("message")) out.push_back(d.payload["message"]);
    return out;
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<testing_support::RecordingPage> page = std::make_shared<testing_support::RecordingPage>();
  dispatch::CommandTable table;
  std::uint64_t next_id_ = 0;
};

TEST_F(K3dCommands, StatusFollowsTheExecutableInUse) {
  // With no executable the status is an ordinary answer, the update check an error and the cluster
  // list empty. This needs a system without a k3d in /usr/bin or /bin.
  EXPECT_EQ(call("k8s_check_k3d").value, Json({{"type", "notInstalled"}}));
  EXPECT_EQ(call("k8s_check_k3d_update").value, Json({{"type", "K3dNotInstalled"}, {"message", "k3d not installed"}}));
  EXPECT_EQ(call("k8s_list_clusters").value, Json::array());

  system_k3d("echo 'k3d version v5.6.0'; echo 'k3s version v1.28.3-k3s2 (default)'");
  EXPECT_EQ(call("k8s_check_k3d").value, Json({{"type", "installed"}, {"data", {{"version", "5.6.0"}, {"source", "system"}}}}));

  // The managed executable wins although the one on PATH is still there, and 4.4.8 is reported as
  // too old.
  managed_k3d("echo 'k3d version v4.4.8'");
  EXPECT_EQ(call("k8s_check_k3d").value, Json({{"type", "versionTooOld"}, {"data", {{"version", "4.4.8"}, {"source", "managed"}}}}));

  // Only the managed copy is removed, so the status falls back to the one on PATH.
  EXPECT_TRUE(call("k8s_uninstall_k3d").ok);
  EXPECT_EQ(call("k8s_check_k3d").value["data"]["source"], "system");
  EXPECT_TRUE(call("k8s_uninstall_k3d").ok);  // nothing managed left: still fine

  // Output without a recognisable version is trimmed and shown as the version itself, and it still
  // counts as installed.
  system_k3d("echo '  a custom build  '");
  EXPECT_EQ(call("k8s_check_k3d").value, Json({{"type", "installed"}, {"data", {{"version", "a custom build"}, {"source", "system"}}}}));
}

TEST_F(K3dCommands, AFailingVersionRun) {
  // The status hides a failing run as "notInstalled", while the update check passes on the trimmed
  // error output.
  system_k3d("echo ' broken install ' >&2; exit 1");
  EXPECT_EQ(call("k8s_check_k3d").value, Json({{"type", "notInstalled"}}));
  EXPECT_EQ(call("k8s_check_k3d_update").value, Json({{"type", "K3dCommandFailed"}, {"message", "broken install"}}));
}

TEST_F(K3dCommands, ClusterList) {
  // One running server makes a cluster "running" and none makes it "stopped"; id and context are
  // both "k3d-" plus the name.
  system_k3d(R"(echo '[{"name":"dev","serversRunning":1},{"name":"old","serversRunning":0}]')");
  EXPECT_EQ(call("k8s_list_clusters").value,
            Json::parse(R"([{"id":"k3d-dev","name":"dev","clusterType":"k3d","status":"running","context":"k3d-dev"},
                            {"id":"k3d-old","name":"old","clusterType":"k3d","status":"stopped","context":"k3d-old"}])"));
  EXPECT_EQ(calls(), "cluster list --output json\n");
  system_k3d("echo '[]'; exit 3");
  EXPECT_EQ(call("k8s_list_clusters").value, Json::array());
}

TEST_F(K3dCommands, CreationStreamsEveryLineThenItsEnd) {
  // The raw string leaves \r, \n and \377 for the script's printf to turn into bytes. The four
  // lines cover both output streams, a CR LF ending and a byte that is not valid UTF-8.
  system_k3d(R"(echo 'INFO[0000] Prep: Network'; printf 'WARN partial\r\n' >&2; printf '\377bad byte\n'; echo 'INFO done')");
  auto answer = call("k8s_create_cluster", {{"config", {{"name", "dev"}, {"servers", 1}, {"agents", 2}}}, {"channel", "__CHANNEL__:7"}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  auto sent = messages();
  ASSERT_EQ(sent.size(), 5u) << Json(sent).dump();
  // Lines from standard output and standard error may arrive in either order, so they are compared
  // as a multiset. Only the end message has a fixed place, after all four.
  std::multiset<std::string> lines;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i]["type"], "log");
    lines.insert(sent[i]["data"].get<std::string>());
  }
  // The carriage return is gone and the bad byte has become U+FFFD, the bytes EF BF BD. The
  // literal is split because "bad" consists of hex digits and would otherwise be read as part of
  // the last escape.
  EXPECT_EQ(lines, (std::multiset<std::string>{"INFO[0000] Prep: Network", "WARN partial", "\xEF\xBF\xBD" "bad byte", "INFO done"}));
  EXPECT_EQ(sent[4], Json::parse(R"({"type":"done","data":{"id":"k3d-dev","name":"dev","clusterType":"k3d","status":"running","context":"k3d-dev"}})"));
  EXPECT_EQ(calls(), "cluster create dev --servers 1 --agents 2\n");
  // try_lock fails the test when the lock is still held, where a blocking lock could hang it.
  auto clusters = app->clusters->try_lock();
  ASSERT_TRUE(clusters);
  EXPECT_EQ((*clusters)->configs.at("k3d-dev").context_name, "k3d-dev");
  EXPECT_FALSE((*clusters)->configs.at("k3d-dev").kubeconfig_path);
  // Creation stores only the configuration entry; no client exists for it yet.
  EXPECT_EQ((*clusters)->clients.count("k3d-dev"), 0u);
}

TEST_F(K3dCommands, AFailedCreationIsToldOnTheChannel) {
  system_k3d("echo 'ERRO port taken' >&2; exit 1");
  auto answer = call("k8s_create_cluster", {{"config", {{"name", "dev"}}}, {"channel", "__CHANNEL__:7"}});
  // The command itself succeeds even though k3d failed. The failure is the last message, in the
  // place of "done", and no entry is stored.
  ASSERT_TRUE(answer.ok);
  auto sent = messages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Json({{"type", "log"}, {"data", "ERRO port taken"}}));
  EXPECT_EQ(sent[1], Json({{"type", "error"}, {"data", "k3d cluster create failed"}}));
  EXPECT_TRUE(app->clusters->try_lock().value()->configs.empty());
}

TEST_F(K3dCommands, NamesAreCheckedInTheirOrder) {
  // Without k3d: create says so first, the others test the name first.
  EXPECT_EQ(call("k8s_create_cluster", {{"config", {{"name", "bad name"}}}, {"channel", "__CHANNEL__:7"}}).value["type"], "K3dNotInstalled");
  EXPECT_EQ(call("k8s_start_cluster", {{"name", "-x"}}).value,
            Json({{"type", "Other"}, {"message", "Cluster name must not start with a hyphen"}}));
  system_k3d("true");
  EXPECT_EQ(call("k8s_create_cluster", {{"config", {{"name", ""}}}, {"channel", "__CHANNEL__:7"}}).value,
            Json({{"type", "Other"}, {"message", "Cluster name must be 1-64 characters"}}));
  // A refused name stops the command before anything is sent on the channel or run.
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(calls(), "");
  // This config has no name, and its port mapping has only `container`; just the refusal is
  // checked, not its text.
  EXPECT_EQ(call("k8s_create_cluster", {{"config", {{"portMappings", {{{"container", 80}}}}}}, {"channel", "__CHANNEL__:7"}}).ok, false);
}

TEST_F(K3dCommands, StartStopAndDelete) {
  // The second argument is the action, as in "cluster stop dev". For start and delete the
  // condition is false and the script exits with 0.
  system_k3d("if [ \"$2\" = stop ]; then printf 'cannot stop\\nsecond line\\n' >&2; exit 1; fi");
  EXPECT_TRUE(call("k8s_start_cluster", {{"name", "dev"}}).ok);
  // The error output is passed on whole, with its line breaks, unlike the trimmed text of the
  // update check.
  EXPECT_EQ(call("k8s_stop_cluster", {{"name", "dev"}}).value,
            Json({{"type", "K3dCommandFailed"}, {"message", "cannot stop\nsecond line\n"}}));
  {
    // The block releases the lock before the delete command, which has to change the same map.
    auto clusters = app->clusters->try_lock();
    (*clusters)->configs["k3d-dev"] = {.context_name = "k3d-dev"};
    (*clusters)->configs["k3d-other"] = {.context_name = "k3d-other"};
  }
  EXPECT_TRUE(call("k8s_delete_cluster", {{"name", "dev"}}).ok);
  EXPECT_EQ(calls(), "cluster start dev\ncluster stop dev\ncluster delete dev\n");
  auto clusters = app->clusters->try_lock();
  EXPECT_EQ((*clusters)->configs.count("k3d-dev"), 0u);
  // Deleting "dev" removes the entry "k3d-dev" and leaves the other cluster's entry alone.
  EXPECT_EQ((*clusters)->configs.count("k3d-other"), 1u);
}

}  // namespace k3d_commands_cases
