// The events monitor and the stored history against real dockerds: events
// of a real container reach the page and the history once each, the page's
// filter does not narrow what is stored, and an engine that freezes or
// restarts under a running monitor is reported and followed again.
#include "../unit/events_fixture.hpp"
#include "events_private_dockerd.hpp"

#include "services/event_files.hpp"
#include "state/client_registry.hpp"

namespace events_monitor_engine_cases {

using namespace events_test;
using namespace std::chrono_literals;
using engine_test::Container;

// Holds what a test needs to compare three views of one event: messages on the page, lines in the
// history file and ids given to the stopped hook. Call use_engine before starting a monitor or
// asking for history_file, since both depend on the client it sets.
class EventsOnEngine : public EventCommands {
 protected:
  void SetUp() override {
    EventCommands::SetUp();
    // The hook captures this, so it must not outlive the fixture; TearDown replaces it with an
    // empty one.
    commands::set_container_stopped_hook(
        [this](const state::AppState&, std::string id) -> boost::asio::awaitable<void> {
          // The hook can run while the test body reads stopped, so both sides take the mutex. The
          // coroutine never suspends while it holds the lock.
          std::lock_guard lock(mutex);
          stopped.push_back(std::move(id));
          co_return;
        });
  }
  void TearDown() override {
    // The monitor goes first, so that it is stopped before the hook it may call is taken away.
    stop_monitor();
    commands::set_container_stopped_hook({});
  }
  void use_engine(const std::string& sock) {
    // The config is kept as well as set, because history_file derives the file name from the key
    // of this same client.
    client_config = state::LocalClient{"LOCALHOST", sock};
    run(state::set_current_client(*app, client_config));
  }
  fs::path history_file() const {
    return services::current_file_path(events_folder(), state::client_key(client_config));
  }
  // Actions of the stored lines of one container, in file order.
  std::vector<std::string> stored_actions(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& l : lines_of(history_file())) {
      auto e = services::decode_event(l);
      // Lines that do not decode or have no actor are passed over. A missing action becomes an
      // empty string, so it still shows up as a difference in the compared list.
      if (e && e->Actor && e->Actor->ID == id) out.push_back(e->Action.value_or(""));
    }
    return out;
  }
  static std::vector<std::string> actions(const std::vector<dispatch::Json>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["Action"]);
    return out;
  }
  // nth counts from the channel's first message, not from the moment of the call. After one
  // reconnection, for example, the second "connected" is awaited with nth = 2, and a status that
  // has already arrived satisfies the wait at once.
  bool wait_status(std::uint32_t channel, const std::string& status, std::size_t nth = 1,
                   std::chrono::milliseconds limit = 20s) {
    return page->wait_for(
        [&](const auto& m) {
          auto s = statuses(m, channel);
          return std::size_t(std::count(s.begin(), s.end(), status)) >= nth;
        },
        limit);
  }
  bool wait_event(const std::string& id, const std::string& action, std::size_t nth = 1) {
    return page->wait_for([&](const auto& m) {
      auto a = actions(events_of(m, id));
      return std::size_t(std::count(a.begin(), a.end(), action)) >= nth;
    });
  }
  // A container that runs `true` and exits: create, start, die.
  std::string run_container(const std::shared_ptr<engine::Client>& client) {
    // The fixture keeps the container object, so it lives on after this call returns and its id
    // stays valid for the checks that follow.
    containers.push_back(
        std::make_unique<Container>(client, engine::Json{{"Image", engine_test::test_image()}, {"Cmd", {"true"}}}));
    containers.back()->start();
    return containers.back()->id();
  }

  state::DockerClient client_config = state::default_docker_client();
  std::mutex mutex;
  std::vector<std::string> stopped;
  std::vector<std::unique_ptr<Container>> containers;
};

