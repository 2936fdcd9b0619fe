// Public tunnels end to end with the tunnel client's stand-in (a native
// program printing what the real client prints): the events of a tunnel's
// life, the registry and its file, the refusals of create_tunnels, the sweep
// against the private dockerd, the exit and the restore after a crash.
#include "../peers/engine_standin.hpp"
#include "../peers/engine_test_support.hpp"
#include "../unit/command_call.hpp"
#include "cloudflared_standin.hpp"

#include "commands/tunnel.hpp"
#include "dispatch/command_table.hpp"
#include "platform/process_tree.hpp"
#include "state/client_registry.hpp"
#include "state/tunnel_registry.hpp"
#include "state/tunnel_sweep.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace tunnel_commands_cases {

namespace fs = std::filesystem;
using dispatch::Json;
using engine_test::run;
using testing_support::RecordingPage;

// Runs a command line through popen and returns its standard output; standard error is not
// captured and the exit status is dropped, so a failed command shows only as empty or unexpected
// text. Trailing line ends are cut so that an id printed by docker can go straight into the next
// command.
std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Calls the condition about every 10 ms until it holds or the limit passes, so it runs many times
// and must not change what it tests. The last call after the loop counts a condition that became
// true during the final sleep, and still gives one try when the limit is zero.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Signal 0 delivers nothing and only asks whether the pid exists. It also succeeds for a child
// that has exited but is not yet reaped, so the executable must be found as well.
bool alive(std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 && platform::process_executable(pid); }

// gtest builds a new fixture object for each test, so registry, page and call ids start fresh.
// Tests act through app, directly or through the table, and then read three separate traces: the
// events on the page, the list of tunnels and the files in dir.
class Tunnels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid separates test processes running side by side, the test name separates tests within
    // one process.
    dir = fs::temp_directory_path() / ("tunnels-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A leftover folder from an earlier process with the same pid would bring an old tunnels.json
    // and calls file, and the tests count the entries of both.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARNOWICK_CLOUDFLARED_DIR", dir.c_str(), 1);
    ::unsetenv("TARNOWICK_CLOUDFLARED_MODE");
    run(state::set_tunnel_store(*app, dir / "tunnels.json"));
    // The table gets the same state that create() and listed() use, so a tunnel made by a direct
    // call can be closed by a command.
    table.set_state(app);
    commands::register_tunnel_commands(table);
  }
  void TearDown() override {
    run(state::stop_tunnels_on_exit(*app, std::chrono::seconds(2)));
    ::unsetenv("TARNOWICK_CLOUDFLARED_MODE");
    // A watcher that has just removed its entry may still be saving tunnels.json (its
    // temporary file comes and goes), so the folder is removed once nothing moves in it.
    std::error_code ec;
    // The comma expression removes the folder and then uses ec as the loop condition: a success
    // ends the loop at once, an error sleeps 20 ms and tries again, for about 2 seconds in all.
    // This overload reports through ec instead of throwing, and ec keeps the result of the last
    // attempt for the check below.
    for (int i = 0; i < 100 && (fs::remove_all(dir, ec), ec); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ec) << ec.message();
  }
  // A process receives its environment when it starts, so the mode has to be set before the tunnel
  // is created; processes already running keep theirs.
  void mode(const char* m) { ::setenv("TARNOWICK_CLOUDFLARED_MODE", m, 1); }

  // Calls create_tunnels directly, not through the table, because only this way can a test choose
  // the executable and a short startup limit. The result covers the request alone; what happens to
  // the tunnel afterwards is read from the channel's events.
  dispatch::Result<void> create(std::string container, std::vector<commands::TunnelPort> ports, std::uint32_t channel,
                                std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    commands::TunnelSettings settings{.executable = fs::path(TARNOWICK_CLOUDFLARED_STANDIN), .domain = {}, .startup_limit = limit};
    auto ch = std::make_shared<dispatch::Channel>(page, channel);
    return run(commands::create_tunnels(*app, std::move(container), std::move(ports), std::move(ch), std::move(settings)));
  }
  std::vector<Json> events(std::uint32_t channel) {
    std::vector<Json> out;
    // Deliveries of other channels and those without a "message" are passed over; the rest keep
    // the order in which they arrived.
    for (auto& d : page->deliveries())
      if (d.callback_id == channel && d.payload.contains("message")) out.push_back(d.payload["message"]);
    return out;
  }
  // The events until the channel's final one ("closed" or "error").
  std::vector<Json> until_final(std::uint32_t channel, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // A timeout is not reported here: the caller gets the events that came so far, and its own
    // check of the last type fails.
    eventually([&] {
      for (auto& e : events(channel))
        if (e["type"] == "closed" || e["type"] == "error") return true;
      return false;
    }, limit);
    return events(channel);
  }
  std::vector<commands::TunnelInfo> listed() { return run(commands::list_tunnels(*app)); }
  RecordingPage::Answer call(std::string name, Json args) {
    return testing_support::call_command(table, page, ++next_id, std::move(name), std::move(args), std::chrono::seconds(5));
  }
  // One JSON record per line. A file that does not exist yet gives an empty list, which lets the
  // tests poll this until the other process has written.
  std::vector<Json> calls() {
    std::vector<Json> out;
    std::ifstream in(dir / "calls");
    for (std::string line; std::getline(in, line);) out.push_back(util::parse_json(line));
    return out;
  }

  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  dispatch::CommandTable table;
  fs::path dir;
  std::uint64_t next_id = 0;
};

