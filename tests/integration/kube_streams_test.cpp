// The cluster client's streams against the stand-in API server, whose pods run
// as containers of the private dockerd: exec and attach over the channel
// WebSocket, pod logs by lines, port-forward, and gzipped replies.
#include "../peers/engine_test_support.hpp"

#include "kube/builtin_kinds.hpp"
#include "kube/error.hpp"
#include "kube/pod_exec.hpp"
#include "kube/pod_logs.hpp"
#include "kube/port_forward.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "platform/process.hpp"
#include "util/http.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>

namespace kube_streams_cases {

namespace asio = boost::asio;
using engine_test::run;
using kube::Kind;
using kube::KubeError;
using kube::Scope;
using util::Json;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// The last field says whether the kind lives inside a namespace: it is false here, and requests
// for it use Scope::cluster(), while config maps below have true and go with Scope::in(ns_).
const Kind kNamespaces{"", "v1", "namespaces", false};
using kube::kPods;
const Kind kConfigMaps{"", "v1", "configmaps", true};

// An unset variable and an empty one read the same, so callers need only test for empty().
std::string env_or_empty(const char* name) { return engine_test::env(name).value_or(""); }

std::shared_ptr<kube::Client> admin_client() {
  return kube::Client::create(kube::load_client_settings(std::string("twk-stand"), env_or_empty("TARNOWICK_TEST_KUBECONFIG")));
}

// The command goes through sh -c, so pipes and redirections work in it. A command that starts with
// exec replaces that shell, which makes the named program the container's own process, the one
// that attach talks to.
Json container(std::string name, std::string command, bool stdin_open = false) {
  Json c = {{"name", std::move(name)},
            {"image", env_or_empty("TARNOWICK_TEST_IMAGE")},
            {"command", Json::array({"sh", "-c", std::move(command)})}};
  if (stdin_open) c["stdin"] = true;
  return c;
}

// Turns an expected failure into a value to check. A success marks the test as failed but does not
// stop it: the error returned then only lets the caller go on. Exceptions other than KubeError
// pass through.
template <class T>
KubeError error_of(asio::awaitable<T> task) {
  try {
    run(std::move(task));
  } catch (const KubeError& e) {
    return e;
  }
  ADD_FAILURE() << "the request succeeded";
  return KubeError::request("no error");
}

// Everything a session printed, and how it ended.
struct Session {
  std::string out, err;
  // Stays empty if the session ended without a status, so tests assert it before they look inside.
  std::optional<kube::ExecEnd> end;
};

// Reads until next() gives nothing, and only then asks for the end. The session is held by
// reference and must outlive the coroutine. A process that waits for input must have had its stdin
// closed first, or this never finishes.
asio::awaitable<Session> drain(kube::PodSession& s) {
  Session got;
  while (auto piece = co_await s.next()) (piece->stream == kube::ExecOutput::Stream::out ? got.out : got.err) += piece->bytes;
  got.end = s.end();
  co_return got;
}

// Output until it holds `wanted` (or the session ends).
asio::awaitable<std::string> read_until(kube::PodSession& s, std::string wanted) {
  // The whole text so far is searched each time, because the wanted text may be split over two
  // pieces. The result can hold more than was wanted, and less if the session ended first, so
  // callers check it.
  std::string seen;
  while (seen.find(wanted) == std::string::npos) {
    auto piece = co_await s.next();
    if (!piece) break;
    seen += piece->bytes;
  }
  co_return seen;
}

// Meant for logs that are not followed: on a followed one the loop would wait for further lines
// until the stream is closed.
asio::awaitable<std::vector<std::string>> all_lines(kube::LogStream& logs) {
  std::vector<std::string> lines;
  while (auto line = co_await logs.next_line()) lines.push_back(std::move(*line));
  co_return lines;
}

// One namespace per test program, and the pods a test asks for, made once
// each: each test may run in a process of its own, so a test starts only
// what it uses.
class KubeStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves client_ null when the peers are not there. SetUp and TearDownTestSuite both go by
    // that.
    if (env_or_empty("TARNOWICK_TEST_KUBECONFIG").empty() || env_or_empty("TARNOWICK_TEST_DOCKER_HOST").empty()) return;
    client_ = admin_client();
    // The process id keeps test programs that run side by side on one server out of each other's
    // namespace.
    ns_ = "ks-" + std::to_string(::getpid());
    run(kube::create(*client_, kNamespaces, Scope::cluster(), Json{{"metadata", {{"name", ns_}}}}));
  }
  // "web": a line longer than the log reader keeps at once, then httpd on 8080; "echo": cat on its
  // own stdin; "pair": two quiet containers.
  static void need(std::initializer_list<const char*> names) {
    auto scope = Scope::in(ns_);
    // Prints two short lines, then 1,200,000 zero bytes turned into the letter a and ended by
    // echo. The doubled backslash leaves \0 for tr to read.
    std::string web = "echo one; echo two; head -c 1200000 /dev/zero | tr '\\0' a; echo; exec httpd -f -p 8080 -h /var/www";
    std::vector<std::string> made;
    for (const char* name : names) {
      std::string n = name;
      // started_ is filled only once a pod runs, so it guards against pods of earlier calls, not
      // against a name given twice in one list.
      if (started_.count(n)) continue;
      // Any name other than "web" and "echo" gets the two sleeping containers.
      Json containers = n == "web"    ? Json::array({container("web", web)})
                        : n == "echo" ? Json::array({container("echo", "exec cat", true)})
                                      : Json::array({container("a", "exec sleep 3600"), container("b", "exec sleep 3600")});
      Json pod = {{"metadata", {{"name", n}}}, {"spec", {{"containers", containers}}}};
      run(kube::create(*client_, kPods, scope, pod));
      made.push_back(n);
    }
    // One deadline for the whole call: the waits for all new pods and for the web log share these
    // 90 seconds.
    auto deadline = std::chrono::steady_clock::now() + 90s;
    for (const auto& n : made) {
      while (run(kube::get(*client_, kPods, scope, n))["status"].value("phase", "") != "Running") {
        // A fatal assertion only returns from this function, which is why tests wrap need() in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pod " << n << " did not start";
        std::this_thread::sleep_for(100ms);
      }
      started_.insert(n);
    }
    if (std::find(made.begin(), made.end(), "web") == made.end()) return;
    // httpd listens once the log's long line is out.
    while (true) {
      kube::LogOptions o;
      auto logs = run(kube::pod_logs(*client_, ns_, "web", o));
      // Each turn opens the log anew and reads what is there. Four is "one", "two" and the long
      // line in two pieces, since it is longer than the reader's bound.
      if (run(all_lines(*logs)).size() >= 4) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the web pod wrote no log";
      std::this_thread::sleep_for(100ms);
    }
  }
  static void TearDownTestSuite() {
    if (!client_) return;
    // Cleaning up is best effort: a server that is already gone must not turn passed tests into a
    // failure.
    try {
      run(kube::remove(*client_, kNamespaces, Scope::cluster(), ns_));
    } catch (...) {
    }
    // Lets the client go here, not during the destruction of statics at program exit.
    client_.reset();
  }
  void SetUp() override {
    if (!client_)
      GTEST_SKIP() << "TARNOWICK_TEST_KUBECONFIG or TARNOWICK_TEST_DOCKER_HOST is not set: start the peers "
                      "(scripts/peers/start) and source DIR/env";
  }
  static inline std::shared_ptr<kube::Client> client_;
  static inline std::string ns_;
  static inline std::set<std::string> started_;
};

