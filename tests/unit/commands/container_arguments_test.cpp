// The arguments the container commands refuse before any request, and those
// they let through to the connection.
#include "../container_command_fixture.hpp"

#include <gtest/gtest.h>

namespace container_arguments_cases {

using namespace container_test;

// --- arguments refused before the engine is asked ----------------------------------

class ContainerArguments : public CommandFixture {};

// Each text names the top-level argument and the command, then the reason. A fault deep inside
// still carries the outer name: a bad "limit" is reported under `options`, and a bad "Memory"
// under `config`.
TEST_F(ContainerArguments, MalformedArgumentsAreRefusedWithTheReadersText) {
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // The integer 9223372036854775808 is one above the largest signed 64-bit value, so its type is
  // right but its value is refused; the ull suffix keeps it from overflowing here. A missing
  // top-level argument reads "missing required key", a missing member of a record "missing field".
  // Braces become a JSON object only when every element is a pair that starts with a string, so
  // {"u", "p"} is an array of two and fails on its length, while {{"username", "u"}, ...} is an
  // object and fails on its members.
  const std::vector<Case> cases = {
      {"list_container", {{"options", {{"limit", 1.5}}}},
       "invalid args `options` for command `list_container`: invalid type: floating point `1.5`, expected i64"},
      {"list_container", {{"options", {{"limit", "3"}}}},
       "invalid args `options` for command `list_container`: invalid type: string \"3\", expected i64"},
      {"list_container", {{"options", {{"limit", 9223372036854775808ull}}}},
       "invalid args `options` for command `list_container`: invalid value: integer `9223372036854775808`, expected "
       "i64"},
      {"list_container", {{"options", {{"all", "yes"}}}},
       "invalid args `options` for command `list_container`: invalid type: string \"yes\", expected a boolean"},
      {"list_container", {{"options", {{"filters", {{"status", "running"}}}}}},
       "invalid args `options` for command `list_container`: invalid type: string \"running\", expected a sequence"},
      {"remove_container", {{"name", "web"}, {"options", {{"force", true}}}},
       "invalid args `options` for command `remove_container`: missing field `v`"},
      {"remove_container", {{"name", "web"}, {"options", {{"v", 1}, {"force", true}}}},
       "invalid args `options` for command `remove_container`: invalid type: integer `1`, expected a boolean"},
      {"stop_container", {{"name", "web"}, {"timeout", 2.5}},
       "invalid args `timeout` for command `stop_container`: invalid type: floating point `2.5`, expected i64"},
      {"restart_container", {{"name", "web"}, {"timeout", "10"}},
       "invalid args `timeout` for command `restart_container`: invalid type: string \"10\", expected i64"},
      {"start_container", Json::object(),
       "invalid args `name` for command `start_container`: command start_container missing required key name"},
      {"rename_container", {{"name", "web"}},
       "invalid args `newName` for command `rename_container`: command rename_container missing required key "
       "newName"},
      {"create_container", {{"params", Json::object()}, {"config", Json::object()}},
       "invalid args `params` for command `create_container`: missing field `name`"},
      {"create_container", {{"params", {{"name", "web"}}}, {"config", {{"Image", 5}}}},
       "invalid args `config` for command `create_container`: invalid type: integer `5`, expected a string"},
      {"create_container", {{"params", {{"name", "web"}}}, {"config", {{"HostConfig", {{"Memory", "1g"}}}}}},
       "invalid args `config` for command `create_container`: invalid type: string \"1g\", expected i64"},
      // A label value typed as a number in the form's JSON field.
      {"create_container", {{"params", {{"name", "web"}}}, {"config", {{"Labels", {{"tier", 1}}}}}},
       "invalid args `config` for command `create_container`: invalid type: integer `1`, expected a string"},
      {"create_container", {{"params", {{"name", "web"}}}, {"config", {{"HostConfig", {{"PortBindings", {{"80/tcp", "8080"}}}}}}}},
       "invalid args `config` for command `create_container`: invalid type: string \"8080\", expected a sequence"},
      {"commit_container", {{"name", "web"}, {"options", {{"pause", "no"}}}},
       "invalid args `options` for command `commit_container`: invalid type: string \"no\", expected a boolean"},
      {"container_top", Json::object(),
       "invalid args `containerId` for command `container_top`: command container_top missing required key "
       "containerId"},
      {"stop_stats", Json::object(),
       "invalid args `id` for command `stop_stats`: command stop_stats missing required key id"},
      {"upgrade_container", {{"containerId", "web"}, {"channel", channel(1)}},
       "invalid args `enableBackup` for command `upgrade_container`: command upgrade_container missing required key "
       "enableBackup"},
      {"upgrade_container", {{"containerId", "web"}, {"enableBackup", true}, {"credentials", 1}, {"channel", channel(1)}},
       "invalid args `credentials` for command `upgrade_container`: invalid type: integer `1`, expected struct "
       "RegistryCredentialParams"},
      {"upgrade_container",
       {{"containerId", "web"}, {"enableBackup", true}, {"credentials", {"u", "p"}}, {"channel", channel(1)}},
       "invalid args `credentials` for command `upgrade_container`: invalid length 2, expected struct "
       "RegistryCredentialParams with 3 elements"},
      {"upgrade_container",
       {{"containerId", "web"}, {"enableBackup", true}, {"credentials", {{"username", "u"}, {"credential", 7}}},
        {"channel", channel(1)}},
       "invalid args `credentials` for command `upgrade_container`: invalid type: integer `7`, expected a string"},
      {"upgrade_container",
       {{"containerId", "web"}, {"enableBackup", true}, {"credentials", {{"username", "u"}, {"credential", "c"}}},
        {"channel", channel(1)}},
       "invalid args `credentials` for command `upgrade_container`: missing field `serveraddress`"},
      {"cancel_upgrade_container", Json::object(),
       "invalid args `containerId` for command `cancel_upgrade_container`: command cancel_upgrade_container missing "
       "required key containerId"},
  };
  for (const auto& c : cases) {
    // Many cases share a command name, so the trace adds the arguments; without them a failure
    // could not be tied to its row.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    // A refusal is a bare JSON string. The next test relies on this difference to tell it from a
    // failure behind the reader.
    EXPECT_EQ(answer.value, Json(c.error));
  }
}

TEST_F(ContainerArguments, WellFormedArgumentsGetPastTheReaderToTheConnection) {
  // Null and missing optionals, record arrays and unknown keys are accepted;
  // the call then fails where it asks for the engine, with an AppError.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"list_container", Json::object()},
      {"list_container", {{"options", nullptr}}},
      {"list_container", {{"options", {true, nullptr, false, nullptr}}}},
      {"list_container", {{"options", {{"all", true}, {"unknown", 1}}}}},
      {"remove_container", {{"name", "web"}, {"options", {false, true, nullptr}}}},
      {"remove_container", {{"name", "web"}, {"options", {{"v", false}, {"force", true}, {"link", nullptr}}}}},
      {"stop_container", {{"name", "web"}, {"timeout", nullptr}}},
      {"create_container", {{"params", {{"name", "web"}, {"platform", nullptr}}}, {"config", {{"Bogus", "x"}}}}},
      {"commit_container", {{"name", "web"}, {"options", Json::object()}}},
      {"upgrade_container", {{"containerId", "web"}, {"enableBackup", false}, {"credentials", nullptr},
                             {"newImage", nullptr}, {"channel", channel(1)}}},
      {"upgrade_container",
       {{"containerId", "web"}, {"enableBackup", false}, {"credentials", {"u", "c", "s"}}, {"channel", channel(1)}}},
  };
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(std::string(command) + " " + args.dump());
    // The call is expected to fail, since the fixture has no engine to reach. What counts is how
    // it fails: the arguments were accepted if the failure comes from the connection.
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok);
    // A string here would mean that the reader refused the arguments after all. The assertion then
    // ends the test and prints that text, which names the argument at fault.
    ASSERT_TRUE(answer.value.is_object()) << answer.value.dump();
    EXPECT_TRUE(answer.value.contains("type"));
  }
}

// Ending something that does not run is a success with null, so the page may stop or cancel
// without first asking whether anything is active. Both succeed in the fixture where the calls
// above fail for want of an engine, so neither needs a connection.
TEST_F(ContainerArguments, StopAndCancelWithoutARegistrationAnswerNull) {
  // The list is a temporary, but a range-based for keeps its range alive until the loop ends. The
  // pairs are copied into the two names.
  for (auto [command, args] : std::vector<std::pair<const char*, Json>>{
           {"stop_stats", {{"id", "nothing-runs-here"}}}, {"cancel_upgrade_container", {{"containerId", "web"}}}}) {
    SCOPED_TRACE(command);
    auto answer = call(command, args);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, Json(nullptr));
  }
}

}  // namespace container_arguments_cases