TEST_F(EventsOnEngine, RealEventsReachThePageAndTheHistoryWhateverThePageFilters) {
  ENGINE_PEER_OR_SKIP(sock, "TARNOWICK_TEST_DOCKER_SOCK");
  use_engine(sock);
  auto client = engine::Client::open("unix://" + sock);
  // The page only wants image pulls; the history and the list refreshes still get everything.
  auto [ok, value] = call("monitor_events_filtered",
                          {{"channel", "__CHANNEL__:1"}, {"filter", {{"types", {"image"}}, {"actions", {"pull"}}}}});
  ASSERT_TRUE(ok) << value.dump();
  EXPECT_EQ(value, nullptr);
  ASSERT_TRUE(wait_status(1, "connected"));
  EXPECT_EQ(statuses(page->messages(), 1), (std::vector<std::string>{"connecting", "connected"}));

  const std::string id = run_container(client);
  // The die is the last of the three events, so once it is here the create and the start can be
  // compared without another wait.
  ASSERT_TRUE(wait_event(id, "die"));
  // The filter named only image pulls, yet container events are expected on the page: the monitor
  // passes on more than the filter asks for.
  EXPECT_EQ(actions(events_of(page->messages(), id)), (std::vector<std::string>{"create", "start", "die"}));
  {
    std::lock_guard lock(mutex);
    // Other containers of the shared engine may stop meanwhile.
    EXPECT_EQ(std::count(stopped.begin(), stopped.end(), id), 1) << "the tunnel rule saw the die";
  }
  // The die was awaited above, so the list is not empty and back() is valid.
  auto die = events_of(page->messages(), id).back();
  EXPECT_EQ(die["Type"], "container");
  EXPECT_EQ(die["Actor"]["Attributes"]["exitCode"], "0");
  // Nanoseconds since 1970 have 19 digits, more than a double holds exactly, so the value has to
  // stay an integer on its way to the page.
  EXPECT_TRUE(die["timeNano"].is_number_integer());

  std::tie(ok, value) = call("stop_events");
  ASSERT_TRUE(ok);
  // The file is read only after this status, because the stop is what writes out events still held
  // back.
  ASSERT_TRUE(wait_status(1, "disconnected"));
  EXPECT_EQ(statuses(page->messages(), 1).back(), "disconnected");
  EXPECT_EQ(stored_actions(id), (std::vector<std::string>{"create", "start", "die"})) << "the stop flushed them";

  // The history pages them back, newest first; a kind and action filter finds the die.
  std::tie(ok, value) = call("load_historical_events", {{"options", {{"limit", 200}}}});
  ASSERT_TRUE(ok) << value.dump();
  std::vector<std::string> paged;
  for (const auto& e : value["events"])
    if (e.contains("Actor") && e["Actor"].value("ID", "") == id) paged.push_back(e["Action"]);
  EXPECT_EQ(paged, (std::vector<std::string>{"die", "start", "create"}));
  // The stored spelling is "container" and "die"; the different case here checks that the filter
  // ignores it.
  std::tie(ok, value) = call("load_historical_events", {{"options", {{"eventType", "Container"}, {"action", "DIE"}}}});
  ASSERT_TRUE(ok) << value.dump();
  // Only a lower bound, since other containers on the shared engine may have died while the
  // monitor ran.
  EXPECT_GE(value["totalCount"].get<std::uint64_t>(), 1u);
  for (const auto& e : value["events"]) EXPECT_EQ(e["Action"], "die");

  std::tie(ok, value) = call("get_event_storage_stats");
  ASSERT_TRUE(ok) << value.dump();
  EXPECT_EQ(value["filePath"], history_file().string());
  // The monitor has stopped, so the file cannot grow between the two readings.
  EXPECT_EQ(value["eventCount"], lines_of(history_file()).size());

  const fs::path target = data.path() / "export.csv";
  write_file(target, "precious");
  // Unlike the history filter, the format name is case-sensitive: "CSV" is refused here and "csv"
  // is accepted below.
  std::tie(ok, value) = call("export_events", {{"path", target.string()}, {"format", "CSV"}, {"options", dispatch::Json::object()}});
  EXPECT_FALSE(ok);
  // Comparing the dumped text also fixes the order of the keys, type before message.
  EXPECT_EQ(value.dump(), R"({"type":"Other","message":"Unsupported export format"})");
  EXPECT_EQ(read_file(target), "precious") << "a refused export leaves the target alone";
  std::tie(ok, value) = call("export_events", {{"path", target.string()}, {"format", "csv"}, {"options", {{"action", "die"}}}});
  ASSERT_TRUE(ok) << value.dump();
  auto csv = read_file(target);
  EXPECT_TRUE(csv.starts_with("time,type,action,actorId,attributes\n")) << csv;
  // The time is the first column and is not known here, so the search starts at the comma after
  // it.
  EXPECT_NE(csv.find(",container,die," + id + ","), std::string::npos) << csv;

  std::tie(ok, value) = call("clear_event_storage");
  ASSERT_TRUE(ok) << value.dump();
  EXPECT_FALSE(fs::exists(history_file()));
  std::tie(ok, value) = call("get_event_storage_stats");
  // With the file gone the statistics still answer, with a count of zero.
  EXPECT_EQ(value["eventCount"], 0);
}

