// How a saved container record becomes the restored container's create
// request, which volume gets which data, and what a preview reads from the
// saved record.
#include "services/restore_settings.hpp"

#include <gtest/gtest.h>

namespace restore_settings_cases {

using namespace services::backup;
using util::Json;

// Checks how a saved container record is turned into a create request, and what can be told about
// that restore beforehand. plan_volumes first settles the target of each volume and whether it is
// filled or cleared; restored_create then combines those plans with the record, the strategy, the
// chosen ports and the volume names known to exist. Its result holds the request body and the
// networks left to join afterwards. The preview functions read the same kind of record without
// building a request, and one test compares their answer with the body that would be sent. Records
// are written as literal JSON.
const Json kBinds = Json::parse(R"({
  "HostConfig": {"Binds": ["data:/var/lib/app", "/srv/logs:/logs:ro", "cache:/cache:rw", "conf/app:/etc/app"]}
})");

std::vector<VolumePlan> plans_for(VolumeConflictStrategy strategy, std::set<std::string> existing) {
  // Only data and cache are planned, so other sources in a record show what happens to entries
  // without a plan.
  return plan_volumes({"data", "cache"}, strategy, existing);
}

TEST(RestoreSettings, VolumePlansFollowTheStrategy) {
  struct Case {
    VolumeConflictStrategy strategy;
    bool exists;
    std::string target;
    bool fill, clear;
  };
  // Only overwriting a volume that exists clears it first. Skip leaves an existing volume
  // untouched, neither filled nor cleared, but still fills a missing one. Rename changes the
  // target only when the name is taken, so a free name stays as it was.
  const std::vector<Case> cases = {
      {VolumeConflictStrategy::Overwrite, true, "data", true, true},
      {VolumeConflictStrategy::Overwrite, false, "data", true, false},
      {VolumeConflictStrategy::Skip, true, "data", false, false},
      {VolumeConflictStrategy::Skip, false, "data", true, false},
      {VolumeConflictStrategy::Rename, true, "data-restored", true, false},
      {VolumeConflictStrategy::Rename, false, "data", true, false},
  };
  for (const auto& c : cases) {
    auto plans = plan_volumes({"data"}, c.strategy, c.exists ? std::set<std::string>{"data"} : std::set<std::string>{});
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].target, c.target) << static_cast<int>(c.strategy) << c.exists;
    EXPECT_EQ(plans[0].fill, c.fill) << static_cast<int>(c.strategy) << c.exists;
    EXPECT_EQ(plans[0].clear, c.clear) << static_cast<int>(c.strategy) << c.exists;
  }
}

TEST(RestoreSettings, BindsKeepVolumesUnderTheirPlannedNamesAndDropHostPaths) {
  // Rename with "data" existing: the container mounts the volume the data goes to.
  auto renamed = restored_create(kBinds, "app:1", plans_for(VolumeConflictStrategy::Rename, {"data"}),
                                 VolumeConflictStrategy::Rename, std::nullopt, {});
  // data is taken and gets its new name, while cache is free and keeps both its name and its rw
  // option. /srv/logs and conf/app contain a slash, which makes them host paths, and they are
  // dropped.
  EXPECT_EQ(renamed.body["HostConfig"]["Binds"], Json::parse(R"(["data-restored:/var/lib/app", "cache:/cache:rw"])"));
  // Both strategies mount the volume under its old name; they differ only in what the plans do
  // with the data, so the binds come out the same.
  for (auto strategy : {VolumeConflictStrategy::Overwrite, VolumeConflictStrategy::Skip}) {
    auto kept = restored_create(kBinds, "app:1", plans_for(strategy, {"data"}), strategy, std::nullopt, {});
    EXPECT_EQ(kept.body["HostConfig"]["Binds"], Json::parse(R"(["data:/var/lib/app", "cache:/cache:rw"])"));
  }
  // A named volume that was not backed up keeps its entry; under Rename it is looked up.
  Json other = Json::parse(R"({"HostConfig": {"Binds": ["shared:/s", "C:\\work:/src", "/only/host:/h"]}})");
  auto plans = plans_for(VolumeConflictStrategy::Rename, {});
  // The source is the text before the first colon, so C:\work:/src yields C, which has no slash
  // and is looked up like a volume name. /only/host is a path and is not looked up.
  EXPECT_EQ(rename_lookups(other, plans), (std::vector<std::string>{"shared", "C"}));
  // The last argument holds the looked-up names that exist. shared is in it and gets the suffix; C
  // is not, so its entry stays unchanged.
  auto made = restored_create(other, "app:1", plans, VolumeConflictStrategy::Rename, std::nullopt, {"shared"});
  EXPECT_EQ(made.body["HostConfig"]["Binds"], Json::parse(R"(["shared-restored:/s", "C:\\work:/src"])"));
  // Nothing left: no Binds at all.
  Json host_only = Json::parse(R"({"HostConfig": {"Binds": ["/a:/b"]}})");
  auto none = restored_create(host_only, "app:1", {}, VolumeConflictStrategy::Skip, std::nullopt, {});
  EXPECT_FALSE(none.body["HostConfig"].contains("Binds"));
}