TEST_F(KubeStreams, ExecCarriesOutputInputAndHowTheProcessEnded) {
  ASSERT_NO_FATAL_FAILURE(need({"web"}));
  struct Case {
    const char* what;
    std::vector<std::string> command;
    std::string input;  // written, then standard input closed
    std::string out, err;
    bool success;
    std::optional<int> exit_code;
  };
  const Case cases[] = {
      {"both streams and an exit code", {"sh", "-c", "echo out; echo err >&2; exit 3"}, "", "out\n", "err\n", false, 3},
      {"a success", {"true"}, "", "", "", true, 0},
      {"input to its end", {"cat"}, "through stdin\nand more\n", "through stdin\nand more\n", "", true, 0},
  };
  for (const auto& c : cases) {
    kube::ExecOptions o;
    // Stdin is requested only by the case that sends something, so the others have none to close.
    o.stdin_ = !c.input.empty();
    auto session = run(kube::exec(*client_, ns_, "web", c.command, o));
    EXPECT_EQ(session->protocol(), "v5.channel.k8s.io") << c.what;
    if (!c.input.empty()) {
      run(session->write(c.input));
      // Without this cat would never see the end of its input, and the drain below would wait for
      // good.
      EXPECT_TRUE(run(session->close_stdin())) << c.what;
    }
    auto got = run(drain(*session));
    EXPECT_EQ(got.out, c.out) << c.what;
    EXPECT_EQ(got.err, c.err) << c.what;
    ASSERT_TRUE(got.end) << c.what;
    EXPECT_EQ(got.end->success, c.success) << c.what;
    EXPECT_EQ(got.end->exit_code, c.exit_code) << c.what;
  }
}

