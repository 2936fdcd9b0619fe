// The commands of the state module through the command table, and the ping
// output rule.
#include "../state_command_fixture.hpp"

#include "state/client_registry.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

namespace connection_checks_cases {

using dispatch::Json;
using state_test::CommandFixture;

using StateCommands = CommandFixture;

TEST_F(StateCommands, TheTableHoldsTheseCommandsOnce) {
  // Looking the names up in the fixture's table catches a command that was written but not
  // registered, which the page would otherwise meet only when calling it.
  for (const char* name : {"set_current_container_id", "get_current_container_id", "validate_socket_path",
                           "validate_tcp_address", "check_docker_cli_installed", "ping_host", "probe_runtime_tcp",
                           "probe_runtime_socket", "get_current_runtime_context"})
    EXPECT_NE(table.find(name), nullptr) << name;
  // The fixture's table already holds these names, so registering the group again meets a
  // duplicate at once. It must throw and not silently replace a handler.
  EXPECT_THROW(commands::register_connection_check_commands(table), std::logic_error) << "a name cannot be registered twice";
}

TEST_F(StateCommands, CurrentContainerSetAndGet) {
  auto before = call("get_current_container_id");
  EXPECT_FALSE(before.ok);
  // A failure of the command itself is an object with a type and a message. The refused arguments
  // further down are plain strings, so a caller has to handle both shapes.
  EXPECT_EQ(before.value, (Json{{"type", "WithoutContainerId"}, {"message", "Without container id"}}));

  auto set = call("set_current_container_id", {{"id", "abc123"}});
  EXPECT_TRUE(set.ok);
  EXPECT_EQ(set.value, nullptr);

  // Null, a wrong type and a missing key are three different faults with three texts; a missing
  // key is not treated as null.
  struct Bad {
    Json args;
    std::string message;
  } bad[] = {
      {{{"id", nullptr}}, "invalid args `id` for command `set_current_container_id`: invalid type: null, expected a string"},
      {{{"id", 7}}, "invalid args `id` for command `set_current_container_id`: invalid type: integer `7`, expected a string"},
      {Json::object(),
       "invalid args `id` for command `set_current_container_id`: command set_current_container_id missing required key id"},
  };
  for (const auto& b : bad) {
    auto a = call("set_current_container_id", b.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, Json(b.message));
  }
  // Reading back after the loop shows that a refused set neither clears nor overwrites the stored
  // id.
  auto after = call("get_current_container_id");
  EXPECT_TRUE(after.ok);
  EXPECT_EQ(after.value, "abc123") << "rejected sets left the value as it was";

  // An empty id is a value like any other: it replaces "abc123" and the read succeeds. Only an id
  // that was never set gives the WithoutContainerId failure.
  call("set_current_container_id", {{"id", ""}});
  auto empty = call("get_current_container_id");
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, "");
}

TEST_F(StateCommands, ArgumentsOfTheChecksAndProbesAreReadFirst) {
  struct Case {
    const char* name;
    Json args;
    std::string message;
  } cases[] = {
      {"ping_host", Json::object(), "invalid args `address` for command `ping_host`: command ping_host missing required key address"},
      {"validate_socket_path", {{"path", 1}},
       "invalid args `path` for command `validate_socket_path`: invalid type: integer `1`, expected a string"},
      {"validate_tcp_address", {{"address", Json::array()}},
       "invalid args `address` for command `validate_tcp_address`: invalid type: sequence, expected a string"},
      {"probe_runtime_socket", {{"path", ""}, {"preference", "Docker"}},
       "invalid args `preference` for command `probe_runtime_socket`: unknown variant `Docker`, expected one of `auto`, `docker`, `podman`"},
      {"probe_runtime_tcp", {{"address", "h:1"}, {"preference", ""}},
       "invalid args `preference` for command `probe_runtime_tcp`: unknown variant ``, expected one of `auto`, `docker`, `podman`"},
      {"probe_runtime_tcp", {{"preference", "auto"}},
       "invalid args `address` for command `probe_runtime_tcp`: command probe_runtime_tcp missing required key address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = call(c.name, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, Json(c.message));
  }
}

TEST_F(StateCommands, CurrentRuntimeContextIsWhatTheConnectionRecorded) {
  // No context exists until a connection records one. The message names the current client, so the
  // default client's name is part of the expected text.
  auto none = call("get_current_runtime_context");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.value, (Json{{"type", "NotFound"}, {"message", "Runtime context not found for client LOCALHOST"}}));

  // A combination that does not follow from the default client, so the answer below can only come
  // from what was recorded and not from a fresh guess.
  state::RuntimeContext ctx{state::RuntimePreference::automatic, state::DetectedRuntimeKind::podman, false,
                            "podman_runtime"};
  {
    // switch_client is a coroutine and must run on the io context; use_future turns its end into
    // something a plain test can wait for.
    auto done = boost::asio::co_spawn(runtime::io(), state::switch_client(*app, state::default_docker_client(), ctx),
                                      boost::asio::use_future);
    // Blocks until the switch is complete and rethrows what it threw. Reading the context without
    // this wait would race with the switch. Another thread has to be running the io context, or
    // this would never return.
    done.get();
  }
  auto got = call("get_current_runtime_context");
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.value.dump(),
            R"({"preference":"auto","detectedKind":"podman","composeSupported":false,"composeDisabledReason":"podman_runtime"})");
}

TEST(ParsePingTime, TheNumberAfterTimeEquals) {
  struct Case {
    const char* output;
    std::optional<double> expected;
  } cases[] = {
      {"Reply from 10.0.0.1: bytes=32 time=12ms TTL=64", 12},
      {"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.034 ms", 0.034},
      {"time=0.45 ms", 0.45},
      {"Reply from 10.0.0.1: bytes=32 time<1ms TTL=64", std::nullopt},
      {"time=ms", std::nullopt},
      {"time=. ms", std::nullopt},
      {"time=1.2.3 ms", std::nullopt},
      {"time=5. ms", 5},
      {"first time=7 ms, then time=9 ms", 7},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::parse_ping_time(c.output), c.expected) << c.output;
}

TEST(PingArguments, OneEchoAndTheAddressAsItsOwnArgument) {
  using V = std::vector<std::string>;
  EXPECT_EQ(commands::ping_arguments("10.0.0.1"), (V{"-c", "1", "-W", "3", "10.0.0.1"}));
  // Spaces and shell characters stay inside the one last argument, so ping sees a strange host
  // name and no second command appears.
  EXPECT_EQ(commands::ping_arguments("host; rm -rf /"), (V{"-c", "1", "-W", "3", "host; rm -rf /"}));
  // ping would read an address that starts with a dash as an option, so no argument list is built
  // at all. A lone "-" is refused by the same rule.
  for (const char* option : {"-c", "-f", "--help", "-"}) EXPECT_EQ(commands::ping_arguments(option), std::nullopt) << option;
}

}  // namespace connection_checks_cases