TEST(RestoreSettings, MountsDropBindsAndVolumesNoMountNamesGoBackToTheirPath) {
  // HostConfig.Mounts is what was asked for when the container was created, and the outer Mounts
  // is what it really had. Comparing the two reveals volumes that were mounted without being named
  // in the request.
  Json saved = Json::parse(R"({
    "HostConfig": {"Mounts": [{"Type": "bind", "Source": "/srv", "Target": "/srv"},
                              {"Type": "volume", "Source": "data", "Target": "/data"}]},
    "Mounts": [{"Type": "volume", "Name": "data", "Destination": "/data", "RW": true},
               {"Type": "volume", "Name": "0123abcd", "Destination": "/var/anon", "RW": true},
               {"Type": "volume", "Name": "ro0", "Destination": "/ro", "RW": false}]
  })");
  // ro0 is left out of the existing names, so under Rename it keeps its own name while the other
  // two get the suffix.
  auto plans = plan_volumes({"data", "0123abcd", "ro0"}, VolumeConflictStrategy::Rename, {"data", "0123abcd"});
  auto made = restored_create(saved, "app:1", plans, VolumeConflictStrategy::Rename, std::nullopt, {});
  const Json& host = made.body["HostConfig"];
  ASSERT_EQ(host["Mounts"].size(), 1u);
  // data is already covered by this mount, so it must not turn up again among the binds; two
  // mounts on /data would clash.
  EXPECT_EQ(host["Mounts"][0]["Source"], "data-restored");
  // The anonymous volume is no longer left unmounted.
  EXPECT_EQ(host["Binds"], Json::parse(R"(["0123abcd-restored:/var/anon", "ro0:/ro:ro"])"));
}

TEST(RestoreSettings, PublishedPortsUseTheSavedProtocols) {
  // Container port 53 is saved under both protocols and 80 under tcp alone, which is what the
  // cases below draw on.
  Json saved = Json::parse(R"({"HostConfig": {"PortBindings": {
    "53/udp": [{"HostPort": "5353"}], "53/tcp": [{"HostPort": "5353"}], "80/tcp": [{"HostPort": "8080"}]}}})");
  struct Case {
    std::optional<std::vector<PortMapping>> ports;
    Json expected;  // null: no PortBindings
  };
  // A mapping is host port, then container port. It is published under every protocol saved for
  // that container port, so 1053 to 53 gives both a udp and a tcp entry; 443 was not saved and
  // becomes tcp. Of two mappings to port 80 the later one wins, leaving 9090. Absent and empty
  // lists both publish nothing, so the saved bindings are not carried over by themselves.
  const std::vector<Case> cases = {
      {std::nullopt, nullptr},
      {std::vector<PortMapping>{}, nullptr},
      {std::vector<PortMapping>{{8080, 80}, {8443, 443}},
       Json::parse(R"({"80/tcp": [{"HostIp": "", "HostPort": "8080"}], "443/tcp": [{"HostIp": "", "HostPort": "8443"}]})")},
      {std::vector<PortMapping>{{8080, 80}, {9090, 80}}, Json::parse(R"({"80/tcp": [{"HostIp": "", "HostPort": "9090"}]})")},
      {std::vector<PortMapping>{{1053, 53}},
       Json::parse(R"({"53/udp": [{"HostIp": "", "HostPort": "1053"}], "53/tcp": [{"HostIp": "", "HostPort": "1053"}]})")},
  };
  for (const auto& c : cases) {
    auto made = restored_create(saved, "app:1", {}, VolumeConflictStrategy::Skip, c.ports, {});
    const Json& host = made.body["HostConfig"];
    if (c.expected.is_null()) {
      EXPECT_FALSE(host.contains("PortBindings")) << host.dump();
    } else {
      ASSERT_TRUE(host.contains("PortBindings"));
      // Member order carries no meaning.
      EXPECT_EQ(Json::parse(host["PortBindings"].dump()).size(), c.expected.size());
      for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
        EXPECT_EQ(host["PortBindings"][it.key()], it.value()) << host.dump();
    }
  }
}