TEST_F(EventsOnEngine, ANewStartReplacesTheMonitorAndReplayedEventsAreStoredOnce) {
  ENGINE_PEER_OR_SKIP(sock, "TARNOWICK_TEST_DOCKER_SOCK");
  use_engine(sock);
  auto client = engine::Client::open("unix://" + sock);
  ASSERT_TRUE(call("monitor_events", {{"channel", "__CHANNEL__:1"}}).first);
  ASSERT_TRUE(wait_status(1, "connected"));
  const std::string id = run_container(client);
  ASSERT_TRUE(wait_event(id, "die"));
  // The front event is the create. Its time as `since` makes the engine replay the create, the
  // start and the die.
  const auto first = events_of(page->messages(), id).front();

  // The page starts again from its newest stored second: the engine replays.
  ASSERT_TRUE(call("monitor_events_filtered",
                   {{"channel", "__CHANNEL__:2"}, {"filter", {{"since", first["time"]}}}})
                  .first);
  ASSERT_TRUE(wait_status(1, "disconnected")) << "the first monitor was stopped";
  ASSERT_TRUE(wait_status(2, "connected"));
  ASSERT_TRUE(page->wait_for([&](const auto& m) {
    std::size_t n = 0;
    // Only channel 2 counts, because channel 1 already received the same three events live.
    for (const auto& x : m)
      if (x.channel == 2 && x.body.value("type", "") == "event" && x.body["data"]["Actor"].value("ID", "") == id) ++n;
    return n >= 3;
  })) << "the replay reaches the page";
  EXPECT_EQ(statuses(page->messages(), 1), (std::vector<std::string>{"connecting", "connected", "disconnected"}));
  ASSERT_TRUE(call("stop_events").first);
  ASSERT_TRUE(wait_status(2, "disconnected"));
  // The monitors saw these events twice, live and replayed; without the check for duplicates there
  // would be six lines instead of three.
  EXPECT_EQ(stored_actions(id), (std::vector<std::string>{"create", "start", "die"})) << "stored once";
}

