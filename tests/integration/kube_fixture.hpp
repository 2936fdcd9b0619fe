#pragma once
// What the tests against the stand-in API server share (scripts/peers, "kube":
// TARNOWICK_TEST_KUBECONFIG, TARNOWICK_TEST_KUBE_CONTROL): a client of a
// context, the control hooks, a namespace of each test's own, and the
// command table of the Kubernetes modules on a page that keeps each channel
// message as the web view gets it.
#include "../peers/engine_test_support.hpp"
#include "../unit/command_call.hpp"

#include "commands/k8s/cluster.hpp"
#include "commands/k8s/cron_job.hpp"
#include "commands/k8s/daemon_set.hpp"
#include "commands/k8s/deployment.hpp"
#include "commands/k8s/job.hpp"
#include "commands/k8s/namespace.hpp"
#include "commands/k8s/overview.hpp"
#include "commands/k8s/pod.hpp"
#include "commands/k8s/replica_set.hpp"
#include "commands/k8s/stateful_set.hpp"
#include "commands/k8s/watch.hpp"
#include "dispatch/command_table.hpp"
#include "kube/builtin_kinds.hpp"
#include "kube/error.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "state/app_state.hpp"
#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <condition_variable>
#include <mutex>

namespace kube_test {

using engine_test::run;
using util::Json;

#define KUBE_PEER_OR_SKIP()                                                                                   \
  auto kubeconfig_opt = ::engine_test::env("TARNOWICK_TEST_KUBECONFIG");                                      \
  auto control_opt = ::engine_test::env("TARNOWICK_TEST_KUBE_CONTROL");                                       \
  if (!kubeconfig_opt || !control_opt)                                                                        \
    GTEST_SKIP() << "TARNOWICK_TEST_KUBECONFIG is not set: start the peers (scripts/peers/start) and source DIR/env"; \
  const std::string kubeconfig = *kubeconfig_opt;                                                             \
  const std::string control = *control_opt

inline const kube::Kind kConfigMaps{"", "v1", "configmaps", true};
inline const kube::Kind kNamespaces{"", "v1", "namespaces", false};
using kube::kEvents;
using kube::kPods;

inline std::shared_ptr<kube::Client> client_for(const std::string& kubeconfig, const std::string& context) {
  return kube::Client::create(kube::load_client_settings(context, kubeconfig));
}

// A hook of the stand-in's control port (its body, when given, as JSON); its
// answer read as JSON when it is a JSON document.
inline Json control_call(const std::string& control, std::string method, std::string path, std::string body = {}) {
  platform::ProcessSpec curl{.program = "curl", .args = {"-sS", "-X", std::move(method), "-w", "\n%{http_code}"}};
  if (!body.empty()) curl.args.insert(curl.args.end(), {"-H", "Content-Type: application/json", "--data-binary", body});
  curl.args.push_back(control + path);
  auto done = run(platform::run_process(std::move(curl), std::chrono::seconds(120)));
  auto text = done.out;
  auto cut = text.rfind('\n');
  const std::string status = cut == std::string::npos ? text : text.substr(cut + 1);
  text.resize(cut == std::string::npos ? 0 : cut);
  if (!done.succeeded() || status.empty() || status[0] != '2')
    ADD_FAILURE() << path << " answered " << status << ": " << text << done.err;
  return text.empty() || (text.front() != '{' && text.front() != '[') ? Json() : util::parse_json(text);
}

// kubectl 1.32 on a context of the stand-in; its standard output (a failure fails the test).
inline std::string kubectl(const std::string& kubeconfig, std::vector<std::string> args, const std::string& context = "twk-stand") {
  platform::ProcessSpec spec{.program = "/usr/bin/kubectl", .args = {"--kubeconfig", kubeconfig, "--context", context}};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  auto done = run(platform::run_process(std::move(spec), std::chrono::seconds(180)));
  if (!done.succeeded()) ADD_FAILURE() << "kubectl failed: " << done.err << done.failure;
  return done.out;
}

// python3-kubernetes (Debian's, under /usr/bin/python3) running `script` with the
// stand-in's kubeconfig and context loaded as `api` (a CoreV1Api); its standard output.
// Further arguments follow in sys.argv[2:].
inline std::string python_client(const std::string& kubeconfig, const std::string& script, std::vector<std::string> argv = {}) {
  const std::string prelude =
      "import json, sys\n"
      "from kubernetes import client, config\n"
      "config.load_kube_config(config_file=sys.argv[1], context='twk-stand')\n"
      "api = client.CoreV1Api()\n";
  platform::ProcessSpec spec{.program = "/usr/bin/python3", .args = {"-c", prelude + script, kubeconfig}};
  spec.args.insert(spec.args.end(), argv.begin(), argv.end());
  auto done = run(platform::run_process(std::move(spec), std::chrono::seconds(180)));
  if (!done.succeeded()) ADD_FAILURE() << "python3-kubernetes failed: " << done.err << done.failure;
  return done.out;
}

// The stand-in's request log: this namespace's requests in the order they were answered
// (method, target, status, and for writes contentType and the body's first 4 KiB).
inline std::vector<Json> requests_of(const std::string& control, const std::string& ns) {
  std::vector<Json> out;
  for (auto& r : control_call(control, "GET", "/requests"))
    if (r["target"].get<std::string>().find("/namespaces/" + ns + "/") != std::string::npos) out.push_back(r);
  return out;
}

inline std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

template <class T>
kube::KubeError error_of(boost::asio::awaitable<T> task) {
  try {
    run(std::move(task));
  } catch (const kube::KubeError& e) {
    return e;
  }
  ADD_FAILURE() << "the request succeeded";
  return kube::KubeError::request("no error");
}

// A stand-in API server of a test's own (for stopping and starting it again
// without disturbing the shared one), in a folder of its own with the run's
// certificate authority: started by start(), stopped by stop() (its objects go
// to its state.json, as the shared one's do), again on the same address and
// with the same objects and credentials by start(). `extra` is given to it as
// arguments (`--docker HOST` runs its pods).
class PrivateStandin {
 public:
  // `extra`: more of the stand-in's arguments (such as "--docker" and a socket for a kubelet).
  explicit PrivateStandin(std::string dir, std::vector<std::string> extra = {})
      : dir_(std::move(dir)), extra_(std::move(extra)) {}
  ~PrivateStandin() { stop(); }
  PrivateStandin(const PrivateStandin&) = delete;
  PrivateStandin& operator=(const PrivateStandin&) = delete;

