// A container's log and statistics channels when the engine dies under
// them: each ends with a last message that carries the engine's error, so
// the page can say why nothing more comes.
#include "events_private_dockerd.hpp"

#include "../unit/command_call.hpp"

#include "commands/logs.hpp"
#include "commands/stats.hpp"
#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"
#include "state/client_registry.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

namespace engine_death_channels_cases {

using namespace std::chrono_literals;
using dispatch::Json;
using events_test::PrivateDockerd;

// Starts a private engine with one busy container, follows it on a log channel and a stats
// channel, and kills the engine only after both have delivered.
TEST(EngineDeath, LogsAndStatsEndWithTheEnginesError) {
  std::string why;
  auto engine = PrivateDockerd::start(why);
  if (!engine) GTEST_SKIP() << why;
  auto client = engine->client();
  // Prints a line every 0.05 s, so the log channel has fresh output right up to the kill.
  engine_test::Container busy(client, Json{{"Image", engine_test::test_image()},
                                           {"Cmd", {"sh", "-c", "while :; do echo tick; sleep 0.05; done"}}});
  busy.start();

  auto app = std::make_shared<state::AppState>(state::make_app_state());
  dispatch::CommandTable table;
  table.set_state(app);
  commands::register_logs_commands(table);
  commands::register_stats_commands(table);
  // Client and container id go into the state before any command runs: the stats call below names
  // no container, so it has only this state to go by.
  engine_test::run(state::set_current_client(*app, state::LocalClient{"LOCALHOST", engine->socket()}));
  engine_test::run(state::set_current_container_id_value(*app, busy.id()));
  auto page = std::make_shared<testing_support::RecordingPage>();
  std::uint64_t next = 0;
  auto call = [&](std::string name, Json args) {
    auto answer = testing_support::call_command(table, page, ++next, std::move(name), std::move(args), 30s);
    EXPECT_TRUE(answer.ok) << answer.value.dump();
  };
  call("handle_logs", {{"option", Json::object()}, {"channel", "__CHANNEL__:1"}, {"containerId", busy.id()}});
  call("stats", {{"channel", "__CHANNEL__:2"}});
  // Looks through the channel's messages up to 300 times, 50 ms apart, so it waits about 15 s at
  // most. Each round starts from the first message, so one that came before the call is found too.
  auto arrived = [&](std::uint32_t channel, auto pred) {
    for (int i = 0; i < 300; ++i) {
      for (const auto& m : page->channel_messages(channel))
        if (pred(m)) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  ASSERT_TRUE(arrived(1, [](const Json& m) { return !m["entries"].empty(); })) << "no log lines while the engine ran";
  ASSERT_TRUE(arrived(2, [](const Json& m) { return m.contains("data"); })) << "no reading while the engine ran";
  // Rules out an error from before the kill, which the checks below would otherwise take for the
  // engine's death.
  for (std::uint32_t ch : {1u, 2u})
    for (const auto& m : page->channel_messages(ch)) EXPECT_FALSE(m.contains("error")) << m;

  engine->kill_engine();
  // Messages without an error give the default "", which fails the prefix test, so ordinary log
  // entries are passed over.
  EXPECT_TRUE(arrived(1, [](const Json& m) {
    return m.value("error", "").starts_with("log stream error: ");
  })) << "the log channel ended without saying why";
  // A reading carries data, so only a message with an error and no data counts as the ending.
  EXPECT_TRUE(arrived(2, [](const Json& m) { return m.contains("error") && !m.contains("data"); }))
      << "the stats channel ended without saying why";
  // Takes the newest message, not the one matched above: the error has to be the last thing on the
  // channel.
  auto last = page->channel_messages(2).back();
  EXPECT_FALSE(last["error"].get<std::string>().empty()) << last;
}

}  // namespace engine_death_channels_cases
