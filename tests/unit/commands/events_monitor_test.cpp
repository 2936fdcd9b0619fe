// The events monitor without an engine: its channel messages, its query,
// the tunnel rule, its back-off against an engine that is not there, and the
// start and stop commands.
#include "../events_fixture.hpp"

#include "state/client_registry.hpp"
#include "state/close_channel.hpp"

namespace events_monitor_cases {

using namespace events_test;
using namespace std::chrono_literals;
using commands::EventStreamMessage;

TEST(EventsMonitor, BackOffDelaysDoubleUpToThirtyUnits) {
  // The delay is two to the power of the attempts, in units, and at most 30: four attempts give
  // 16, five would give 32 and are cut to 30. The last row is the largest 32-bit count, where a
  // plain shift or power would overflow, so the limit has to hold before the doubling is computed.
  const std::pair<std::uint32_t, std::int64_t> cases[] = {
      {0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 30}, {6, 30}, {40, 30}, {4'294'967'295u, 30}};
  for (auto [attempts, units] : cases)
    EXPECT_EQ(commands::backoff_delay(attempts, 1s), std::chrono::seconds(units)) << attempts;
  // The cap counts units and not seconds, so a short unit shrinks the whole series. That lets the
  // retry test below run through it quickly.
  EXPECT_EQ(commands::backoff_delay(3, 10ms), 80ms);
}

TEST(EventsMonitor, OnlySinceReachesTheEngine) {
  // No options and options with nothing set are the same: neither adds a parameter.
  EXPECT_TRUE(commands::build_events_query(std::nullopt).empty());
  EXPECT_TRUE(commands::build_events_query(commands::EventFilterOptions{}).empty());
  // Every member is set, so a filter that slipped into the query would show up as an extra entry.
  // A negative time is passed on as text, without a check or a clamp.
  commands::EventFilterOptions f{.types = std::vector<std::string>{"container"},
                                 .actions = std::vector<std::string>{"start"},
                                 .containers = std::vector<std::string>{"web"},
                                 .images = std::vector<std::string>{"alpine"},
                                 .since = -5,
                                 .until = 1700000000};
  EXPECT_EQ(commands::build_events_query(f), (engine::Query{{"since", "-5"}}));
}

TEST(EventsMonitor, StoppedContainersAreTheActorsOfTheStoppingActions) {
  // Without an id the event gets no actor at all, which covers the path where the id cannot be
  // read.
  auto with_actor = [](std::optional<EventType> type, std::optional<std::string> action, std::optional<std::string> id) {
    EventMessage e = event(type, std::move(action));
    if (id) e.Actor = services::EventActor{id, std::nullopt};
    return e;
  };
  // Three things must hold together: the type is container, the action is exactly die, destroy or
  // stop, and the actor has an id. A capital letter, another type or a missing one gives nothing,
  // even when the id is there.
  const std::tuple<EventMessage, std::optional<std::string>> cases[] = {
      {with_actor(EventType::container, "die", "abc"), "abc"},
      {with_actor(EventType::container, "destroy", "abc"), "abc"},
      {with_actor(EventType::container, "stop", "abc"), "abc"},
      {with_actor(EventType::container, "kill", "abc"), std::nullopt},  // a signal may leave it running
      {with_actor(EventType::container, "Die", "abc"), std::nullopt},
      {with_actor(EventType::container, "oom", "abc"), std::nullopt},
      {with_actor(EventType::container, "health_status: unhealthy", "abc"), std::nullopt},
      {with_actor(EventType::container, "die", std::nullopt), std::nullopt},
      {with_actor(EventType::network, "destroy", "abc"), std::nullopt},
      {with_actor(std::nullopt, "die", "abc"), std::nullopt},
  };
  for (const auto& [e, id] : cases) EXPECT_EQ(commands::stopped_container_id(e), id) << services::encode_event(e);
}

TEST(EventsMonitor, ChannelMessagesAreTaggedRecords) {
  using commands::ConnectionStatus;
  // The outer "type" tells the page how to read "data". Only the error status carries a message.
  // Event members that are not set are left out and not written as null, whereas an empty batch is
  // still an array.
  const std::pair<EventStreamMessage, const char*> cases[] = {
      {ConnectionStatus(commands::StatusConnecting{}), R"({"type":"status","data":{"status":"connecting"}})"},
      {ConnectionStatus(commands::StatusReconnecting{}), R"({"type":"status","data":{"status":"reconnecting"}})"},
      {ConnectionStatus(commands::StatusDisconnected{}), R"({"type":"status","data":{"status":"disconnected"}})"},
      {ConnectionStatus(commands::StatusError{"down"}), R"({"type":"status","data":{"status":"error","message":"down"}})"},
      {event(EventType::container, "die", 3), R"({"type":"event","data":{"Type":"container","Action":"die","time":3}})"},
      {std::vector<EventMessage>{}, R"({"type":"batch","data":[]})"},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(json_codec::to_json(message).dump(), text);
}

class EventsMonitorCommands : public EventCommands {
 protected:
  // Runs even when a fatal assertion ended the test early, so no monitor keeps retrying in the
  // background of the next test.
  void TearDown() override { stop_monitor(); }
  std::vector<std::string> statuses_now() { return statuses(page->messages()); }
};

TEST_F(EventsMonitorCommands, AMissingEngineIsRetriedWithGrowingDelaysUntilStopped) {
  // A socket path inside the test's own folder that nobody created: each attempt fails at once, so
  // the measured gaps are nearly pure back-off.
  run(state::set_current_client(*app, state::LocalClient{"LOCALHOST", (data.path() / "no.sock").string()}));
  // The six delays add up to 61 units, about 1.5 seconds at this length. A shorter unit would let
  // scheduling noise drown the first steps.
  constexpr auto unit = 25ms;
  auto started = run(commands::start_events_monitor(*app, std::make_shared<dispatch::Channel>(page, 1), std::nullopt,
                                                    commands::MonitorTimings{.backoff_unit = unit}));
  ASSERT_TRUE(started.ok()) << started.error().display();
  // connecting, then failed attempts: error after each, reconnecting before the next.
  ASSERT_TRUE(page->wait_for([](const auto& m) { return statuses(m).size() >= 14; }, 10s)) << page->messages().size();
  auto messages = page->messages();
  std::vector<std::string> expected = {"connecting"};
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {"error", "reconnecting"});
  auto seen = statuses(messages);
  // Only the first thirteen are compared, one plus six pairs, because the snapshot may already
  // hold more.
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 13), expected);
  EXPECT_FALSE(messages[1].body["data"]["message"].get<std::string>().empty());

  const int units[] = {1, 2, 4, 8, 16, 30};
  // Error number i is message 1 + 2i and the reconnect after it is message 2 + 2i. For i = 5 that
  // is messages 11 and 12, with 30 units or 750 ms between them. The lower bound is strict, since
  // a timer must not fire early; the upper one allows 250 ms for a busy machine.
  for (int i = 0; i < 6; ++i) {
    auto waited = messages[2 + 2 * i].at - messages[1 + 2 * i].at;
    EXPECT_GE(waited, unit * units[i]) << "back-off " << i;
    EXPECT_LT(waited, unit * units[i] + 250ms) << "back-off " << i;
  }

  // A stop during a back-off (now 30 units long) ends the monitor without another message.
  const auto count = page->messages().size();
  auto [ok, value] = call("stop_events");
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, nullptr);
  // The monitor ends, and with it its channel: the end mark is all that follows.
  ASSERT_TRUE(page->wait_for([&](const auto& m) { return m.size() > count; }, 2s));
  // The pause gives a stray status time to arrive, so the exact count below would catch it.
  std::this_thread::sleep_for(unit * 4);
  auto after = page->messages();
  // The count taken before the stop plus the end mark. A further "reconnecting" or "disconnected"
  // would make it larger.
  ASSERT_EQ(after.size(), count + 1);
  EXPECT_EQ(after.back().body.value("end", false), true) << after.back().body.dump();
}

