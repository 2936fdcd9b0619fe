// The volume, volume browser and network commands refuse malformed
// arguments with the reader's texts before any engine request, and let
// well-formed ones through to the (absent) engine.
#include "../container_command_fixture.hpp"

#include "commands/network.hpp"
#include "commands/volume.hpp"
#include "commands/volume_browse.hpp"

#include <gtest/gtest.h>

namespace volume_network_arguments_cases {

using namespace container_test;

// Tells by the shape of the answer how far a call got. Arguments the reader refuses come back as a
// string that names the argument and the command; arguments it accepts lead to a connection
// attempt, which fails on the fixture's dead socket and comes back as an object. The first test
// expects strings and the second expects objects, so together they mark the border between
// malformed and acceptable arguments without a running engine.
class VolumeNetworkArguments : public CommandFixture {
 protected:
  // The base SetUp provides the state and the dead connection that both tests rely on; the three
  // command groups under test are then added to its table.
  void SetUp() override {
    CommandFixture::SetUp();
    commands::register_volume_commands(table);
    commands::register_volume_browse_commands(table);
    commands::register_network_commands(table);
  }
};

TEST_F(VolumeNetworkArguments, MalformedArgumentsAreRefusedByTheReaderBeforeAnyRequest) {
  struct Case {
    const char* command;
    Json args;
    // For a fault deep inside a value this is still the top-level argument: a bad label in the
    // network config is reported under `config`.
    const char* key;  // the argument the reader names
  };
  // A network config in array form, one element short: eight where the accepted one in the next
  // test has nine. Null optional fields still have to be present in this form.
  const Json c9 = {"n", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // Scalars are not converted: "true" is no boolean, 24 no subnet string and 1 no label value. The
  // prefix length must fit a signed 64-bit integer, so 24.5 fails, and so does
  // 9223372036854775808, one above the maximum.
  const std::vector<Case> cases = {
      {"list_volumes", {{"options", {{"filters", {{"dangling", "true"}}}}}}, "options"},
      {"list_volumes", {{"options", {{"filters", {{"label", {1}}}}}}}, "options"},
      {"list_volumes", {{"options", "all"}}, "options"},
      {"prune_volumes", {{"options", {{"filters", Json::array()}}}}, "options"},
      {"list_networks", {{"options", {{"filters", {{"name", "n"}}}}}}, "options"},
      {"inspect_volume", Json::object(), "name"},
      {"inspect_volume", {{"name", nullptr}}, "name"},
      {"create_volume", Json::object(), "config"},
      {"create_volume", {{"config", {{"driver", "local"}}}}, "config"},
      {"create_volume", {{"config", {{"name", "v"}, {"labels", {{"k", 1}}}}}}, "config"},
      {"remove_volume", {{"name", "v"}, {"options", {{"force", "true"}}}}, "options"},
      {"create_network", {{"config", {{"name", nullptr}}}}, "config"},
      {"create_network", {{"config", {{"name", "n"}, {"labels", {{"k", 2}}}}}}, "config"},
      {"create_network", {{"config", c9}}, "config"},
      {"create_network", {{"config", {{"name", "n"}, {"ipam", {{"config", {{{"subnet", 24}}}}}}}}}, "config"},
      {"remove_network", {{"id", 7}}, "id"},
      {"inspect_network", Json::object(), "id"},
      {"connect_container_to_network", {{"id", "n"}, {"config", Json::object()}}, "config"},
      {"connect_container_to_network",
       {{"id", "n"}, {"config", {{"container", "c"}, {"endpoint_config", {{"ip_prefix_len", 24.5}}}}}}, "config"},
      {"connect_container_to_network",
       {{"id", "n"}, {"config", {{"container", "c"}, {"endpoint_config", {{"ip_prefix_len", 9223372036854775808ULL}}}}}},
       "config"},
      {"connect_container_to_network",
       {{"id", "n"}, {"config", {{"container", "c"}, {"endpoint_config", {{"driver_opts", {{"k", 1}}}}}}}}, "config"},
      {"disconnect_container_from_network", {{"id", "n"}, {"config", {{"container", "c"}, {"force", "yes"}}}}, "config"},
      {"create_volume_browser", Json::object(), "volumeName"},
      {"remove_volume_browser", {{"containerId", 1}}, "containerId"},
      {"pull_volume_browser_image", Json::object(), "channel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    // This has to be fatal, because get<std::string>() below would throw on an object. It ends the
    // whole test, so later cases do not run after a failure here.
    ASSERT_TRUE(answer.value.is_string()) << "refused by the reader, not sent: " << answer.value.dump();
    const std::string prefix = std::string("invalid args `") + c.key + "` for command `" + c.command + "`: ";
    // rfind with start position 0 can match only at the beginning, so this is a starts-with check.
    // The reader's text after the prefix is left open.
    EXPECT_EQ(answer.value.get<std::string>().rfind(prefix, 0), 0u) << answer.value.dump();
  }
}

TEST_F(VolumeNetworkArguments, WellFormedArgumentsGetPastTheReaderToTheConnection) {
  // The full array form: a name and eight nulls, nine elements in all.
  const Json c9 = {"n", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // Keys are case-sensitive and unknown ones are ignored, so {"Labels": 5} and {"Driver": 1} pass
  // although their values would not suit the lower-case fields. Null stands for an absent option,
  // and empty names pass the reader. A config may be an array, as {"c", nullptr} is. The lowest
  // prefix length tried, -9223372036854775807, shows that the reader checks the integer's width
  // and not whether the value makes sense for a network.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"list_volumes", Json::object()},
      {"list_volumes", {{"options", nullptr}}},
      {"list_volumes", {{"options", {{"filters", {{"label", {"a=b", "c"}}}}, {"other", 1}}}}},
      {"remove_volume", {{"name", "v"}, {"options", {{"force", nullptr}}}}},
      {"prune_volumes", {{"options", {{"filters", nullptr}}}}},
      {"create_volume", {{"config", {{"name", ""}, {"driver", nullptr}, {"Labels", 5}}}}},
      {"create_network", {{"config", c9}}},
      {"create_network", {{"config", {{"name", "n"}, {"Driver", 1}, {"ipam", {nullptr, {Json::object()}, nullptr}}}}}},
      {"connect_container_to_network",
       {{"id", "n"}, {"config", {{"container", ""}, {"endpoint_config", {{"ip_prefix_len", -9223372036854775807LL}}}}}}},
      {"connect_container_to_network", {{"id", "n"}, {"config", {"c", nullptr}}}},
      {"disconnect_container_from_network", {{"id", "n"}, {"config", {{"container", "c"}}}}},
      {"check_volume_browser_image", Json::object()},
      {"create_volume_browser", {{"volumeName", "/etc"}}},
      {"remove_volume_browser", {{"containerId", "x"}}},
  };
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(std::string(command) + " " + args.dump());
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok);
    // An object means the arguments were accepted and the connection failed; a string here would
    // be a refusal by the reader. The assertion is fatal, so the key lookup below runs on an
    // object.
    ASSERT_TRUE(answer.value.is_object()) << answer.value.dump();
    EXPECT_TRUE(answer.value.contains("type"));
  }
}

}  // namespace volume_network_arguments_cases