  // False (with the test failed) when it could not start.
  bool start() {
    auto binary = ::engine_test::env("TARNOWICK_KUBE_STANDIN");
    auto peers = ::engine_test::env("TARNOWICK_PEERS_DIR");
    if (!binary || !peers) {
      ADD_FAILURE() << "TARNOWICK_KUBE_STANDIN or TARNOWICK_PEERS_DIR is not set";
      return false;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args{*binary, "--dir", dir_, "--ca-cert", *peers + "/ca/ca.crt", "--ca-key", *peers + "/ca/ca.key"};
    args.insert(args.end(), extra_.begin(), extra_.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      pid_ = -1;
      ADD_FAILURE() << "the stand-in did not start";
      return false;
    }
    // Its one line once it listens: "ready https://… control http://…".
    std::string line;
    char c = 0;
    while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) line.push_back(c);
    ::close(out[0]);
    if (line.rfind("ready ", 0) != 0) {
      ADD_FAILURE() << "the stand-in said: " << line;
      return false;
    }
    control_ = line.substr(line.find(" control ") + 9);
    control_.erase(control_.find_last_not_of("\r\n") + 1);
    return true;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string kubeconfig() const { return dir_ + "/kubeconfig"; }
  const std::string& control() const { return control_; }

 private:
  std::string dir_;
  std::vector<std::string> extra_;
  std::string control_;
  pid_t pid_ = -1;
};

// A namespace of its own for each test, removed at the end.
class KubeStandin : public ::testing::Test {
 protected:
  void make_namespace(const std::shared_ptr<kube::Client>& client) {
    ns_ = "kc-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_);
    client_ = client;
    run(kube::create(*client, kNamespaces, kube::Scope::cluster(), Json{{"metadata", {{"name", ns_}}}}));
  }
  void TearDown() override {
    if (client_) try {
        run(kube::remove(*client_, kNamespaces, kube::Scope::cluster(), ns_));
      } catch (...) {
      }
  }
  std::string ns_;
  std::shared_ptr<kube::Client> client_;
  static inline int counter_ = 0;
};

// A page that also keeps the text of each channel delivery, as the web view gets it
// (a message sent as a value, as its text).
class TextPage : public testing_support::RecordingPage {
 public:
  void deliver(std::uint32_t callback_id, Json payload) override {
    {
      std::lock_guard lock(mutex_);
      texts_.emplace_back(callback_id, util::dump_json(payload));
      changed_.notify_all();
    }
    RecordingPage::deliver(callback_id, std::move(payload));
  }
  void deliver_text(std::uint32_t callback_id, std::string text) override {
    // As the base would, without passing through deliver() above, which would keep it twice.
    auto payload = util::parse_json(text);
    {
      std::lock_guard lock(mutex_);
      texts_.emplace_back(callback_id, std::move(text));
      changed_.notify_all();
    }
    RecordingPage::deliver(callback_id, std::move(payload));
  }
  // The messages sent on `callback_id` as text, once there are at least `count`
  // (waiting up to `limit`; fewer fail the test).
  std::vector<std::string> messages(std::uint32_t callback_id, std::size_t count,
                                    std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    std::vector<std::string> out;
    changed_.wait_for(lock, limit, [&] {
      out = sent_on(callback_id);
      return out.size() >= count;
    });
    if (out.size() < count) ADD_FAILURE() << "fewer than " << count << " messages on " << callback_id;
    return out;
  }
  // The messages on `callback_id` once one of them satisfies `done` (waiting up to `limit`).
  template <class Done>
  std::vector<Json> messages_until(std::uint32_t callback_id, Done done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    std::vector<Json> out;
    changed_.wait_for(lock, limit, [&] {
      out.clear();
      for (auto& text : sent_on(callback_id)) out.push_back(util::parse_json(text));
      for (const auto& m : out)
        if (done(m)) return true;
      return false;
    });
    return out;
  }
  // The messages on `callback_id` once `done` holds for all of them together (waiting up to `limit`).
  template <class Done>
  std::vector<Json> messages_when(std::uint32_t callback_id, Done done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    std::vector<Json> out;
    changed_.wait_for(lock, limit, [&] {
      out.clear();
      for (auto& text : sent_on(callback_id)) out.push_back(util::parse_json(text));
      return done(out);
    });
    return out;
  }
  // Whether the channel `callback_id` was closed: its end mark came once the last holder let it go
  // (the task that streamed on it ended). Waits up to `limit`.
  bool wait_end(std::uint32_t callback_id, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& [id, text] : texts_)
        if (id == callback_id && text.rfind(R"({"end":true)", 0) == 0) return true;
      return false;
    });
  }

 private:
  // {"index":N,"message":M}: M is what the channel sent.
  std::vector<std::string> sent_on(std::uint32_t callback_id) const {
    std::vector<std::string> out;
    for (const auto& [id, text] : texts_) {
      auto at = text.find(",\"message\":");
      if (id == callback_id && at != std::string::npos) out.push_back(text.substr(at + 11, text.size() - at - 12));
    }
    return out;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint32_t, std::string>> texts_;
};

