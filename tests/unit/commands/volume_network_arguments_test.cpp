// The volume, volume browser and network commands refuse malformed
// arguments with the reader's texts before any engine request, and let
// well-formed ones through to the (absent) engine.
#include "../container_command_fixture.hpp"

#include "commands/network.hpp"
#include "commands/volume.hpp"
#include "commands/volume_browse.hpp"

#include <gtest/gtest.h>

namespace {

using namespace container_test;

class VolumeNetworkArguments : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    commands::register_volume_commands(table);
    commands::register_volume_browse_commands(table);
    commands::register_network_commands(table);
  }
};

TEST_F(VolumeNetworkArguments, MalformedArgumentsAreRefusedWithTheReadersText) {
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const Json c9 = {"n", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  const std::vector<Case> cases = {
      {"list_volumes", {{"options", {{"filters", {{"dangling", "true"}}}}}}, "?"},
      {"list_volumes", {{"options", {{"filters", {{"label", {1}}}}}}}, "?"},
      {"list_volumes", {{"options", "all"}}, "?"},
      {"prune_volumes", {{"options", {{"filters", Json::array()}}}}, "?"},
      {"list_networks", {{"options", {{"filters", {{"name", "n"}}}}}}, "?"},
      {"inspect_volume", Json::object(), "?"},
      {"inspect_volume", {{"name", nullptr}}, "?"},
      {"create_volume", Json::object(), "?"},
      {"create_volume", {{"config", {{"driver", "local"}}}}, "?"},
      {"create_volume", {{"config", {{"name", "v"}, {"labels", {{"k", 1}}}}}}, "?"},
      {"remove_volume", {{"name", "v"}, {"options", {{"force", "true"}}}}, "?"},
      {"create_network", {{"config", {{"name", nullptr}}}}, "?"},
      {"create_network", {{"config", {{"name", "n"}, {"labels", {{"k", 2}}}}}}, "?"},
      {"create_network", {{"config", c9}}, "?"},
      {"create_network", {{"config", {{"name", "n"}, {"ipam", {{"config", {{{"subnet", 24}}}}}}}}}, "?"},
      {"remove_network", {{"id", 7}}, "?"},
      {"inspect_network", Json::object(), "?"},
      {"connect_container_to_network", {{"id", "n"}, {"config", Json::object()}}, "?"},
      {"connect_container_to_network",
       {{"id", "n"}, {"config", {{"container", "c"}, {"endpoint_config", {{"ip_prefix_len", 24.5}}}}}}, "?"},
      {"connect_container_to_network",
       {{"id", "n"}, {"config", {{"container", "c"}, {"endpoint_config", {{"ip_prefix_len", 9223372036854775808ULL}}}}}},
       "?"},
      {"connect_container_to_network",
       {{"id", "n"}, {"config", {{"container", "c"}, {"endpoint_config", {{"driver_opts", {{"k", 1}}}}}}}}, "?"},
      {"disconnect_container_from_network", {{"id", "n"}, {"config", {{"container", "c"}, {"force", "yes"}}}}, "?"},
      {"create_volume_browser", Json::object(), "?"},
      {"remove_volume_browser", {{"containerId", 1}}, "?"},
      {"pull_volume_browser_image", Json::object(), "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, Json(c.error));
  }
}

TEST_F(VolumeNetworkArguments, WellFormedArgumentsGetPastTheReaderToTheConnection) {
  const Json c9 = {"n", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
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
    ASSERT_TRUE(answer.value.is_object()) << answer.value.dump();
    EXPECT_TRUE(answer.value.contains("type"));
  }
}

}  // namespace