TEST(RestoreSettings, ConfigMembersAndNetworksAreCarriedByTheirRules) {
  // Mixes well-formed members with ones of the wrong type, because the rules differ: a list may
  // lose single items, a map may be lost whole, and the host configuration is taken entirely or
  // not at all.
  Json saved = Json::parse(R"({
    "Config": {"Env": ["A=1", 5, "B=2"], "Cmd": ["run"], "WorkingDir": "/w", "User": 7, "Tty": true,
               "Labels": {"a": "1", "b": 2}, "ExposedPorts": {"80/tcp": {}}, "Hostname": "h"},
    "HostConfig": {"RestartPolicy": {"Name": "always"}, "Privileged": "yes"},
    "NetworkSettings": {"Networks": {
      "web": {"Aliases": ["w"], "MacAddress": "02:42:ac:11:00:02", "IPAddress": "172.18.0.2"},
      "backend": {"MacAddress": "02:42:ac:11:00:03", "Unknown": 1}}}
  })");
  auto made = restored_create(saved, "app:1", {}, VolumeConflictStrategy::Skip, std::nullopt, {});
  const Json& body = made.body;
  EXPECT_EQ(body["Image"], "app:1");
  // The number 5 is filtered out and the strings around it stay in order.
  EXPECT_EQ(body["Env"], Json::parse(R"(["A=1", "B=2"])"));
  EXPECT_EQ(body["WorkingDir"], "/w");
  EXPECT_FALSE(body.contains("User"));
  // One value that is not a string drops the whole map, including the valid label a.
  EXPECT_FALSE(body.contains("Labels"));
  // Tty and Hostname have the right types in the record but are still not carried.
  EXPECT_FALSE(body.contains("Tty"));
  EXPECT_FALSE(body.contains("Hostname"));
  EXPECT_EQ(body["ExposedPorts"], Json::parse(R"({"80/tcp": {}})"));
  // A member of the wrong type empties the whole host configuration.
  EXPECT_EQ(body["HostConfig"], Json::object());
  // The smaller name is joined at creation, the rest afterwards; no MAC address is carried.
  EXPECT_EQ(body["NetworkingConfig"]["EndpointsConfig"], Json::parse(R"({"backend": {}})"));
  ASSERT_EQ(made.extra.size(), 1u);
  EXPECT_EQ(made.extra[0].first, "web");
  // Aliases and the IP address survive for a network joined later; only the MAC address is gone.
  EXPECT_EQ(made.extra[0].second, Json::parse(R"({"Aliases": ["w"], "IPAddress": "172.18.0.2"})"));
}

TEST(RestoreSettings, ImageReferencesSplitAtTheTag) {
  using Split = std::optional<std::pair<std::string, std::string>>;
  // A colon starts a tag only after the last slash, so in host:5000/app it belongs to the port and
  // the tag defaults to latest. A reference by digest has no tag to split off and gives no result.
  const std::vector<std::pair<std::string, Split>> cases = {
      {"nginx:1.25", std::pair{"nginx", "1.25"}},
      {"myapp", std::pair{"myapp", "latest"}},
      {"host:5000/app", std::pair{"host:5000/app", "latest"}},
      {"host:5000/team/app:2", std::pair{"host:5000/team/app", "2"}},
      {"app@sha256:abcd", std::nullopt},
  };
  for (const auto& [image, expected] : cases) EXPECT_EQ(split_image_reference(image), expected) << image;
}