TEST_F(EventsOnEngine, AFrozenOrRestartedEngineIsReportedAndFollowedAgain) {
  std::string why;
  // This local is destroyed when the test body ends, before TearDown runs, so whatever talks to
  // the private engine has to be finished inside the body.
  auto engine = PrivateDockerd::start(why);
  if (!engine) GTEST_SKIP() << why;
  use_engine(engine->socket());
  constexpr auto unit = 100ms;
  // With these limits a frozen engine is noticed after about 400 ms + 300 ms, well within the 5 s
  // allowed below. The back-off unit is named because the gap check at the end computes with it
  // too.
  const commands::MonitorTimings timings{.heartbeat = 400ms, .ping_limit = 300ms, .backoff_unit = unit};
  auto started = run(commands::start_events_monitor(*app, std::make_shared<dispatch::Channel>(page, 1), std::nullopt, timings));
  ASSERT_TRUE(started.ok()) << started.error().display();
  ASSERT_TRUE(wait_status(1, "connected"));

  // A quiet engine that answers its pings: nothing to report.
  std::this_thread::sleep_for(1200ms);
  // The pause spans about three heartbeats of 400 ms, so a wrongly failed ping would have added an
  // error by now.
  EXPECT_EQ(statuses(page->messages(), 1), (std::vector<std::string>{"connecting", "connected"}));

  // A frozen engine keeps the stream open but misses the heartbeat.
  engine->pause_engine();
  // The result is kept and asserted only after the resume. A failed assertion leaves the test at
  // once, and a process still stopped by SIGSTOP would not act on a SIGTERM.
  bool reported = wait_status(1, "error", 1, 5s);
  engine->resume_engine();
  ASSERT_TRUE(reported);
  ASSERT_TRUE(wait_status(1, "connected", 2));
  auto s = statuses(page->messages(), 1);
  // Taking four entries is within bounds: "connecting", an "error" and two "connected" have
  // arrived for certain. Later entries are left out, since more than one retry may have been
  // needed.
  EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + 4),
            (std::vector<std::string>{"connecting", "connected", "error", "reconnecting"}));
  for (const auto& m : page->messages())
    if (m.body.value("type", "") == "status" && m.body["data"]["status"] == "error") {
      EXPECT_EQ(m.body["data"]["message"], "Connection lost (heartbeat failed)");
      break;
    }

  // A stopped engine: the stream ends, or the heartbeat misses the engine
  // while it shuts down; the monitor retries until it is back.
  const std::size_t before = page->messages().size();
  const auto so_far = statuses(page->messages(), 1);
  const auto backoffs = std::count(so_far.begin(), so_far.end(), "reconnecting");
  engine->stop_engine();
  ASSERT_TRUE(page->wait_for([&](const auto& m) {
    auto s = statuses(std::vector<TimedPage::Message>(m.begin() + before, m.end()), 1);
    // The loss itself may be reported as an error, so one error is not enough. Three statuses mean
    // loss, "reconnecting" and then a failed attempt.
    return std::count(s.begin(), s.end(), "error") >= 1 && s.size() >= 3;
  }, 10s)) << "the engine is not reachable while it is down";
  engine->start_engine();
  // The third connection: the first start, the recovery from the freeze and the return after the
  // restart.
  ASSERT_TRUE(wait_status(1, "connected", 3, 20s));
  auto messages = page->messages();
  std::vector<TimedPage::Message> after(messages.begin() + before, messages.end());
  auto tail = statuses(after, 1);
  // The shortest run is loss, "reconnecting", "error", "reconnecting", "connected"; further failed
  // attempts may lie in the middle, so only both ends are compared.
  ASSERT_GE(tail.size(), 5u);
  EXPECT_TRUE(tail[0] == "disconnected" || tail[0] == "error") << tail[0];
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.begin() + 3),
            (std::vector<std::string>{"reconnecting", "error"}));
  EXPECT_EQ(std::vector<std::string>(tail.end() - 2, tail.end()), (std::vector<std::string>{"reconnecting", "connected"}));
  // The back-off count runs on across connections.
  auto gap = after[1].at - after[0].at;
  EXPECT_GE(gap, commands::backoff_delay(backoffs, unit));
  EXPECT_LT(gap, commands::backoff_delay(backoffs, unit) + 300ms);

  const std::string id = run_container(engine->client());
  ASSERT_TRUE(wait_event(id, "die")) << "events flow again";
  const auto s_before = statuses(page->messages(), 1);
  ASSERT_TRUE(call("stop_events").first);
  // The engine's stop may or may not have produced a "disconnected" of its own, so the wait is for
  // one more than were there before.
  ASSERT_TRUE(wait_status(1, "disconnected", std::count(s_before.begin(), s_before.end(), "disconnected") + 1));
  EXPECT_EQ(statuses(page->messages(), 1).back(), "disconnected");
  EXPECT_EQ(stored_actions(id), (std::vector<std::string>{"create", "start", "die"}));
  // The containers belong to the private engine, which goes away at the end of this body; the
  // fixture would otherwise release them only later.
  containers.clear();
}

}  // namespace events_monitor_engine_cases