TEST_F(KubeStreams, ExecOverTheOlderProtocol) {
  ASSERT_NO_FATAL_FAILURE(need({"web"}));
  // A server that speaks v4 only: the same output and status, but no way to end input early.
  kube::Request r{.method = kube::Method::get, .path = "/api/v1/namespaces/" + ns_ + "/pods/web/exec"};
  // The query is written by hand because this test picks the subprotocol itself. The key "command"
  // repeats, once for each word: sh, -c, and the script as a single word.
  r.query = {{"command", "sh"}, {"command", "-c"}, {"command", "echo v4; exit 2"}, {"stdout", "true"}, {"stderr", "true"}};
  std::vector<std::string> v4{"v4.channel.k8s.io"};
  kube::PodSession session(run(client_->websocket(r, v4)));
  EXPECT_EQ(session.protocol(), "v4.channel.k8s.io");
  // False means the protocol has no message for it. The command reads no input, so it ends by
  // itself.
  EXPECT_FALSE(run(session.close_stdin()));
  auto got = run(drain(session));
  EXPECT_EQ(got.out, "v4\n");
  ASSERT_TRUE(got.end);
  EXPECT_EQ(got.end->exit_code, 2);
}

TEST_F(KubeStreams, TerminalSessionTakesItsSize) {
  ASSERT_NO_FATAL_FAILURE(need({"web"}));
  kube::ExecOptions o;
  o.stdin_ = true;
  o.tty = true;
  // A terminal has a single output, which carries both of the process's streams, so no separate
  // stderr is asked for.
  o.stderr_ = false;
  std::vector<std::string> command{"sh"};
  auto session = run(kube::exec(*client_, ns_, "web", command, o));
  // Columns come first here, but stty prints rows first, so 123 by 45 is looked for as "45 123".
  // The terminal also echoes the typed line, which does not hold that text and so cannot match by
  // mistake.
  run(session->resize(123, 45));
  // The size goes before the line that asks for it, so the shell sees it.
  run(session->write("stty size; exit 7\n"));
  auto seen = run(read_until(*session, "45 123"));
  EXPECT_NE(seen.find("45 123"), std::string::npos) << seen;
  auto rest = run(drain(*session));
  ASSERT_TRUE(rest.end);
  EXPECT_EQ(rest.end->exit_code, 7);
}

TEST_F(KubeStreams, AttachReachesTheContainersOwnProcess) {
  ASSERT_NO_FATAL_FAILURE(need({"echo"}));
  kube::ExecOptions o;
  o.stdin_ = true;
  auto session = run(kube::attach(*client_, ns_, "echo", o));
  run(session->write("hello from attach\n"));
  // Without a terminal nothing is echoed, so the text comes back once, from cat, and can be
  // compared exactly.
  EXPECT_EQ(run(read_until(*session, "hello from attach\n")), "hello from attach\n");
  session->close();
  // A closed session ends at once, whatever the process does.
  EXPECT_FALSE(run(session->next()).has_value());
}