TEST(RestoreSettings, NetworkCreateBodyTakesOnlyWellFormedMembers) {
  // Labels holds a number and Options only strings, so the same rule for maps shows both of its
  // outcomes. Driver is left out to bring up the default, bridge.
  Json saved = Json::parse(R"({"Internal": true, "Labels": {"a": 1}, "Options": {"mtu": "1400"},
    "IPAM": {"Driver": "default", "Config": [{"Subnet": "10.9.0.0/24", "Gateway": "10.9.0.1"}]}})");
  auto body = network_create_body("net", saved);
  EXPECT_EQ(body["Driver"], "bridge");
  EXPECT_EQ(body["Internal"], true);
  EXPECT_EQ(body["Labels"], Json::object());
  EXPECT_EQ(body["Options"], Json::parse(R"({"mtu": "1400"})"));
  EXPECT_EQ(body["IPAM"]["Config"][0]["Subnet"], "10.9.0.0/24");
  // A Config that is not a list empties the whole IPAM object instead of only that member.
  EXPECT_EQ(network_create_body("n", Json::parse(R"({"IPAM": {"Config": 3}})"))["IPAM"], Json::object());
}

TEST(RestoreSettings, PreviewReadsBindsPortsAndNetworkDifferences) {
  Json saved = Json::parse(R"({"HostConfig": {
    "Binds": ["data:/data", "/host/logs:/logs:ro", "relative/dir:/y", "C:\\work:/src", "plainname", 7],
    "PortBindings": {"80/tcp": [{"HostIp": "", "HostPort": "8080"}], "53/udp": [{"HostPort": "5353"}],
                     "443/tcp": [{"HostPort": ""}], "9000/tcp": null}}})");
  // data was backed up as a volume and is not listed. The other entries left out have no slash
  // before the first colon, no colon at all, or are not strings. The entries that remain are given
  // word for word, options included.
  EXPECT_EQ(recorded_bind_mounts(saved, {"data"}), (std::vector<std::string>{"/host/logs:/logs:ro", "relative/dir:/y"}));
  // An empty host port and a null binding give no mapping. The protocol is not part of the result,
  // so the udp binding is shown as plain 5353 to 53.
  EXPECT_EQ(saved_port_bindings(saved), (std::vector<PortMapping>{{5353, 53}, {8080, 80}}));

  Json net = Json::parse(R"({"Driver": "bridge", "Labels": {"a": "1"}, "IPAM": {"Driver": "default", "Config": []}})");
  // The same network with its members in another order, also inside IPAM, must not count as
  // different.
  EXPECT_TRUE(network_mismatch(net, Json::parse(R"({"IPAM": {"Config": [], "Driver": "default"},
    "Labels": {"a": "1"}, "Driver": "bridge"})")).empty());
  // Internal is missing on one side and false on the other, and that is reported as a difference.
  // Driver and IPAM agree, so only two names come back, written in lower case.
  EXPECT_EQ(network_mismatch(net, Json::parse(R"({"Driver": "bridge", "Labels": {}, "Internal": false,
    "IPAM": {"Driver": "default", "Config": []}})")),
            (std::vector<std::string>{"internal", "labels"}));
}

TEST(RestoreSettings, HostAccessSettingsAreListed) {
  Json saved = Json::parse(R"({"HostConfig": {"Privileged": true, "CapAdd": ["NET_ADMIN", "SYS_ADMIN"],
    "Devices": [{"PathOnHost": "/dev/fuse", "PathInContainer": "/dev/fuse"}], "PidMode": "host", "IpcMode": "private",
    "NetworkMode": "host", "SecurityOpt": ["seccomp=unconfined", "no-new-privileges"]}})");
  // Added capabilities are all listed, but of the security options only the one that loosens
  // confinement is; no-new-privileges restricts the container. A private IpcMode reaches nothing
  // on the host and is left out as well.
  EXPECT_EQ(host_access_settings(saved),
            (std::vector<std::string>{"Privileged", "CapAdd: NET_ADMIN, SYS_ADMIN", "Devices: /dev/fuse",
                                      "PidMode: host", "NetworkMode: host", "SecurityOpt: seccomp=unconfined"}));
  EXPECT_TRUE(host_access_settings(Json::parse(R"({"HostConfig": {"NetworkMode": "bridge"}})")).empty());
}