// Used with regex_match, so the whole text must fit: a carriage return left over from a CRLF line,
// or more text after the host, is a failure.
const std::regex kAddress(R"(https://[a-z-]+\.trycloudflare\.com)");

TEST_F(Tunnels, ALifeFromStartingToClosedWithTheFileInStep) {
  ASSERT_TRUE(create("c1", {{"", 8080, 80}}, 1));
  ASSERT_TRUE(eventually([&] { return events(1).size() >= 2; }));
  auto sent = events(1);
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(util::dump_json(sent[0]), R"({"type":"starting","host_ip":"","host_port":8080,"container_port":80})");
  ASSERT_EQ(sent[1]["type"], "active");
  const std::string url = sent[1]["url"];
  EXPECT_TRUE(std::regex_match(url, kAddress)) << url;
  auto list = listed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].url, url);
  auto saved = state::read_tunnels_file(dir / "tunnels.json");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 1u);
  // The pid is kept now because the file is expected to be gone after the close, when the process
  // has to be checked.
  const auto pid = (*saved)[0].pid;
  EXPECT_EQ((*saved)[0].cloudflared_path, TARNOWICK_CLOUDFLARED_STANDIN);
  EXPECT_TRUE(alive(pid));
  ASSERT_TRUE(eventually([&] { return !calls().empty(); }));
  // The origin is built from the host port 8080, not the container port 80, and an empty host text
  // becomes localhost.
  EXPECT_EQ(calls()[0]["args"], Json({"tunnel", "--url", "http://localhost:8080"}));

  // The same port again starts nothing; a close with another host text finds nothing.
  ASSERT_TRUE(create("c1", {{"", 8080, 80}}, 2));
  EXPECT_TRUE(events(2).empty());
  // Closing a tunnel that is not found still answers ok, so only the list shows that nothing was
  // closed.
  EXPECT_TRUE(call("close_tunnel", {{"containerId", "c1"}, {"hostIp", "0.0.0.0"}, {"hostPort", 8080}}).ok);
  EXPECT_EQ(listed().size(), 1u);

  EXPECT_TRUE(call("close_tunnel", {{"containerId", "c1"}, {"hostIp", ""}, {"hostPort", 8080}}).ok);
  auto all = until_final(1);
  EXPECT_EQ(all.back()["type"], "closed");
  // Three events are starting, active and closed: neither the repeated create nor the close that
  // missed added one to the first channel.
  EXPECT_EQ(all.size(), 3u);
  // When the last tunnel goes, the file is removed and not left behind with an empty list.
  EXPECT_TRUE(eventually([&] { return listed().empty() && !fs::exists(dir / "tunnels.json"); }));
  EXPECT_TRUE(eventually([&] { return !alive(pid); }));
}