// The Kubernetes command modules on one table, called as the page calls them.
class KubeCommands : public KubeStandin {
 protected:
  void SetUp() override {
    table.set_state(app);
    commands::k8s::register_cluster_commands(table);
    commands::k8s::register_namespace_commands(table);
    commands::k8s::register_overview_commands(table);
    commands::k8s::register_watch_commands(table);
    commands::k8s::register_pod_commands(table);
    commands::k8s::register_deployment_commands(table);
    commands::k8s::register_stateful_set_commands(table);
    commands::k8s::register_daemon_set_commands(table);
    commands::k8s::register_replica_set_commands(table);
    commands::k8s::register_job_commands(table);
    commands::k8s::register_cron_job_commands(table);
  }
  testing_support::RecordingPage::Answer call(std::string name, Json args,
                                              std::chrono::seconds limit = std::chrono::seconds(60)) {
    return testing_support::call_command(table, page, ++next_id_, std::move(name), std::move(args), limit);
  }
  // The stand-in's admin context registered under a cluster id of its own.
  std::string connect(const std::string& kubeconfig, const std::string& context = "twk-stand") {
    auto imported = call("k8s_import_kubeconfig", {{"path", kubeconfig}, {"context", context}});
    EXPECT_TRUE(imported.ok) << imported.value.dump();
    return imported.value.value("id", "");
  }
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<TextPage> page = std::make_shared<TextPage>();
  dispatch::CommandTable table;
  std::uint64_t next_id_ = 0;
};

}  // namespace kube_test