TEST_F(KubeStreams, RefusedUpgradesSayWhy) {
  ASSERT_NO_FATAL_FAILURE(need({"web", "pair"}));
  auto control = env_or_empty("TARNOWICK_TEST_KUBE_CONTROL");
  std::vector<std::string> command{"true"};
  kube::ExecOptions plain;

  auto missing = error_of(kube::exec(*client_, ns_, "no-such-pod", command, plain));
  EXPECT_EQ(missing.kind(), kube::ErrorKind::upgrade);
  EXPECT_EQ(missing.status(), 404);
  EXPECT_STREQ(missing.what(), "failed to switch protocol: 404 Not Found");

  // Two containers and none chosen: the server cannot pick.
  auto unchosen = error_of(kube::attach(*client_, ns_, "pair", plain));
  EXPECT_EQ(unchosen.status(), 400);

  auto fault = util::dump_json(Json{{"path", "/api/v1/namespaces/" + ns_ + "/pods/web/exec"}, {"status", 403}, {"count", 1}});
  // With -f curl exits with an error on an HTTP failure, so the assertion below also notices a
  // fault that was not accepted.
  platform::ProcessSpec post{.program = "curl", .args = {"-sf", "-X", "POST", "--data-binary", fault, control + "/faults"}};
  ASSERT_TRUE(run(platform::run_process(std::move(post), std::chrono::seconds(30))).succeeded());
  auto forbidden = error_of(kube::exec(*client_, ns_, "web", command, plain));
  EXPECT_STREQ(forbidden.what(), "failed to switch protocol: 403 Forbidden");

  // Names that would reach another path go nowhere.
  for (std::string bad : {"", "..", "."}) {
    auto refused = error_of(kube::exec(*client_, ns_, bad, command, plain));
    EXPECT_EQ(refused.kind(), kube::ErrorKind::request) << bad;
  }
  // An empty command is refused in the same way as a bad name, as a request error and not a failed
  // upgrade.
  auto no_command = error_of(kube::exec(*client_, ns_, "web", {}, plain));
  EXPECT_EQ(no_command.kind(), kube::ErrorKind::request);
}

TEST_F(KubeStreams, LogsComeByLinesInBoundedPieces) {
  ASSERT_NO_FATAL_FAILURE(need({"web", "pair"}));
  kube::LogOptions whole;
  auto logs = run(kube::pod_logs(*client_, ns_, "web", whole));
  auto lines = run(all_lines(*logs));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  // The 1,200,000-byte line, cut where the reader's bound is.
  EXPECT_TRUE(lines[2] == std::string(kube::LogStream::kMaxLine, 'a')) << lines[2].size();
  // The rest fits one piece only while kMaxLine is at least 600,000 and below 1,200,000; another
  // bound changes the count of four here and in need(). EXPECT_TRUE with the size keeps a failure
  // from printing the whole line.
  EXPECT_TRUE(lines[3] == std::string(1200000 - kube::LogStream::kMaxLine, 'a')) << lines[3].size();

  kube::LogOptions unchosen;
  auto refused = error_of(kube::pod_logs(*client_, ns_, "pair", unchosen));
  EXPECT_EQ(refused.status(), 400);
  EXPECT_NE(std::string(refused.what()).find("a container name must be specified for pod pair, choose one of: [a b]"),
            std::string::npos)
      << refused.what();

  kube::LogOptions named;
  named.container = "b";
  auto quiet = run(kube::pod_logs(*client_, ns_, "pair", named));
  // The container only sleeps, so its log is empty and, not being followed, ends at once.
  EXPECT_TRUE(run(all_lines(*quiet)).empty());
}