TEST_F(Tunnels, HowEachKindOfOutputEndsATunnel) {
  struct Case {
    const char* mode;
    std::chrono::milliseconds limit;
    // When true, the test waits for "active" and then stops the tunnel itself; when false, the
    // tunnel has to end on its own.
    bool active;
    // Null in the rows that become active, since those end with "closed" after the test's own
    // stop.
    const char* final;
    std::string message;  // a regular expression over the final message
  } cases[] = {
      {"stdout", std::chrono::seconds(30), true, nullptr, ""},
      {"crlf", std::chrono::seconds(30), true, nullptr, ""},
      {"badutf8", std::chrono::seconds(30), true, nullptr, ""},   // standard output stops, standard error goes on
      {"longline", std::chrono::seconds(30), true, nullptr, ""},  // 10 MB on one line is cut, not kept
      // The failure line names the service's API host: it is no address.
      {"fail", std::chrono::seconds(30), false, "error",
       R"(cloudflared exited with (code )?exit code: 1:\n(.|\n)*failed to request quick Tunnel(.|\n)*)"},
      {"exit0", std::chrono::seconds(30), false, "closed", ""},
      {"silent", std::chrono::seconds(1), false, "error", R"(Tunnel startup timed out \(1s\) with no output)"},
      // 25 lines on both streams: the last 10 in the order they arrived.
      {"lines25", std::chrono::seconds(1), false, "error",
       R"(Tunnel startup timed out \(1s\). Last output:\n(.* waiting for the edge (1[3-9]|2[0-5])\n?){10})"},
  };
  // Raised before each use, so the first case runs on 11. The number is also the host port, which
  // gives each case its own event list and its own registry key.
  std::uint32_t channel = 10;
  for (const auto& c : cases) {
    mode(c.mode);
    ++channel;
    ASSERT_TRUE(create("k", {{"127.0.0.1", static_cast<std::uint16_t>(channel), 80}}, channel, c.limit)) << c.mode;
    if (c.active) {
      ASSERT_TRUE(eventually([&] { return events(channel).size() >= 2; })) << c.mode;
      // value() with a default turns an event without a url, such as an early error, into a failed
      // match with a readable message.
      auto url = events(channel)[1].value("url", "");
      EXPECT_TRUE(std::regex_match(url, kAddress)) << c.mode << ": " << url;
      run(state::stop_tunnel(*app, state::tunnel_key("k", "127.0.0.1", static_cast<std::uint16_t>(channel))));
    }
    auto all = until_final(channel);
    // Stops the test before back() is read from a list that is too short.
    ASSERT_GE(all.size(), 2u) << c.mode;
    if (c.final) {
      // Exactly two events means "starting" followed directly by the final one.
      EXPECT_EQ(all.size(), 2u) << c.mode << ": no \"active\" " << util::dump_json(all);
      EXPECT_EQ(all.back()["type"], c.final) << c.mode << util::dump_json(all.back());
      if (!c.message.empty()) {
        // A dot does not match a newline in this regex grammar, hence (.|\n)* in the patterns. For
        // lines25 the message must hold exactly ten lines numbered 13 to 25; a strict tail by
        // number would be 16 to 25, and the wider range allows for the two streams being read in a
        // different order.
        EXPECT_TRUE(std::regex_match(all.back().value("message", ""), std::regex(c.message)))
            << c.mode << ": " << all.back().value("message", "");
      }
    } else {
      EXPECT_EQ(all.back()["type"], "closed") << c.mode;
    }
  }
  // Every case has to leave the registry, those that ended in an error included.
  EXPECT_TRUE(eventually([&] { return listed().empty(); }));
}

