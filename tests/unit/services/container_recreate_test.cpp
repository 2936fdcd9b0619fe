// What an upgraded container inherits from the old one's inspect record.
#include "commands/upgrade.hpp"
#include "services/container_recreate.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace container_recreate_cases {

using engine::ContainerInspectResponse;
using engine::Json;

// Checks how the inspect record of an old container turns into the creation body of its
// replacement. A record is parsed from JSON text, reduced to what the upgrade needs, given the
// endpoint of its primary network and built into a body, which the first tests compare as one
// dumped string, so member order counts too. The later tests call single steps directly with small
// tables of cases: choosing the network, carrying volumes, naming containers and writing progress
// messages. The tests share one constant record and no changing state.
ContainerInspectResponse inspect(std::string_view json) {
  return json_codec::from_json<ContainerInspectResponse>(util::parse_json(json));
}

// The networking is worked out from the old networks and mode before the body is built. When it
// comes back empty, the body has no NetworkingConfig member.
std::string body_of(const ContainerInspectResponse& record, std::string image) {
  auto old = commands::old_container_of(record, "ref");
  auto networking = services::primary_networking_config(old.networks, old.network_mode);
  return util::dump_json(json_codec::to_json(services::build_upgrade_config(old.config, old.host_config, image, networking)));
}

// Mixes members that must survive with some that must not: "Unknown" and "KernelMemory" are absent
// from the expected body. It lists two networks while the mode names "bridge", so a body that
// carries both endpoints fails the first test.
constexpr std::string_view kRecord = R"({
  "Id": "0123456789abcdef",
  "Name": "/web",
  "Image": "sha256:old",
  "State": {"Running": true, "Status": "running"},
  "Platform": "linux",
  "RestartCount": 3,
  "Mounts": [{"Type": "bind", "Source": "/srv", "Destination": "/srv", "RW": true}],
  "Config": {
    "Hostname": "0123456789ab", "Env": ["FROM_OLD_IMAGE=1", "PATH=/bin"], "Cmd": ["sleep", "3600"],
    "Image": "reg/app:v1", "Labels": {"tier": "web"}, "ExposedPorts": {"80/tcp": {}},
    "Healthcheck": {"Test": ["CMD", "true"], "Interval": 1000000000}, "StopTimeout": 1, "Unknown": "dropped"
  },
  "HostConfig": {
    "Binds": ["/srv:/srv"], "NetworkMode": "bridge", "PortBindings": {"80/tcp": [{"HostIp": "127.0.0.1", "HostPort": "8080"}], "81/tcp": null},
    "RestartPolicy": {"Name": "unless-stopped", "MaximumRetryCount": 0}, "Memory": 67108864, "CapAdd": ["NET_ADMIN"],
    "LogConfig": {"Type": "json-file", "Config": {}}, "KernelMemory": 0
  },
  "NetworkSettings": {
    "IPAddress": "10.0.0.2",
    "Networks": {
      "bridge": {"NetworkID": "n1", "IPAddress": "10.0.0.2", "Aliases": null},
      "backend": {"IPAMConfig": {"IPv4Address": "10.1.0.9"}, "Aliases": ["api"], "NetworkID": "n2"}
    }
  }
})";

TEST(UpgradeConfig, TheOldConfigurationIsCarriedWholeWithTheImageReplaced) {
  // The expected order differs from the record's, where Env comes before ExposedPorts, so it is
  // set by the serializer and not by the input. A null inside the PortBindings map stays, since
  // "81/tcp" is a key with a value, while the null Aliases of the endpoint is left out. The
  // variables of the old image stay in Env.
  EXPECT_EQ(body_of(inspect(kRecord), "reg/app:v2"),
            R"({"Hostname":"0123456789ab","ExposedPorts":{"80/tcp":{}},"Env":["FROM_OLD_IMAGE=1","PATH=/bin"],)"
            R"("Cmd":["sleep","3600"],"Healthcheck":{"Test":["CMD","true"],"Interval":1000000000},)"
            R"("Image":"reg/app:v2","Labels":{"tier":"web"},"StopTimeout":1,)"
            R"("HostConfig":{"Memory":67108864,"Binds":["/srv:/srv"],"LogConfig":{"Type":"json-file","Config":{}},)"
            R"("NetworkMode":"bridge","PortBindings":{"80/tcp":[{"HostIp":"127.0.0.1","HostPort":"8080"}],"81/tcp":null},)"
            R"("RestartPolicy":{"Name":"unless-stopped","MaximumRetryCount":0},"CapAdd":["NET_ADMIN"]},)"
            R"("NetworkingConfig":{"EndpointsConfig":{"bridge":{"NetworkID":"n1","IPAddress":"10.0.0.2"}}}})");
}