TEST_F(KubeStreams, AFollowedLogWaitsForMoreUntilClosed) {
  ASSERT_NO_FATAL_FAILURE(need({"web"}));
  kube::LogOptions follow;
  follow.follow = true;
  auto logs = run(kube::pod_logs(*client_, ns_, "web", follow));
  EXPECT_EQ(run(logs->next_line()), std::optional<std::string>("one"));
  EXPECT_EQ(run(logs->next_line()), std::optional<std::string>("two"));
  // The long line arrives as two pieces. Both must be read first, or the wait below would return
  // at once with the second.
  for (int piece = 0; piece < 2; ++piece) {
    auto line = run(logs->next_line());
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->find_first_not_of('a'), std::string::npos);
  }
  // httpd prints nothing more: the read waits until the stream is closed from elsewhere.
  auto* stream = logs.get();
  // The coroutine uses the capture through the lambda object, so the lambda needs a name and must
  // live until run() returns.
  auto waited = [stream]() -> asio::awaitable<std::pair<std::optional<std::string>, std::chrono::milliseconds>> {
    auto started = std::chrono::steady_clock::now();
    asio::steady_timer later(runtime::io(), 300ms);
    // Fires while next_line() is waiting, so it shows that close() wakes a pending read.
    later.async_wait([stream](boost::system::error_code) { stream->close(); });
    auto line = co_await stream->next_line();
    co_return std::pair{line, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)};
  };
  auto [line, took] = run(waited());
  EXPECT_FALSE(line.has_value());
  // Less than the timer's 300ms to leave some slack, yet long enough to show that the read waited
  // and did not end by itself.
  EXPECT_GE(took, 250ms);
}

// A local connection forwarded to the pod, as a client of the forward sees it.
struct Forwarded {
  std::string reply;
  std::optional<std::string> error;
};

