// Kubernetes port forwards through the command table against the stand-in
// API server, whose pods run httpd and an echo as containers of the private
// dockerd: pod, service and deployment forwards, their records, DNS names and
// errors, and the reconnection with its waits answered by the test.
#include "../peers/engine_test_support.hpp"
#include "../unit/command_call.hpp"
#include "kube_fixture.hpp"

#include "commands/k8s/dns.hpp"
#include "commands/k8s/port_forward.hpp"
#include "dispatch/command_table.hpp"
#include "kube/builtin_kinds.hpp"
#include "kube/error.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "platform/process.hpp"
#include "state/app_state.hpp"
#include "util/log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace k8s_port_forward_cases {

namespace asio = boost::asio;
using engine_test::run;
using testing_support::RecordingPage;
using util::Json;
using namespace std::chrono_literals;

// Starts port forwards with commands and sends real connections through their local ports to pods,
// then compares what came back with the forward's record, its DNS name and its log lines. The
// suite creates one namespace with a bare pod, two deployments and seven services, and its tests
// share them; a test has its own application state, in which SetUp enters the shared client as
// cluster twk. Reconnection delays do not elapse by themselves: a test waits until HeldWaits has
// seen the nth one begin, looks at the record while it is held, and then releases it.
const kube::Kind kNamespaces{"", "v1", "namespaces", false};
using kube::kDeployments;
using kube::kPods;
using kube::kServices;

// An unset variable and an empty one come out the same, so callers need a single empty() check.
std::string env_or_empty(const char* name) { return engine_test::env(name).value_or(""); }