TEST(UpgradeConfig, ARecordWithoutConfigurationGivesOnlyImageAndHostConfiguration) {
  // The mode "none" matches no network in the record, so no endpoint is sent.
  EXPECT_EQ(body_of(inspect(R"({"Name":"/x","HostConfig":{"NetworkMode":"none"}})"), "img"),
            R"({"Image":"img","HostConfig":{"NetworkMode":"none"}})");
  // A missing HostConfig is written as an empty object, not left out.
  EXPECT_EQ(body_of(inspect(R"({"Name":"/x"})"), "img"), R"({"Image":"img","HostConfig":{}})");
}

TEST(UpgradeConfig, ThePrimaryNetworkIsTheOneTheModeNamesExactly) {
  // The endpoints differ in content, so the comparison at the end of the loop notices when the
  // right key comes with the wrong endpoint.
  engine::EndpointSettings bridge, user, other, host;
  bridge.NetworkID = "b";
  user.Aliases = std::vector<std::string>{"api"};
  other.NetworkID = "o";
  host.NetworkID = "h";
  struct Case {
    const char* what;
    engine::EndpointMap networks;
    std::optional<std::string> mode;
    std::optional<std::string> primary;
  };
  // The mode must equal a network's key character for character. "default" is not translated to
  // "bridge", and "bridge" does not find "Bridge"; both give no networking at all instead of a
  // fallback to whichever network is there.
  const std::vector<Case> cases = {
      {"bridge with a user network", {{"bridge", bridge}, {"user", user}}, "bridge", "bridge"},
      {"a user network shared with two others", {{"user", user}, {"bridge", bridge}, {"other", other}}, "user", "user"},
      {"host", {{"host", host}}, "host", "host"},
      {"container:<name>", {}, "container:db", std::nullopt},
      {"no mode", {{"bridge", bridge}}, std::nullopt, std::nullopt},
      {"a mode no network has", {{"bridge", bridge}}, "default", std::nullopt},
      {"case matters", {{"Bridge", bridge}}, "bridge", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = services::primary_networking_config(c.networks, c.mode);
    ASSERT_EQ(got.has_value(), c.primary.has_value());
    if (!got) continue;
    ASSERT_TRUE(got->EndpointsConfig);
    // One endpoint is expected even for a container in three networks: the mode "user" yields
    // "user" and drops "bridge" and "other".
    ASSERT_EQ(got->EndpointsConfig->size(), 1u);
    EXPECT_EQ(got->EndpointsConfig->begin()->first, *c.primary);
    EXPECT_EQ(json_codec::to_json(got->EndpointsConfig->begin()->second), json_codec::to_json(c.networks.at(*c.primary)));
  }
}

TEST(UpgradeConfig, AnonymousVolumesAreMountedWhereTheyWere) {
  struct Case {
    const char* what;
    const char* host_config;
    const char* mounts;
    const char* carried;  // the Mounts the host configuration ends with, "" for none
  };
  // A volume is added unless its destination is already taken by a bind or mount of the host
  // configuration. Destinations are compared whole: a bind at "/data/sub" leaves "/data" free, so
  // volume "v" is added there. In "C:\srv:/data" the first colon belongs to the drive, so the
  // destination must still be read as "/data". RW false becomes ReadOnly true, while an absent RW
  // adds no ReadOnly.
  const std::vector<Case> cases = {
      {"an anonymous volume", R"({})",
       R"([{"Type":"volume","Name":"abc123","Destination":"/var/lib/data","Driver":"local","RW":true}])",
       R"([{"Target":"/var/lib/data","Source":"abc123","Type":"volume"}])"},
      {"read-only stays read-only", R"({})", R"([{"Type":"volume","Name":"v","Destination":"/d","RW":false}])",
       R"([{"Target":"/d","Source":"v","Type":"volume","ReadOnly":true}])"},
      {"a named volume given by a bind is already carried", R"({"Binds":["named:/data:rw"]})",
       R"([{"Type":"volume","Name":"named","Destination":"/data","RW":true}])", ""},
      {"a bind at the end of the text", R"({"Binds":["named:/data"]})",
       R"([{"Type":"volume","Name":"named","Destination":"/data"}])", ""},
      {"a Windows source path", R"({"Binds":["C:\\srv:/data"]})",
       R"([{"Type":"volume","Name":"x","Destination":"/data"}])", ""},
      {"a mount of the host configuration is kept as it is",
       R"({"Mounts":[{"Type":"volume","Source":"named","Target":"/data"}]})",
       R"([{"Type":"volume","Name":"named","Destination":"/data"}])",
       R"([{"Target":"/data","Source":"named","Type":"volume"}])"},
      {"a volume mount without a source gets the anonymous volume's name",
       R"({"Mounts":[{"Type":"volume","Target":"/data","ReadOnly":true}]})",
       R"([{"Type":"volume","Name":"abc123","Destination":"/data","RW":false}])",
       R"([{"Target":"/data","Source":"abc123","Type":"volume","ReadOnly":true}])"},
      {"a bind mount of the host configuration is not a volume to name",
       R"({"Mounts":[{"Type":"bind","Source":"/srv","Target":"/data"}]})",
       R"([{"Type":"volume","Name":"v","Destination":"/data"}])",
       R"([{"Target":"/data","Source":"/srv","Type":"bind"}])"},
      {"a bind at a longer path does not cover it", R"({"Binds":["/srv:/data/sub"]})",
       R"([{"Type":"volume","Name":"v","Destination":"/data"}])", R"([{"Target":"/data","Source":"v","Type":"volume"}])"},
      {"binds and tmpfs are not volumes", R"({})",
       R"([{"Type":"bind","Source":"/srv","Destination":"/srv"},{"Type":"tmpfs","Destination":"/t"}])", ""},
      {"no mounts", R"({})", R"([])", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto hc = json_codec::from_json<engine::HostConfig>(util::parse_json(c.host_config));
    auto mounts = json_codec::from_json<std::vector<engine::MountPoint>>(util::parse_json(c.mounts));
    auto out = services::with_anonymous_volumes(hc, mounts);
    if (std::string_view(c.carried).empty()) {
      // Compares the whole host configuration, so a change to its binds would show here as well.
      EXPECT_EQ(json_codec::to_json(out), json_codec::to_json(hc)) << "unchanged";
    } else {
      // The exact text also proves that a volume already listed in Mounts is completed in place
      // and not added a second time.
      ASSERT_TRUE(out.Mounts);
      EXPECT_EQ(util::dump_json(json_codec::to_json(*out.Mounts)), c.carried);
    }
  }
}

TEST(UpgradeConfig, WhatTheUpgradeReadsFromTheOldContainer) {
  // The ref comes from the caller, not from the record, and need not match the container's name.
  auto old = commands::old_container_of(inspect(kRecord), "web-ref");
  EXPECT_EQ(old.ref, "web-ref");
  EXPECT_EQ(old.id, "0123456789abcdef");
  EXPECT_EQ(old.name, "web");
  EXPECT_TRUE(old.running);
  EXPECT_FALSE(old.auto_remove);
  EXPECT_EQ(old.network_mode, "bridge");
  EXPECT_EQ(old.networks.size(), 2u);
  // This is the image ID at the top of the record; the reference inside Config is what the target
  // image falls back to.
  EXPECT_EQ(old.image_id, "sha256:old");
  EXPECT_EQ(commands::upgrade_target_image(std::nullopt, old.config), "reg/app:v1") << "the same reference again";
  EXPECT_EQ(commands::upgrade_target_image("reg/app:v2", old.config), "reg/app:v2");
  // With neither a requested image nor an old configuration the result is empty text, so a caller
  // has to handle that case.
  EXPECT_EQ(commands::upgrade_target_image(std::nullopt, {}), "");

  // Two leading slashes are removed here, not just the single one of "/web".
  auto bare = commands::old_container_of(inspect(R"({"Name":"//db","HostConfig":{"AutoRemove":true},"State":{}})"), "db");
  EXPECT_EQ(bare.name, "db");
  EXPECT_FALSE(bare.running) << "absent Running counts as stopped";
  EXPECT_TRUE(bare.auto_remove);
  // An absent mode stays empty instead of becoming a default, which the network choice above
  // treats as no networking.
  EXPECT_FALSE(bare.network_mode);

  // The name depends on the current time, so its shape is checked instead of a fixed text. The
  // match covers the whole name: nothing may follow the fourteen digits.
  auto named = commands::backup_container_name("web", std::chrono::system_clock::now());
  EXPECT_TRUE(std::regex_match(named, std::regex("web-bak-[0-9]{14}"))) << named;
  // This name has no time part, so two upgrades of the same container would ask for the same one.
  EXPECT_EQ(commands::temporary_container_name("web"), "web-upgrade-tmp");
}

TEST(UpgradeConfig, ProgressMessagesHaveThreeMembersInOrder) {
  // Compares dumped text because the page's members have a fixed order and an absent value must
  // appear as null, unlike in the container body, where it is left out.
  auto page_message = [](commands::UpgradeProgress p) { return util::dump_json(json_codec::to_json(p)); };
  EXPECT_EQ(page_message({commands::UpgradeStep::BackingUp, "Stopping container", std::nullopt}),
            R"({"step":"BackingUp","message":"Stopping container","pull_progress":null})");
  // Just the status is set, so the four other members must still be written as null.
  registry::PullProgress p;
  p.status = "Downloading";
  EXPECT_EQ(page_message({commands::UpgradeStep::PullingImage, "Downloading", p}),
            R"({"step":"PullingImage","message":"Downloading","pull_progress":{"status":"Downloading",)"
            R"("progress":null,"progress_detail":null,"id":null,"error":null}})");
  EXPECT_EQ(util::dump_json(json_codec::to_json(commands::UpgradeResult{"abc", std::nullopt})),
            R"({"new_container_id":"abc","backup_container_name":null})");
}

}  // namespace container_recreate_cases