// A reloaded page never hears the old channel again: the monitor's next status send
// fails and the monitor ends by itself, instead of retrying for a page that is gone.
TEST_F(EventsMonitorCommands, AMonitorWhosePageHasGoneEndsAtItsNextSend) {
  run(state::set_current_client(*app, state::LocalClient{"LOCALHOST", (data.path() / "no.sock").string()}));
  constexpr auto unit = 25ms;
  auto channel = std::make_shared<dispatch::Channel>(page, 1);
  // A weak pointer watches the channel without keeping it alive. The test's own pointer is moved
  // into the start call below, so when this one expires the monitor has let go of it. A copy kept
  // here would hold the channel forever.
  std::weak_ptr<dispatch::Channel> held = channel;
  auto started = run(commands::start_events_monitor(*app, std::move(channel), std::nullopt,
                                                    commands::MonitorTimings{.backoff_unit = unit}));
  ASSERT_TRUE(started.ok()) << started.error().display();
  // Three statuses are "connecting", "error" and the first "reconnecting", so the page leaves
  // while the monitor is in its retry loop and not during the start.
  ASSERT_TRUE(page->wait_for([](const auto& m) { return statuses(m).size() >= 3; }, 5s));
  page->go_away();
  // Taken after the page has left, as the mark from which later messages are judged. The loop
  // below then polls for at most 100 units, 2.5 seconds, and stops as soon as the channel is
  // released.
  const auto count = page->messages().size();
  // "error" sends are not checked; the next "reconnecting" is, and ends the task.
  for (int i = 0; i < 100 && !held.expired(); ++i) std::this_thread::sleep_for(unit);
  EXPECT_TRUE(held.expired()) << "the monitor still holds its channel";
  auto after = page->messages();
  ASSERT_GE(after.size(), count);
  // A send that had found the page still there when it went may land just after:
  // the monitor sends one message at a time, so at most one such comes first.
  std::size_t first = count;
  // Skips one late status if there is one. From there on each message must be an end mark, so a
  // second late status fails the test.
  if (first < after.size() && !after[first].body.value("end", false)) ++first;
  for (std::size_t i = first; i < after.size(); ++i)
    EXPECT_TRUE(after[i].body.value("end", false)) << "only the end mark follows: " << after[i].body.dump();
}