// Waits for a real process's state, with a generous limit; `what` names it on failure.
bool eventually(const std::function<bool()>& holds, std::chrono::seconds limit = 120s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    // Looked at only after a failed check, so a condition that already holds passes whatever the
    // limit. The limit can be overrun by the time one call of `holds` takes.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// What curl fetched from a local port: its exit code and the body.
struct Fetched {
  // Stays -1 until a curl run has filled it in; curl's exit codes are not negative.
  int code = -1;
  std::string body;
};
// Exit code 0 means that an HTTP answer arrived, whatever its status, since -f is not given. The
// 60 seconds have to cover the time a connection is kept waiting during a reconnection.
Fetched curl(std::uint16_t port, std::string host = "127.0.0.1") {
  platform::ProcessSpec spec{.program = "curl",
                             .args = {"-sS", "--max-time", "60", "http://" + host + ":" + std::to_string(port) + "/"}};
  auto r = run(platform::run_process(spec));
  return {r.exit_code, r.out};
}

// Blocking sockets of the test thread.
struct Client {
  // Declared before the socket, which is built from it and must be destroyed first.
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  // Throws if nothing listens. A successful connect proves only that the forward accepted, not
  // that a pod was reached.
  explicit Client(std::uint16_t port) { socket.connect({asio::ip::address_v4::loopback(), port}); }
  void send(std::string_view bytes) { asio::write(socket, asio::buffer(bytes)); }
  // Everything until the other side closes.
  std::string rest() {
    std::string out;
    boost::system::error_code ec;
    // read_some gives 0 bytes along with an error, so the last round appends nothing. End of
    // stream and a reset both end the loop: an empty result says that no byte came, not how the
    // connection closed.
    char piece[4096];
    while (!ec) out.append(piece, socket.read_some(asio::buffer(piece), ec));
    return out;
  }
  // Blocks until n bytes are there and throws if the other side closes sooner.
  std::string exactly(std::size_t n) {
    std::string out(n, '\0');
    asio::read(socket, asio::buffer(out));
    return out;
  }
};

// The reconnection's waits, held until the test lets each one go.
class HeldWaits {
 public:
  // The returned function keeps `this`, so the object has to outlive the last wait that can begin.
  state::ReconnectWait wait() {
    return [this](std::optional<std::chrono::seconds> delay) -> asio::awaitable<void> {
      auto [tx, rx] = util::make_oneshot();
      {
        // The lock ends before the co_await below. Held across the suspension, it would block
        // begun() and release_all(), and the wait could not be let go.
        std::lock_guard lock(mutex_);
        // A wait without a delay is noted as -1. Delay and sender go in under one lock, so once
        // begun(n) is true, release_all() finds the sender of the nth wait.
        delays_.push_back(delay ? delay->count() : -1);
        pending_.push_back(std::move(tx));
      }
      changed_.notify_all();
      co_await rx.wait();
    };
  }
  // Waits until `n` waits have begun in all.
  bool begun(std::size_t n) {
    // delays_ does not shrink on release, so n counts the waits since the start: after one was
    // released, begun(2) means a second has begun. The predicate also covers a wait that began
    // before this call. False after 60 seconds.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return delays_.size() >= n; });
  }
  void release_all() {
    // The senders are taken out under the lock and fired outside it, because a resumed
    // reconnection may begin its next wait and need the same mutex. A wait that begins after the
    // swap stays held until the next call.
    std::deque<util::OneshotSender> go;
    {
      std::lock_guard lock(mutex_);
      go.swap(pending_);
    }
    for (auto& s : go) s.fire();
  }
  std::vector<long> delays() {
    std::lock_guard lock(mutex_);
    return delays_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<long> delays_;
  std::deque<util::OneshotSender> pending_;
};

// The port-forward lines of the log, as written.
class ForwardLog {
 public:
  // The feed holds `this` and is set through a global function, so a test keeps one ForwardLog at
  // a time. The lock is needed because lines may arrive from a thread other than the test's.
  ForwardLog() {
    logging::set_feed([this](logging::Level, const std::string& line) {
      if (line.find("commands::k8s::") == std::string::npos) return;
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  // Unhooks the feed before lines_ and the mutex are destroyed.
  ~ForwardLog() { logging::set_feed({}); }
  // The messages containing `text`, in the order they were logged.
  std::vector<std::string> with(std::string_view text) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // Cuts what stands before the message: the search starts at the last "[tarnowick" and takes
    // what follows the next "] ". A line ending in "[tarnowick...] reconnect attempt 1/3: no ready
    // pod found" gives "reconnect attempt 1/3: no ready pod found".
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) out.push_back(l.substr(l.find("] ", l.rfind("[tarnowick")) + 2));
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The port's name matters: the service web has "http" as its target port, which must be looked up
// in the pod to give 8080.
Json httpd_container(bool probed = true) {
  Json c = {{"name", "web"},
            {"image", env_or_empty("TARNOWICK_TEST_IMAGE")},
            {"command", Json::array({"httpd", "-f", "-p", "8080", "-h", "/var/www"})},
            {"ports", Json::array({{{"name", "http"}, {"containerPort", 8080}}})}};
  // The pod turns ready once httpd accepts a connection, so waiting for readiness is enough before
  // a test connects.
  if (probed) c["readinessProbe"] = {{"tcpSocket", {{"port", 8080}}}, {"periodSeconds", 1}};
  return c;
}

// Cluster objects are static because creating pods is slow; application state, page, command table
// and held waits are members, so a test starts without forwards or delays from another. Tests that
// delete or scale pods therefore leave the deployment able to get a ready pod again, and tests
// wait for readiness themselves.
class K8sPortForward : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves client_ null, which SetUp takes as the reason to skip and both teardowns as nothing
    // to do.
    if (env_or_empty("TARNOWICK_TEST_KUBECONFIG").empty() || env_or_empty("TARNOWICK_TEST_DOCKER_HOST").empty()) return;
    client_ = kube::Client::create(
        kube::load_client_settings(std::string("twk-stand"), env_or_empty("TARNOWICK_TEST_KUBECONFIG")));
    // The process id keeps runs against the same server apart.
    ns_ = "pf-" + std::to_string(::getpid());
    run(kube::create(*client_, kNamespaces, kube::Scope::cluster(), Json{{"metadata", {{"name", ns_}}}}));
    auto scope = kube::Scope::in(ns_);
    // A grace period of one second lets pods go quickly when the namespace is removed or a
    // deployment scaled down.
    Json pod_spec = {{"containers", Json::array({httpd_container()})}, {"terminationGracePeriodSeconds", 1}};
    run(kube::create(*client_, kPods, scope, Json{{"metadata", {{"name", "solo"}}}, {"spec", pod_spec}}));
    // Sends back what it receives, which lets a test prove that bytes reached a pod and returned.
    // With -ll nc goes on listening after a connection ends, so later connections to the same pod
    // work.
    Json echo = {{"name", "echo"},
                 {"image", env_or_empty("TARNOWICK_TEST_IMAGE")},
                 {"command", Json::array({"nc", "-ll", "-p", "7000", "-e", "cat"})},
                 {"ports", Json::array({{{"name", "echo"}, {"containerPort", 7000}}})},
                 {"readinessProbe", {{"tcpSocket", {{"port", 7000}}}, {"periodSeconds", 1}}}};
    // The deployment's name is also the value of its app label; the selector, the pod template,
    // the services and ready_pods() have to agree on it.
    for (const auto& [name, container] : {std::pair<std::string, Json>{"web", httpd_container()}, {"echo", echo}}) {
      Json deployment = {
          {"metadata", {{"name", name}}},
          {"spec",
           {{"replicas", 1},
            {"selector", {{"matchLabels", {{"app", name}}}}},
            {"template",
             {{"metadata", {{"labels", {{"app", name}}}}},
              {"spec", {{"containers", Json::array({container})}, {"terminationGracePeriodSeconds", 1}}}}}}}};
      run(kube::create(*client_, kDeployments, scope, deployment));
    }
    auto service = [](std::string name, Json spec) { return Json{{"metadata", {{"name", name}}}, {"spec", spec}}; };
    // One service per way of finding a port or failing to: a named target, a number (81 to 8080),
    // a name no container has, no target port at all (7000 stands for itself), an external name,
    // no selector, and a selector that matches no pod.
    for (const auto& s : {service("web", {{"selector", {{"app", "web"}}},
                                          {"ports", Json::array({{{"port", 80}, {"targetPort", "http"}}})}}),
                          service("web-numbered", {{"selector", {{"app", "web"}}},
                                                   {"ports", Json::array({{{"port", 81}, {"targetPort", 8080}}})}}),
                          service("misnamed", {{"selector", {{"app", "web"}}},
                                               {"ports", Json::array({{{"port", 80}, {"targetPort", "nope"}}})}}),
                          service("echo", {{"selector", {{"app", "echo"}}}, {"ports", Json::array({{{"port", 7000}}})}}),
                          service("external", {{"type", "ExternalName"}, {"externalName", "example.com"},
                                               {"selector", {{"app", "web"}}}}),
                          service("unselected", {{"ports", Json::array({{{"port", 80}}})}}),
                          service("nobody", {{"selector", {{"app", "nobody"}}}, {"ports", Json::array({{{"port", 80}}})}})})
      run(kube::create(*client_, kServices, scope, s));
  }
  static void TearDownTestSuite() {
    if (!client_) return;
    // A cleanup that fails is swallowed so that it does not count against the tests. Removing the
    // namespace is meant to take everything created in it.
    try {
      run(kube::remove(*client_, kNamespaces, kube::Scope::cluster(), ns_));
    } catch (...) {
    }
    client_.reset();
  }

  void SetUp() override {
    if (!client_) GTEST_SKIP() << "start the peers (scripts/peers/start) and source DIR/env";
    table_.set_state(app_);
    commands::k8s::register_port_forward_commands(table_);
    commands::k8s::register_dns_commands(table_);
    // The client goes in under "twk", the clusterId that pod_args and target_args send. State and
    // client are parameters instead of captures, because a coroutine copies its parameters into
    // its frame while captures stay in the lambda object.
    run([](state::AppState app, std::shared_ptr<kube::Client> c) -> asio::awaitable<void> {
      (co_await app.clusters->lock())->clients["twk"] = c;
    }(*app_, client_));
    // Must come before the first forward starts, or a reconnection would use real delays.
    app_->port_forwards->set_reconnect_wait(waits_.wait());
    // A DNS port of this test's own.
    asio::io_context io;
    // Binding to port 0 lets the system pick a free one; the probe is closed before the number is
    // configured, since the DNS responder has to bind it itself.
    asio::ip::udp::socket probe(io, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
    dns_port_ = probe.local_endpoint().port();
    probe.close();
    ASSERT_TRUE(call("k8s_dns_set_config", {{"suffix", "k8s.local"}, {"port", dns_port_}}).ok);
  }
  void TearDown() override {
    if (!client_) return;
    // Held waits are let go first, so that no reconnection is left suspended while its forward is
    // stopped.
    waits_.release_all();
    // list() gives a copy of the records, so stopping forwards does not disturb the loop.
    for (const auto& f : list()) call("k8s_stop_port_forward", {{"id", f["id"]}});
    run(app_->dns->shut_down());
  }

  RecordingPage::Answer call(std::string name, Json args = Json::object()) {
    return testing_support::call_command(table_, page_, ++next_id_, std::move(name), std::move(args), 120s);
  }
  // EXPECT instead of ASSERT, because an ASSERT cannot be used in a function that returns a value.
  // After a failure the caller gets the error value.
  Json start_ok(std::string name, Json args) {
    auto a = call(std::move(name), std::move(args));
    EXPECT_TRUE(a.ok) << a.value.dump();
    return a.value;
  }
  Json list() { return call("k8s_list_port_forwards").value; }
  // Null for an id that is not listed, which is how tests see that a stop took effect.
  Json record(const std::string& id) {
    for (const auto& f : list())
      if (f["id"] == id) return f;
    return nullptr;
  }
  // A KubeError becomes null. ready() takes null as not ready, and the waits for a deletion take
  // it as gone.
  Json get_pod(const std::string& name) {
    try {
      return run(kube::get(*client_, kPods, kube::Scope::in(ns_), name));
    } catch (const kube::KubeError&) {
      return nullptr;
    }
  }
  static bool ready(const Json& pod) {
    // A pod being deleted can still be Running with a true Ready condition, so the deletion
    // timestamp rules it out. Without this check the old pod could be taken for its replacement.
    if (!pod.is_object() || pod["status"].value("phase", "") != "Running" || pod["metadata"].contains("deletionTimestamp"))
      return false;
    // The Ready condition decides; a pod that has none yet is not ready.
    for (const auto& c : pod["status"].value("conditions", Json::array()))
      if (c.value("type", "") == "Ready") return c.value("status", "") == "True";
    return false;
  }
  // The ready pods of a deployment's label.
  std::vector<std::string> ready_pods(const std::string& app) {
    kube::ListOptions o;
    o.label_selector = "app=" + app;
    std::vector<std::string> out;
    for (const auto& p : run(kube::list_all(*client_, kPods, kube::Scope::in(ns_), o)).items)
      if (ready(p)) out.push_back(p["metadata"]["name"]);
    return out;
  }
  void wait_ready(const std::string& app) {
    // Exactly one, so that the at(0) in the tests names the pod the forward should choose. An
    // ASSERT here leaves only this helper, hence the ASSERT_NO_FATAL_FAILURE around its calls.
    ASSERT_TRUE(eventually([&] { return ready_pods(app).size() == 1; })) << "no ready pod of " << app;
  }
  // Returns once the API no longer finds the name, so a connection made afterwards meets a missing
  // pod and not one shutting down.
  void delete_pod_now(const std::string& name) {
    kube::DeleteOptions now;
    now.grace_period_seconds = 0;
    run(kube::remove(*client_, kPods, kube::Scope::in(ns_), name, now));
    ASSERT_TRUE(eventually([&] { return get_pod(name).is_null(); })) << name << " stays";
  }
  // Returns when the patch is accepted, not when the pods have followed; callers wait for that
  // themselves. For 0 the body is {"spec":{"replicas":0}}.
  void scale(const std::string& name, int replicas) {
    run(kube::patch(*client_, kDeployments, kube::Scope::in(ns_), name,
                    Json{{"spec", {{"replicas", replicas}}}}.dump()));
  }
  // Local port 0 asks for a free port; the answer's localPort says which one it became.
  Json pod_args(std::string pod, unsigned remote = 8080, unsigned local = 0) {
    return {{"clusterId", "twk"}, {"namespace", ns_}, {"podName", pod}, {"localPort", local}, {"remotePort", remote}};
  }
  // `key` is serviceName or deploymentName. A null max_retries leaves the argument out, so the
  // command's default applies; that is different from 0, which means no attempt at all.
  Json target_args(const char* key, std::string name, unsigned remote, Json max_retries = nullptr) {
    Json a = {{"clusterId", "twk"}, {"namespace", ns_}, {key, name}, {"localPort", 0}, {"remotePort", remote}};
    if (!max_retries.is_null()) a["maxRetries"] = max_retries;
    return a;
  }
  // nullopt if dig itself failed, for example without a reply; 0 if a reply held no answer. With
  // +short an answer takes one line, so the newlines are counted.
  std::optional<int> dig_answers(const std::string& name) {
    platform::ProcessSpec spec{.program = "dig",
                               .args = {"@127.0.0.1", "-p", std::to_string(dns_port_), "+short", "+tries=1", "+time=5", name}};
    auto r = run(platform::run_process(spec));
    if (!r.succeeded()) return std::nullopt;
    return static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n'));
  }

  static inline std::shared_ptr<kube::Client> client_;
  static inline std::string ns_;
  std::shared_ptr<state::AppState> app_ = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<RecordingPage> page_ = std::make_shared<RecordingPage>();
  dispatch::CommandTable table_;
  HeldWaits waits_;
  std::uint16_t dns_port_ = 0;
  std::uint64_t next_id_ = 0;
};

TEST_F(K8sPortForward, PodForwardCarriesConnectionsAndNamesThem) {
  ASSERT_TRUE(eventually([&] { return ready(get_pod("solo")); })) << "solo did not start";
  auto f = start_ok("k8s_start_port_forward", pod_args("solo"));
  const unsigned port = f["localPort"];
  EXPECT_NE(port, 0u);
  // The id ends in the local port, which keeps two forwards of one pod apart: process 4242 and
  // port 40001 give twk:pf-4242:solo:40001.
  EXPECT_EQ(f["id"], "twk:" + ns_ + ":solo:" + std::to_string(port));
  // Compared as text, so the order of the members counts as well as their values.
  EXPECT_EQ(f.dump(), Json({{"id", f["id"]},
                            {"clusterId", "twk"},
                            {"namespace", ns_},
                            {"podName", "solo"},
                            {"localPort", port},
                            {"remotePort", 8080},
                            {"resolvedPort", 8080},
                            {"status", "active"},
                            {"targetType", "Pod"},
                            {"targetName", "solo"},
                            {"labelSelector", nullptr},
                            {"reconnectAttempts", nullptr}})
                          .dump());
  auto page = curl(static_cast<std::uint16_t>(port));
  EXPECT_EQ(page.code, 0);
  EXPECT_EQ(page.body, "tarnowick-test\n");
  EXPECT_EQ(dig_answers("solo." + ns_ + ".k8s.local"), 1);

  // A client that half-closes gets the whole answer.
  {
    // shutdown_send ends the client's direction alone. A forward that took this for the end of the
    // whole connection would cut off the answer, and the blank line after the headers might be
    // missing.
    Client c(static_cast<std::uint16_t>(port));
    c.send("GET / HTTP/1.0\r\n\r\n");
    c.socket.shutdown(asio::ip::tcp::socket::shutdown_send);
    auto answer = c.rest();
    EXPECT_EQ(answer.rfind("HTTP/1.", 0), 0u);
    EXPECT_NE(answer.find("\r\n\r\n"), std::string::npos);
  }

  // A second forward of the same pod: another id and port, the same name.
  auto g = start_ok("k8s_start_port_forward", pod_args("solo"));
  EXPECT_NE(g["id"], f["id"]);
  auto status = call("k8s_dns_get_status").value;
  EXPECT_TRUE(status["running"]);
  // Both forwards have the same DNS name but keep a record each, so stopping one leaves the name
  // to the other.
  EXPECT_EQ(status["records"].size(), 2u);

  // A taken port: IoError, nothing registered.
  auto taken = call("k8s_start_port_forward", pod_args("solo", 8080, port));
  EXPECT_FALSE(taken.ok);
  EXPECT_EQ(taken.value.dump(), R"({"type":"IoError","message":"Address already in use"})");
  EXPECT_EQ(list().size(), 2u);

  // Stopping: the list drops it at once; the port is free once its connections end.
  Client held(static_cast<std::uint16_t>(port));
  held.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  held.exactly(4);
  ASSERT_TRUE(call("k8s_stop_port_forward", {{"id", f["id"]}}).ok);
  EXPECT_TRUE(record(f["id"]).is_null());
  EXPECT_EQ(call("k8s_dns_get_status").value["records"].size(), 1u);
  // Retried because the port is let go only after the open connection has been shut down. A
  // refused attempt registers nothing; the one that succeeds has the same pod and port, hence the
  // same id as the first forward.
  ASSERT_TRUE(eventually([&] { return call("k8s_start_port_forward", pod_args("solo", 8080, port)).ok; }, 60s))
      << "the open connection was shut down, then the port let go";
  ASSERT_TRUE(call("k8s_stop_port_forward", {{"id", "twk:" + ns_ + ":solo:" + std::to_string(port)}}).ok);
  // This id was stopped just above, so nothing is listed under it now.
  EXPECT_TRUE(call("k8s_stop_port_forward", {{"id", f["id"]}}).ok) << "a second stop is no error";

  // The last name gone: the responder stops.
  ASSERT_TRUE(call("k8s_stop_port_forward", {{"id", g["id"]}}).ok);
  EXPECT_FALSE(call("k8s_dns_get_status").value["running"]);
}

// Starting a pod forward does not look at the pod: it becomes active even for a name that does not
// exist. The failure appears with the first connection, which is closed without data and leaves a
// warning in the log.
TEST_F(K8sPortForward, PodForwardConnectionsThatCannotBeCarried) {
  ForwardLog log;
  struct Case {
    const char* what;
    std::string pod;
    unsigned remote;
    const char* warning;
  } cases[] = {
      {"a pod that does not exist", "ghost", 8080, "failed to establish k8s port-forward: "},
      {"a name that would be another path", "../solo", 8080, "failed to establish k8s port-forward: "},
      {"a name with a slash", "solo/exec", 8080, "failed to establish k8s port-forward: "},
      {"nothing listening in the pod", "solo", 9999, "k8s port-forward I/O error: "},
  };
  // Needed for the last case, where the pod must run so that the missing listener is what fails.
  ASSERT_TRUE(eventually([&] { return ready(get_pod("solo")); }));
  for (const auto& c : cases) {
    // Three cases share one warning text, so the count has to grow; finding the text alone could
    // be a line from the case before.
    auto before = log.with(c.warning).size();
    auto f = start_ok("k8s_start_port_forward", pod_args(c.pod, c.remote));
    EXPECT_EQ(f["status"], "active") << c.what;
    Client client(static_cast<std::uint16_t>(f["localPort"].get<unsigned>()));
    client.send("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(client.rest(), "") << c.what << ": closed without a word";
    // Polled, because the line may be written after the client has seen its connection close.
    ASSERT_TRUE(eventually([&] { return log.with(c.warning).size() > before; }, 30s)) << c.what;
  }
  auto refused = log.with("k8s port-forward I/O error: ");
  ASSERT_FALSE(refused.empty());
  EXPECT_NE(refused.back().find("connection refused"), std::string::npos) << refused.back();
}

TEST_F(K8sPortForward, ArgumentsOutsideTheirTypeStartNothing) {
  // Above the 16-bit maximum of 65535, below zero, not a whole number, and a number given as text.
  for (Json bad : {Json(70000), Json(-1), Json(1.5), Json("80")}) {
    auto args = pod_args("solo");
    args["localPort"] = bad;
    auto a = call("k8s_start_port_forward", args);
    EXPECT_FALSE(a.ok);
    // Arguments that cannot be read are answered with a plain string, while errors of the command
    // itself are objects with type and message.
    EXPECT_TRUE(a.value.is_string()) << a.value.dump();
    EXPECT_NE(a.value.get<std::string>().find("invalid args `localPort` for command `k8s_start_port_forward`"),
              std::string::npos)
        << a.value.dump();
  }
  // The port is valid here, so the unknown cluster is what gets refused; its id is the whole
  // message.
  auto unknown = call("k8s_start_port_forward", [&] {
    auto a = pod_args("solo");
    a["clusterId"] = "elsewhere";
    return a;
  }());
  EXPECT_EQ(unknown.value.dump(), R"({"type":"ClusterNotFound","message":"elsewhere"})");
  EXPECT_TRUE(list().empty());
  EXPECT_FALSE(call("k8s_dns_get_status").value["running"]);
}

TEST_F(K8sPortForward, ServiceForwardMapsItsPortAndRefusesWhatItCannotServe) {
  ASSERT_NO_FATAL_FAILURE(wait_ready("web"));
  const auto pod = ready_pods("web").at(0);
  // remotePort keeps the service port that was asked for, 80, while resolvedPort is where the
  // connection goes in the pod: 80 leads to the target "http", and the container's port of that
  // name is 8080.
  auto f = start_ok("k8s_start_service_port_forward", target_args("serviceName", "web", 80));
  const unsigned port = f["localPort"];
  EXPECT_EQ(f["id"], "twk:" + ns_ + ":svc/web:" + std::to_string(port));
  EXPECT_EQ(f["podName"], pod);
  EXPECT_EQ(f["remotePort"], 80);
  EXPECT_EQ(f["resolvedPort"], 8080) << "the named target port, found in the pod";
  EXPECT_EQ(f["labelSelector"], "app=web");
  // A number here, null for a pod forward: forwards to a service or deployment can reconnect.
  EXPECT_EQ(f["reconnectAttempts"], 0);
  EXPECT_EQ(f["targetType"], "Service");
  EXPECT_EQ(curl(static_cast<std::uint16_t>(port)).code, 0);
  EXPECT_EQ(start_ok("k8s_start_service_port_forward", target_args("serviceName", "web-numbered", 81))["resolvedPort"],
            8080);
  EXPECT_EQ(start_ok("k8s_start_service_port_forward", target_args("serviceName", "web-numbered", 8080))["resolvedPort"],
            8080)
      << "a port the service does not declare goes to the same port in the pod";

  // The messages are compared as prefixes, which leaves room for details the API server adds after
  // its own text.
  struct Case {
    const char* service;
    std::string type, message;
  } cases[] = {
      {"missing", "KubeClientError", "ApiError: services \"missing\" not found"},
      {"external", "PortForwardFailed", "ExternalName Service does not support port forwarding"},
      {"unselected", "PortForwardFailed", "Service without selector does not support port forwarding"},
      {"nobody", "PortForwardFailed", "No ready endpoints found for Service"},
      {"misnamed", "PortForwardFailed", "Could not resolve named port 'nope' from pod '" + pod + "'"},
  };
  // Three forwards are running at this point; a refused start must not add to them.
  const auto listed = list().size();
  for (const auto& c : cases) {
    auto a = call("k8s_start_service_port_forward", target_args("serviceName", c.service, 80));
    EXPECT_FALSE(a.ok) << c.service;
    EXPECT_EQ(a.value["type"], c.type) << c.service;
    EXPECT_EQ(a.value["message"].get<std::string>().rfind(c.message, 0), 0u) << a.value.dump();
  }
  EXPECT_EQ(list().size(), listed) << "nothing left behind";
}

TEST_F(K8sPortForward, DeploymentForwardTakesAReadyPod) {
  ASSERT_NO_FATAL_FAILURE(wait_ready("web"));
  auto f = start_ok("k8s_start_deployment_port_forward", target_args("deploymentName", "web", 8080));
  // The prefix deploy/ keeps a deployment's id apart from a service's (svc/) or a pod's of the
  // same name.
  EXPECT_EQ(f["id"], "twk:" + ns_ + ":deploy/web:" + std::to_string(f["localPort"].get<unsigned>()));
  EXPECT_EQ(f["podName"], ready_pods("web").at(0));
  EXPECT_EQ(f["resolvedPort"], 8080);
  EXPECT_EQ(f["labelSelector"], "app=web");
  EXPECT_EQ(curl(f["localPort"].get<std::uint16_t>()).code, 0);
  // The DNS name uses the deployment's name, not the pod's, so it can stay the same when the pod
  // changes.
  EXPECT_EQ(dig_answers("web." + ns_ + ".k8s.local"), 1);

  auto missing = call("k8s_start_deployment_port_forward", target_args("deploymentName", "missing", 8080));
  EXPECT_EQ(missing.value["type"], "KubeClientError");
  EXPECT_EQ(missing.value["message"].get<std::string>().rfind("ApiError: deployments.apps \"missing\" not found", 0), 0u)
      << missing.value.dump();

  // The list is in the order of the ids as text.
  start_ok("k8s_start_port_forward", pod_args("solo"));
  std::vector<std::string> ids;
  for (const auto& r : list()) ids.push_back(r["id"]);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST_F(K8sPortForward, DeletedPodMovesTheForwardAndServesTheWaitingConnection) {
  ForwardLog log;
  ASSERT_NO_FATAL_FAILURE(wait_ready("web"));
  const auto old_pod = ready_pods("web").at(0);
  auto f = start_ok("k8s_start_service_port_forward", target_args("serviceName", "web", 80));
  const auto port = f["localPort"].get<std::uint16_t>();
  ASSERT_NO_FATAL_FAILURE(delete_pod_now(old_pod));

  // The next connection finds the pod gone and waits while the forward looks for another.
  std::optional<Fetched> fetched;
  // On its own thread, because curl blocks until the held wait is released and the new pod
  // answers.
  std::thread client([&] { fetched = curl(port); });
  // From here until release_all() the reconnection stands still, so the record can be read without
  // a race.
  ASSERT_TRUE(waits_.begun(1));
  auto waiting = record(f["id"]);
  EXPECT_EQ(waiting["status"], "reconnecting");
  EXPECT_EQ(waiting["reconnectAttempts"], 1);
  ASSERT_EQ(log.with("port-forward to pod ").size(), 1u);
  EXPECT_EQ(log.with("port-forward to pod ")[0].rfind("port-forward to pod " + old_pod + " failed: ", 0), 0u);
  // The replacement must be ready before the release; otherwise the first attempt would find no
  // pod and a second wait would begin.
  ASSERT_NO_FATAL_FAILURE(wait_ready("web"));
  const auto new_pod = ready_pods("web").at(0);
  waits_.release_all();
  // The join comes before `fetched` is read, since the other thread writes it.
  client.join();
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->code, 0) << "the new pod served the connection that waited";
  auto moved = record(f["id"]);
  EXPECT_EQ(moved["status"], "active");
  EXPECT_EQ(moved["podName"], new_pod);
  EXPECT_EQ(moved["reconnectAttempts"], 0);
  // One wait of two seconds: the first attempt found the new pod.
  EXPECT_EQ(waits_.delays(), std::vector<long>{2});
  EXPECT_EQ(curl(port).code, 0) << "later connections go to the new pod";
}

TEST_F(K8sPortForward, ConnectionThatCarriedBytesIsNotHandedOn) {
  ASSERT_NO_FATAL_FAILURE(wait_ready("echo"));
  const auto old_pod = ready_pods("echo").at(0);
  auto f = start_ok("k8s_start_deployment_port_forward", target_args("deploymentName", "echo", 7000));
  Client c(f["localPort"].get<std::uint16_t>());
  c.send("first ");
  // The bytes made the round trip, so this connection has already carried data when its pod is
  // deleted.
  EXPECT_EQ(c.exactly(6), "first ");
  ASSERT_NO_FATAL_FAILURE(delete_pod_now(old_pod));
  // No new connection is needed here: the end of the open stream starts the reconnection.
  ASSERT_TRUE(waits_.begun(1));
  ASSERT_NO_FATAL_FAILURE(wait_ready("echo"));
  waits_.release_all();
  // Its stream ended with the pod: what it sends next must not reach another pod.
  EXPECT_EQ(c.rest(), "");
  // Polled, because the released reconnection still has to find the pod after the old client was
  // closed.
  ASSERT_TRUE(eventually([&] { return record(f["id"])["status"] == "active"; }, 60s));
  EXPECT_EQ(record(f["id"])["podName"], ready_pods("echo").at(0));
  Client next(f["localPort"].get<std::uint16_t>());
  next.send("second");
  EXPECT_EQ(next.exactly(6), "second");
}

TEST_F(K8sPortForward, ReconnectionGivesUpAfterItsAttempts) {
  ForwardLog log;
  ASSERT_NO_FATAL_FAILURE(wait_ready("web"));
  // Without maxRetries three attempts are allowed, as the log lines below show; the second forward
  // allows none.
  auto three = start_ok("k8s_start_deployment_port_forward", target_args("deploymentName", "web", 8080));
  auto none = start_ok("k8s_start_deployment_port_forward", target_args("deploymentName", "web", 8080, 0));
  scale("web", 0);
  // Both conditions are needed: the pod leaves the ready list as soon as its deletion begins, but
  // it may still accept connections until it is gone.
  ASSERT_TRUE(eventually([&] { return ready_pods("web").empty() && get_pod(three["podName"]).is_null(); }));

  // maxRetries 0: disconnected at once, no wait, no line.
  Client(none["localPort"].get<std::uint16_t>()).rest();
  ASSERT_TRUE(eventually([&] { return record(none["id"])["status"] == "disconnected"; }, 60s));
  EXPECT_EQ(record(none["id"])["reconnectAttempts"], 0);
  EXPECT_TRUE(waits_.delays().empty());

  std::thread client([&] { Client(three["localPort"].get<std::uint16_t>()).rest(); });
  // Once a wait is released its attempt finds no pod, so the next begins with twice the delay: 2,
  // 4, then 8 seconds. After the third attempt the forward gives up and the client's connection is
  // closed, which lets the thread end.
  for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(waits_.begun(attempt));
    auto r = record(three["id"]);
    EXPECT_EQ(r["status"], "reconnecting");
    EXPECT_EQ(r["reconnectAttempts"], attempt);
    waits_.release_all();
  }
  client.join();
  auto given_up = record(three["id"]);
  EXPECT_EQ(given_up["status"], "disconnected");
  EXPECT_EQ(given_up["reconnectAttempts"], 3);
  EXPECT_EQ(waits_.delays(), (std::vector<long>{2, 4, 8}));
  EXPECT_EQ(log.with("reconnect attempt "),
            (std::vector<std::string>{"reconnect attempt 1/3: no ready pod found", "reconnect attempt 2/3: no ready pod found",
                                      "reconnect attempt 3/3: no ready pod found"}));
  // The deployment is shared by the suite, and other tests wait for exactly one ready pod of it.
  scale("web", 1);
}

// The API server itself goes away: each connection meanwhile waits through the
// doubling delays, and a server back on its address before they run out puts
// the forward on the pod again, which serves the connection that waited.
TEST_F(K8sPortForward, AServerThatGoesAwayIsWaitedForUntilItComesBack) {
  ForwardLog log;
  const auto dir = ::testing::TempDir() + "pf-standin-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  // A server of its own, because stopping the shared one would take it away from the other tests.
  kube_test::PrivateStandin server(dir, {"--docker", env_or_empty("TARNOWICK_TEST_DOCKER_SOCK")});
  ASSERT_TRUE(server.start());
  auto away = kube::Client::create(kube::load_client_settings(std::string("twk-stand"), server.kubeconfig()));
  run(kube::create(*away, kNamespaces, kube::Scope::cluster(), Json{{"metadata", {{"name", "away"}}}}));
  Json deployment = {{"metadata", {{"name", "web"}}},
                     {"spec",
                      {{"replicas", 1},
                       {"selector", {{"matchLabels", {{"app", "web"}}}}},
                       {"template",
                        {{"metadata", {{"labels", {{"app", "web"}}}}},
                         {"spec", {{"containers", Json::array({httpd_container()})}, {"terminationGracePeriodSeconds", 1}}}}}}}};
  run(kube::create(*away, kDeployments, kube::Scope::in("away"), deployment));
  // The same test as wait_ready, but asked through this server's client; a namespace and client of
  // its own rule out the fixture's helper.
  auto ready_there = [&] {
    kube::ListOptions o;
    o.label_selector = "app=web";
    std::size_t n = 0;
    for (const auto& p : run(kube::list_all(*away, kPods, kube::Scope::in("away"), o)).items) n += ready(p) ? 1 : 0;
    return n == 1;
  };
  ASSERT_TRUE(eventually(ready_there)) << "no ready pod on the private server";
  // Entered under its own cluster id, which the arguments below use in place of twk.
  run([](state::AppState app, std::shared_ptr<kube::Client> c) -> asio::awaitable<void> {
    (co_await app.clusters->lock())->clients["away"] = c;
  }(*app_, away));
  auto args = target_args("deploymentName", "web", 8080);
  args["clusterId"] = "away";
  args["namespace"] = "away";
  auto f = start_ok("k8s_start_deployment_port_forward", args);
  const auto port = f["localPort"].get<std::uint16_t>();
  EXPECT_EQ(curl(port).body, "tarnowick-test\n");
  // That connection's end asks whether its pod is still ready. Answered only once the server has
  // gone, it would start a reconnection of its own beside the one under test.
  const std::string pod_path = "/api/v1/namespaces/away/pods/" + f["podName"].get<std::string>();
  ASSERT_TRUE(eventually([&] {
    // Status 200 is required, so the check has been answered and not merely sent when the server
    // stops.
    for (const auto& r : kube_test::control_call(server.control(), "GET", "/requests"))
      if (r["target"] == pod_path && r["status"] == 200) return true;
    return false;
  })) << "the ended connection's pod check never reached the server";

  server.stop();
  std::optional<Fetched> fetched;
  std::thread client([&] { fetched = curl(port); });
  // The first wait is released while the server is down, so that attempt fails and a second wait
  // begins. During the second, the server is started and its pod awaited before the release, so
  // the second attempt succeeds: delays of 2 and 4.
  for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
    ASSERT_TRUE(waits_.begun(attempt));
    auto r = record(f["id"]);
    EXPECT_EQ(r["status"], "reconnecting");
    EXPECT_EQ(r["reconnectAttempts"], attempt);
    if (attempt == 2) {
      ASSERT_TRUE(server.start());
      ASSERT_TRUE(eventually(ready_there)) << "the pod is not ready again";
    }
    waits_.release_all();
  }
  client.join();
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->body, "tarnowick-test\n") << "the connection that waited is served";
  auto back = record(f["id"]);
  EXPECT_EQ(back["status"], "active");
  EXPECT_EQ(back["reconnectAttempts"], 0);
  EXPECT_EQ(waits_.delays(), (std::vector<long>{2, 4}));
  // A single failure line shows that one reconnection ran, not two side by side.
  EXPECT_EQ(log.with("port-forward to pod ").size(), 1u);

  // Its pods go before it does, so that no container outlives the test.
  ASSERT_TRUE(call("k8s_stop_port_forward", {{"id", f["id"]}}).ok);
  // The server has to be running for this: it removes the containers once the deployment asks for
  // no pods, and it is stopped only after the list is empty.
  run(kube::patch(*away, kDeployments, kube::Scope::in("away"), "web", Json{{"spec", {{"replicas", 0}}}}.dump()));
  EXPECT_TRUE(eventually([&] { return run(kube::list_all(*away, kPods, kube::Scope::in("away"), {})).items.empty(); }));
  server.stop();
  std::filesystem::remove_all(dir);
}

TEST_F(K8sPortForward, StoppingDuringAWaitEndsTheReconnection) {
  ASSERT_NO_FATAL_FAILURE(wait_ready("echo"));
  auto f = start_ok("k8s_start_service_port_forward", target_args("serviceName", "echo", 7000));
  const auto port = f["localPort"].get<std::uint16_t>();
  ASSERT_NO_FATAL_FAILURE(delete_pod_now(f["podName"]));
  // A value that differs from "", so that the comparison below shows the thread really read to the
  // end.
  std::string got = "unset";
  std::thread client([&] { got = Client(port).rest(); });
  ASSERT_TRUE(waits_.begun(1));
  // The wait is not released here, so it is the stop that must end the reconnection and close the
  // client.
  ASSERT_TRUE(call("k8s_stop_port_forward", {{"id", f["id"]}}).ok);
  client.join();  // the waiting connection closes once the forward shuts down
  EXPECT_EQ(got, "");
  // Another pod on the same local port: the start succeeds only once the old listener is gone.
  EXPECT_TRUE(eventually([&] { return call("k8s_start_port_forward", pod_args("solo", 8080, port)).ok; }, 60s))
      << "a new forward can take the port";
  // Still the single wait from before the stop: the ended reconnection began no other.
  EXPECT_EQ(waits_.delays().size(), 1u);
}

}  // namespace k8s_port_forward_cases