TEST_F(Tunnels, RefusalsStartNothingButEarlierPortsGoOn) {
  // The refusal is expected before there is any event to send, so no channel is given.
  auto missing = run(commands::create_tunnels(*app, "c", {{"", 1, 1}}, nullptr,
                                              commands::TunnelSettings{.executable = dir / "none", .domain = {}}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(util::dump_json(dispatch::serialize_app_error(missing.error())),
            R"({"type":"Other","message":"cloudflared is not installed"})");

  // A port out of range, one given as text and one left out. The first must be refused and not
  // wrapped: 70000 cut to 16 bits would be 4464, a valid port.
  for (const Json& ports : {Json::parse(R"([{"hostIp":"","hostPort":70000,"containerPort":80}])"),
                            Json::parse(R"([{"hostIp":"","hostPort":"8080","containerPort":80}])"),
                            Json::parse(R"([{"hostIp":"","containerPort":80}])")}) {
    auto answer = call("create_tunnels", {{"containerId", "c"}, {"ports", ports}, {"channel", "__CHANNEL__:9"}});
    EXPECT_FALSE(answer.ok) << ports.dump();
  }
  EXPECT_TRUE(listed().empty());

  // The order matters: the wildcard address is accepted, the second port is refused, and the third
  // is not started because the call ends at the refusal. One entry, port 81, remains.
  auto refused = create("c", {{"0.0.0.0", 81, 80}, {"192.168.1.5", 82, 80}, {"::", 83, 80}}, 3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(dispatch::serialize_app_error(refused.error())["message"],
            "Port 192.168.1.5:82 is bound to non-loopback IP, cannot tunnel");
  ASSERT_TRUE(eventually([&] { return events(3).size() >= 2; }));
  EXPECT_EQ(events(3)[1]["type"], "active") << "the earlier port goes on";
  auto list = listed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].host_port, 81);
}

TEST_F(Tunnels, AdoptedAfterACrashAndEndedAtExit) {
  ASSERT_TRUE(create("c", {{"", 9001, 80}, {"", 9002, 80}}, 1));
  // Both entries must be in the file before it is read, otherwise the second state would restore
  // only part of them.
  ASSERT_TRUE(eventually([&] {
    auto s = state::read_tunnels_file(dir / "tunnels.json");
    return s && s->size() == 2;
  }));
  // The checks below rely on the saved order: the first entry is port 9001, the second 9002.
  auto saved = *state::read_tunnels_file(dir / "tunnels.json");

  // A second run of the application finds both processes still running its executable.
  auto next = state::make_app_state();
  run(state::set_tunnel_store(next, dir / "tunnels.json"));
  ASSERT_TRUE(run(state::restore_persisted_tunnels(next, {fs::path(saved[0].cloudflared_path)})));
  auto listed_next = run(commands::list_tunnels(next));
  ASSERT_EQ(listed_next.size(), 2u);
  // This state did not start the process, so it can end it only through what it restored from the
  // file.
  run(state::stop_tunnel(next, state::tunnel_key("c", "", 9001)));
  EXPECT_TRUE(eventually([&] { return !alive(saved[0].pid); }));
  EXPECT_TRUE(alive(saved[1].pid));

  // The first run's exit ends its own watched processes, whatever the adopted copy says.
  run(state::stop_tunnels_on_exit(*app, std::chrono::seconds(2)));
  EXPECT_TRUE(eventually([&] { return !alive(saved[1].pid); }));
}

// Against the private dockerd: the origin is an httpd container's published port; the sweep
// closes tunnels of stopped and removed containers and keeps a paused one's.
class TunnelSweep : public Tunnels {
 protected:
  // GTEST_SKIP returns at once, before the base class is set up, but gtest still calls TearDown.
  // The docker string stays empty in that case, and TearDown uses that to leave the base class
  // alone.
  void SetUp() override {
    auto sock = engine_test::env("TARNOWICK_TEST_DOCKER_SOCK");
    if (!sock) GTEST_SKIP() << "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers (scripts/peers/start)";
    docker = "docker -H unix://" + *sock + " ";
    Tunnels::SetUp();
    run(state::set_current_client(*app, state::LocalClient{"LOCALHOST", *sock}));
  }
  void TearDown() override {
    // Forced removal also works on running and paused containers; for one the test has already
    // removed, the error text is discarded.
    for (auto& id : containers) shell(docker + "rm -f " + id + " >/dev/null 2>&1");
    if (!docker.empty()) Tunnels::TearDown();
  }
  std::string httpd(const std::string& publish) {
    auto id = shell(docker + "run -d " + publish + " " + engine_test::test_image() + " httpd -f -p 80 -h /var/www");
    containers.push_back(id);
    return id;
  }
  std::uint16_t port_of(const std::string& id, const std::string& ip) {
    auto out = shell(docker + "port " + id + " 80/tcp | grep '^" + ip + ":' | head -1 | sed 's/.*://'");
    return static_cast<std::uint16_t>(std::stoi(out));
  }
  std::string docker;
  std::vector<std::string> containers;
};

TEST_F(TunnelSweep, ClosesStoppedAndRemovedContainersButNotPausedOnes) {
  auto stopped = httpd("-p 127.0.0.1::80");
  auto removed = httpd("-p 127.0.0.1::80");
  auto paused = httpd("-p 0.0.0.0::80");
  std::uint32_t channel = 1;
  // Channels 1, 2 and 3 stand for the stopped, the removed and the paused container, and the
  // checks after the sweep rely on that order.
  for (const auto& [id, ip] : {std::pair{stopped, "127.0.0.1"}, std::pair{removed, "127.0.0.1"}, std::pair{paused, "0.0.0.0"}}) {
    ASSERT_TRUE(create(id, {{ip, port_of(id, ip), 80}}, channel));
    ASSERT_TRUE(eventually([&] { return events(channel).size() >= 2; }));
    ++channel;
  }
  ASSERT_TRUE(eventually([&] { return calls().size() == 3; }));
  for (const auto& c : calls()) EXPECT_EQ(c["origin"], 200) << "the tunnel reaches the container: " << c.dump();

  shell(docker + "stop -t 0 " + stopped);
  shell(docker + "rm -f " + removed);
  shell(docker + "pause " + paused);
  // A single pass run by hand, so the test does not depend on the timing of a periodic sweep.
  // Docker still reports a paused container as running.
  run(state::tunnel_sweep_once(*app));
  EXPECT_EQ(until_final(1).back()["type"], "closed");
  EXPECT_EQ(until_final(2).back()["type"], "closed");
  ASSERT_TRUE(eventually([&] { return listed().size() == 1; }));
  EXPECT_EQ(listed()[0].container_id, paused);
  shell(docker + "unpause " + paused);
}

// A stop event of a container that runs again (an old event, replayed from a start time in the
// past) keeps its tunnel; once the container has really stopped, the event closes it.
TEST_F(TunnelSweep, AStopEventClosesOnlyWhenTheContainerIsNotRunning) {
  auto id = httpd("-p 127.0.0.1::80");
  ASSERT_TRUE(create(id, {{"127.0.0.1", port_of(id, "127.0.0.1"), 80}}, 1));
  ASSERT_TRUE(eventually([&] { return events(1).size() >= 2; }));
  run(state::close_tunnels_after_stop_event(*app, id));
  // No waiting is needed: run has returned, so the decision about this event has already been
  // made.
  EXPECT_EQ(listed().size(), 1u);
  EXPECT_EQ(events(1).back()["type"], "active");

  shell(docker + "stop -t 0 " + id);
  run(state::close_tunnels_after_stop_event(*app, id));
  EXPECT_EQ(until_final(1).back()["type"], "closed");
  ASSERT_TRUE(eventually([&] { return listed().empty(); }));
  // An unknown container has no tunnel to close; the call only has to return without throwing.
  run(state::close_tunnels_after_stop_event(*app, "no-such-container"));
}

// An engine that fails the inspection once with a server error, then knows no such container:
// only the engine's own "not found" closes the tunnel; a passing fault leaves it to the next pass.
TEST_F(Tunnels, OnlyTheEnginesNotFoundClosesATunnel) {
  // Atomic because the engine's handler may run on another thread than the test that reads the
  // count.
  std::atomic<int> inspections{0};
  standin::Engine engine([&](const std::string& head) -> standin::Script {
    // Answered apart so that a ping does not count as an inspection and use up the single 500
    // reply.
    if (head.find("/_ping") != std::string::npos) return {{{}, standin::reply(200, "OK", "text/plain", "OK")}};
    if (++inspections == 1)
      return {{{}, standin::reply(500, "Internal Server Error", "application/json", R"({"message":"engine busy"})")}};
    return {{{}, standin::reply(404, "Not Found", "application/json", R"({"message":"No such container: gone"})")}};
  });
  // The entry is put in by hand and has no process or output behind it, so only the sweep can take
  // it out.
  state::TunnelEntry e;
  e.container_id = "gone";
  e.host_port = 80;
  e.container_port = 80;
  e.url = "https://x.trycloudflare.com";
  e.docker_client = state::LocalClient{"LOCALHOST", engine.path()};
  // State and entry are passed as parameters, which a coroutine keeps in its own frame; it then
  // does not depend on the lambda object for them. The copied state reaches the same registry
  // through its tunnels pointer.
  run([](state::AppState app, state::TunnelEntry e) -> boost::asio::awaitable<void> {
    auto maps = co_await app.tunnels->lock();
    // The key joins container, host text and port; the empty host leaves two colons side by side.
    maps->by_key.emplace("gone::80", std::move(e));
  }(*app, std::move(e)));
  run(state::tunnel_sweep_once(*app));
  // One pass asks once and does not retry after the server error.
  EXPECT_EQ(inspections.load(), 1);
  EXPECT_EQ(listed().size(), 1u) << "a server error is not a missing container";
  run(state::tunnel_sweep_once(*app));
  EXPECT_TRUE(listed().empty());
}

}  // namespace tunnel_commands_cases