TEST_F(EventsMonitorCommands, StopWithoutAMonitorResolvesAndSendsNothing) {
  auto [ok, value] = call("stop_events");
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, nullptr);
  // An end mark or a "disconnected" would be wrong here, as no channel was ever opened.
  EXPECT_TRUE(page->messages().empty());
}

TEST_F(EventsMonitorCommands, MalformedArgumentsAreRejectedBeforeAnythingRuns) {
  struct Case {
    const char* command;
    dispatch::Json args;
    const char* text;
  } cases[] = {
      {"monitor_events_filtered", {{"channel", "__CHANNEL__:1"}, {"filter", {{"types", "container"}}}},
       "invalid args `filter` for command `monitor_events_filtered`: invalid type: string \"container\", expected a sequence"},
      {"monitor_events_filtered", {{"channel", "__CHANNEL__:1"}, {"filter", {{"since", "yesterday"}}}},
       "invalid args `filter` for command `monitor_events_filtered`: invalid type: string \"yesterday\", expected i64"},
      {"monitor_events", dispatch::Json::object(),
       "invalid args `channel` for command `monitor_events`: command monitor_events missing required key channel"},
  };
  for (const auto& c : cases) {
    auto [ok, value] = call(c.command, c.args);
    EXPECT_FALSE(ok) << c.command;
    EXPECT_EQ(value, c.text);
  }
  // The store's folder is created only when a monitor starts, so its absence shows that all three
  // calls ended in the argument reader.
  EXPECT_FALSE(fs::exists(events_folder())) << "the store was not opened";
}

TEST_F(EventsMonitorCommands, AStartThatCannotOpenTheStoreFailsAndReplacesNothing) {
  fs::create_directories(events_folder().parent_path());
  // A plain file under the folder's name makes creating or opening the folder fail, whatever the
  // user's rights are.
  write_file(events_folder(), "a file where the folder belongs");
  auto [ok, value] = call("monitor_events_filtered", {{"channel", "__CHANNEL__:1"}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(value["type"], "IoError");
  // try_lock suits a plain test, which cannot await the lock. It gives nothing while someone else
  // holds the lock, so that is asserted before the map is read.
  auto map = state::channel_map(*app, state::ChannelKind::Events).try_lock();
  ASSERT_TRUE(map);
  EXPECT_TRUE((*map)->empty()) << "no monitor was registered";
  // Not even "connecting" was sent, so the store is opened before the page hears anything of the
  // monitor.
  EXPECT_TRUE(statuses(page->messages()).empty());
}

TEST_F(EventsMonitorCommands, AStartWithoutADataFolderIsAShellError) {
  ::unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Copied before HOME is removed, because the pointer from getenv need not stay valid after that.
  std::string saved = home ? home : "";
  ::unsetenv("HOME");
  // With neither XDG_DATA_HOME nor HOME there is nothing to derive the data folder from, and the
  // start fails with a type of its own, not the IoError of a folder that cannot be opened.
  auto [ok, value] = call("monitor_events", {{"channel", "__CHANNEL__:1"}});
  // HOME is put back right after the call, before the results are checked, so code that runs later
  // finds it again.
  if (!saved.empty()) ::setenv("HOME", saved.c_str(), 1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(value["type"], "ShellError");
}

}  // namespace events_monitor_cases