// `half_close`: the client says it is done sending once its request is out.
asio::awaitable<Forwarded> fetch_through_forward(std::shared_ptr<kube::Client> client, std::string ns, std::uint16_t port,
                                                 std::string request, bool half_close = false) {
  auto ex = co_await asio::this_coro::executor;
  // Port 0 lets the system choose a free port, which local_endpoint() then tells.
  asio::ip::tcp::acceptor listener(ex, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  asio::ip::tcp::socket user(ex);
  // Connecting before accepting does not block: the listener is already open, and the system
  // completes the connection from its backlog.
  co_await user.async_connect(listener.local_endpoint(), asio::use_awaitable);
  auto accepted = co_await listener.async_accept(asio::use_awaitable);
  Forwarded got;
  auto user_side = [&]() -> asio::awaitable<void> {
    co_await asio::async_write(user, asio::buffer(request), asio::use_awaitable);
    // Ends only the sending direction; the reply can still be read.
    if (half_close) user.shutdown(asio::ip::tcp::socket::shutdown_send);
    char piece[4096];
    boost::system::error_code ec;
    while (!ec) {
      auto n = co_await user.async_read_some(asio::buffer(piece), asio::redirect_error(asio::use_awaitable, ec));
      // On an error or the end of the stream n is 0, so this appends nothing and the loop stops.
      // How the connection ended is not recorded.
      got.reply.append(piece, n);
    }
  };
  std::vector<std::uint16_t> ports{port};
  auto forward = co_await kube::port_forward(*client, ns, "web", std::move(ports));
  EXPECT_TRUE(co_await forward->wait_port_open(0));
  auto copy_then_close = [&]() -> asio::awaitable<kube::PortCopy> {
    auto copied = co_await kube::copy_port(*forward, 0, accepted);
    // The user side reads until its connection ends, so without this close the joint wait below
    // might never finish.
    accepted.close();
    co_return copied;
  };
  // Both sides must run together: the copy needs the request that user_side writes, and user_side
  // needs the reply. The lambdas refer to locals of this coroutine, which stay alive as it waits
  // for both.
  auto copied = co_await (copy_then_close() && user_side());
  got.error = std::move(copied.failure);
  co_return got;
}

TEST_F(KubeStreams, PortForwardCarriesAConnectionToThePodsPort) {
  ASSERT_NO_FATAL_FAILURE(need({"web"}));
  for (bool half_close : {false, true}) {
    auto served = run(fetch_through_forward(client_, ns_, 8080, "GET /index.html HTTP/1.0\r\n\r\n", half_close));
    EXPECT_EQ(served.reply.rfind("HTTP/1.1 200 OK", 0), 0u) << served.reply.substr(0, 200);
    EXPECT_NE(served.reply.find("\r\n\r\n"), std::string::npos) << "half-close " << half_close;
    // The message is built only when the check fails, so the error is dereferenced only when there
    // is one.
    EXPECT_FALSE(served.error.has_value()) << *served.error;
  }

  // Nothing listens there: the local side is closed and the server's text comes back.
  auto refused = run(fetch_through_forward(client_, ns_, 9999, "hello"));
  EXPECT_TRUE(refused.reply.empty());
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_NE(refused.error->find("connect: connection refused"), std::string::npos) << *refused.error;
}

TEST_F(KubeStreams, OneForwardCarriesSeveralPorts) {
  ASSERT_NO_FATAL_FAILURE(need({"web"}));
  // Ports are addressed by their place in this list: 9999 is index 0 and 8080 is index 1.
  auto forward = run(kube::port_forward(*client_, ns_, "web", {9999, 8080}));
  run(forward->write(1, "GET /index.html HTTP/1.0\r\n\r\n"));
  std::string data, error;
  auto read_all = [&]() -> asio::awaitable<void> {
    // Messages of both ports come mixed through the one next(), told apart by index and error
    // flag. The refused port must not keep the other from being served.
    while (auto m = co_await forward->next()) {
      EXPECT_LT(m->port_index, 2u);
      if (m->error) error += m->bytes;
      else if (m->port_index == 1) data += m->bytes;
    }
  };
  run(read_all());
  EXPECT_EQ(data.rfind("HTTP/1.1 200 OK", 0), 0u) << data.substr(0, 200);
  EXPECT_NE(error.find("9999"), std::string::npos) << error;

  auto none = error_of(kube::port_forward(*client_, ns_, "web", {}));
  EXPECT_EQ(none.kind(), kube::ErrorKind::request);
}

TEST_F(KubeStreams, GzippedRepliesAreReadBack) {
  // Well past the size from which the server compresses what it is asked to.
  auto scope = Scope::in(ns_);
  // With 64 config maps this makes 64 * 4096 = 262,144 bytes of filler in the list.
  std::string filler(4096, 'x');
  for (int i = 0; i < 64; ++i)
    run(kube::create(*client_, kConfigMaps, scope,
                     Json{{"metadata", {{"name", "big-" + std::to_string(i)}}}, {"data", {{"filler", filler}}}}));
  auto control = env_or_empty("TARNOWICK_TEST_KUBE_CONTROL");
  for (bool compression : {true, false}) {
    auto settings = kube::load_client_settings(std::string("twk-stand"), env_or_empty("TARNOWICK_TEST_KUBECONFIG"));
    settings.disable_compression = !compression;
    auto client = kube::Client::create(settings);
    // The path is also what the server's request log is searched for below, so the request carries
    // no query.
    kube::Request r{.method = kube::Method::get, .path = kube::collection_path(kConfigMaps, scope)};
    auto reply = run(client->request(r));
    auto list = util::parse_json(reply.body);
    EXPECT_EQ(list["items"].size(), 65u) << compression << ": the 64 and the namespace's own kube-root-ca.crt";
    // The header must be gone even when the reply came gzipped, since the body handed over is
    // already unpacked.
    EXPECT_FALSE(reply.header("Content-Encoding").has_value()) << compression;
    util::HttpRequest log{.method = "GET", .url = control + "/requests"};
    auto requests = util::parse_json(util::http_send(log).body);
    // The last request for this namespace's list is this one.
    bool gzipped = false;
    // Each match overwrites the one before, so the latest request decides. In the second round the
    // log may still hold the gzipped request of the first.
    for (const auto& entry : requests)
      if (entry.value("target", "") == r.path) gzipped = entry.value("gzipped", false);
    EXPECT_EQ(gzipped, compression);
  }
}

}  // namespace kube_streams_cases