// Each setting that reaches into the host or into another container is named
// when, and only when, the restore would send it.
TEST(RestoreSettings, EveryHostAccessTheRestoreAppliesIsNamed) {
  // The paths that are hidden or read-only by default. The case that uses this text expects no
  // names, whereas a saved list lacking some of these paths is reported with the missing ones.
  const std::string defaults = R"("MaskedPaths": ["/proc/asound", "/proc/acpi", "/proc/kcore", "/proc/keys",
    "/proc/latency_stats", "/proc/timer_list", "/proc/timer_stats", "/proc/sched_debug", "/proc/scsi", "/sys/firmware"],
    "ReadonlyPaths": ["/proc/bus", "/proc/fs", "/proc/irq", "/proc/sys", "/proc/sysrq-trigger"])";
  struct Case {
    std::string host;  // members of the saved HostConfig
    // Expected lines in their exact order. That order is fixed and does not follow the record:
    // UsernsMode is named before CgroupnsMode although it was saved after it. The text before the
    // first colon must be the HostConfig member, since the second check below looks it up.
    std::vector<std::string> named;
  } cases[] = {
      {R"("Mounts": [{"Type": "volume", "Source": "hostdir", "Target": "/mnt",
         "VolumeOptions": {"DriverConfig": {"Name": "local", "Options": {"type": "none", "o": "bind", "device": "/home/user"}}}}])",
       {"Mounts: volume hostdir with device=/home/user,o=bind,type=none"}},
      {R"("Mounts": [{"Type": "volume", "Source": "nfs", "Target": "/n", "VolumeOptions": {"DriverConfig": {"Name": "rexray"}}},
                     {"Type": "volume", "Source": "plain", "Target": "/p"}, {"Type": "bind", "Source": "/etc", "Target": "/e"}])",
       {"Mounts: volume nfs of driver rexray"}},
      {R"("VolumesFrom": ["db:ro"])", {"VolumesFrom: db:ro"}},
      {R"("MaskedPaths": [])", {"MaskedPaths: none"}},
      {R"("MaskedPaths": ["/proc/kcore"], "ReadonlyPaths": [])",
       {"MaskedPaths: without /proc/asound, /proc/acpi, /proc/keys, /proc/latency_stats, /proc/timer_list, "
        "/proc/timer_stats, /proc/sched_debug, /proc/scsi, /sys/firmware",
        "ReadonlyPaths: none"}},
      {R"("DeviceCgroupRules": ["a *:* rwm"])", {"DeviceCgroupRules: a *:* rwm"}},
      {R"("DeviceRequests": [{"Driver": "nvidia", "Count": -1, "Capabilities": [["gpu"]]}])", {"DeviceRequests: nvidia"}},
      {R"("PidMode": "container:db", "CgroupnsMode": "host", "UsernsMode": "host")",
       {"PidMode: container:db", "UsernsMode: host", "CgroupnsMode: host"}},
      {R"("SecurityOpt": ["systempaths=unconfined", "apparmor=unconfined", "label=disable"])",
       {"SecurityOpt: systempaths=unconfined, apparmor=unconfined, label=disable"}},
      // An engine's ordinary record: its own defaults name nothing.
      {defaults + R"(, "NetworkMode": "bridge", "IpcMode": "private", "CgroupnsMode": "private")", {}},
      // A member of the wrong type makes the restore send an empty host configuration: nothing to name.
      {R"("Privileged": true, "CapAdd": "SYS_ADMIN")", {}},
  };
  for (const auto& c : cases) {
    // The fragment holds members without their braces, so the braces are added here; this is also
    // why the defaults text can be joined to further members with a comma.
    Json saved = Json::parse("{\"HostConfig\": {" + c.host + "}}");
    EXPECT_EQ(host_access_settings(saved), c.named) << c.host;
    // Whatever is named is really in what the restore sends.
    auto body = restored_create(saved, "img:1", {}, VolumeConflictStrategy::Overwrite, std::nullopt, {}).body;
    for (const auto& line : c.named) {
      // "PidMode: container:db" gives PidMode, because the cut is made at the first colon. A line
      // without a colon would be kept whole.
      std::string member = line.substr(0, line.find(':'));
      EXPECT_TRUE(body["HostConfig"].contains(member)) << member << " is named but not restored";
    }
  }
}

TEST(RestoreSettings, CommitRepositoryNamesAreValid) {
  // A name that is already valid stays untouched, so my_app.v2-x keeps its underscore. Otherwise
  // it is lower-cased and underscores become hyphens, as in web-server, and separators at the ends
  // are removed. If nothing is left, as for three hyphens, the name is container.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"web", "web"}, {"my_app.v2-x", "my_app.v2-x"}, {"MyApp", "myapp"}, {"Web_Server", "web-server"},
      {"_odd_", "odd"}, {"---", "container"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(commit_repository_name(name), expected) << name;
}

}  // namespace restore_settings_cases
