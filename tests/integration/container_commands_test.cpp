// The container, process, statistics and engine-information commands against
// the private dockerd: real containers, real errors.
#include "container_engine_fixture.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>

namespace container_commands_cases {

using namespace container_test;

// Sends commands by name to a running engine through `call` and checks each answer against what
// the engine itself then reports, by inspection, listing or a direct request. `ok` expects success
// and hands back the result, while `app_error` serves the calls that must fail. A test usually
// builds up one container's history, so its steps depend on their order: a later check relies on
// the state the earlier one left. Listings go through `list`, which narrows them to the test's own
// label, whereas the summary and overview commands take no filter and may see containers of other
// tests.
class ContainerCommands : public EngineFixture {
 protected:
  // list_container with the test label and whatever else `options` says.
  Json list(Json options = Json::object()) {
    // Set last, so a `filters` entry in `options` is replaced. `options` is a copy and the
    // caller's object stays as it was.
    options["filters"] = own_filter();
    auto a = call("list_container", {{"options", options}});
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
    // After a failure the error value is returned and the test carries on with it.
    EXPECT_TRUE(a.ok) << a.value.dump();
    return a.value;
  }
  // Commands without a result answer null, so callers compare the return value with nullptr. The
  // thirty seconds leave room for slow steps such as stopping or committing.
  Json ok(const std::string& command, Json args) {
    auto a = call(command, std::move(args), 30s);
    EXPECT_TRUE(a.ok) << command << ": " << a.value.dump();
    return a.value;
  }
};

// Follows one container that is created but not started through inspect, list and a second
// creation under the same name.
TEST_F(ContainerCommands, CreateWithOptionsThenInspectAndListShowThem) {
  // Brace lists become a JSON object only when each element is itself a pair starting with a
  // string; otherwise they become an array. So {"sleep", "3600"} is a list of two strings, while
  // the pairs under Labels form an object. The container is made without the fixture's `create`,
  // so it must carry the test label itself or `list` would not find it. NotAnApiField checks that
  // an unknown key does not make creation fail.
  Json config = {
      {"Image", engine_test::test_image()},
      {"Cmd", {"sleep", "3600"}},
      {"Env", {"GREETING=hello world"}},
      {"Labels", {{kTestLabel, test_name()}, {"tier", "web"}}},
      {"StopSignal", "SIGKILL"},
      {"ExposedPorts", {{"80/tcp", Json::object()}}},
      {"NotAnApiField", true},
      {"HostConfig",
       {{"Memory", 64 * 1024 * 1024},
        {"RestartPolicy", {{"Name", "on-failure"}, {"MaximumRetryCount", 2}}},
        {"PortBindings", {{"80/tcp", {{{"HostIp", "127.0.0.1"}, {"HostPort", ""}}}}}}}},
  };
  auto created = ok("create_container", {{"params", {{"name", "twk-create.1_a"}}}, {"config", config}});
  ASSERT_TRUE(created.contains("Id"));
  EXPECT_TRUE(created["Warnings"].is_array());
  const std::string id = created["Id"];

  auto record = ok("inspect_container_config", {{"name", "twk-create.1_a"}});
  EXPECT_EQ(record["Id"], id);
  EXPECT_EQ(record["Name"], "/twk-create.1_a") << "inspect keeps the engine's leading slash";
  EXPECT_EQ(record["State"]["Status"], "created") << "creation starts nothing";
  EXPECT_EQ(record["Config"]["Env"][0], "GREETING=hello world");
  EXPECT_EQ(record["Config"]["Labels"]["tier"], "web");
  // 64 * 1024 * 1024 is 67108864 bytes; the limit must come back as the same number, not rounded
  // or as text.
  EXPECT_EQ(record["HostConfig"]["Memory"], 64 * 1024 * 1024);
  EXPECT_EQ(record["HostConfig"]["RestartPolicy"]["MaximumRetryCount"], 2);
  EXPECT_EQ(record["HostConfig"]["PortBindings"]["80/tcp"][0]["HostIp"], "127.0.0.1");
  // Only the top-level values are checked for null here, not those nested inside them.
  for (auto it = record.begin(); it != record.end(); ++it) EXPECT_FALSE(it.value().is_null()) << it.key();

  auto stopped = list({{"all", true}});
  // ASSERT, since the next lines index element 0, which an empty list does not have.
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0]["Names"], Json::array({"twk-create.1_a"})) << "names come without their slash";
  EXPECT_EQ(stopped[0]["State"], "created");
  EXPECT_FALSE(stopped[0].contains("SizeRootFs")) << "not asked for, so absent rather than null";
  EXPECT_TRUE(list().empty()) << "without all only running containers are listed";
  auto sized = list({{"all", true}, {"size", true}});
  ASSERT_EQ(sized.size(), 1u);
  EXPECT_TRUE(sized[0].contains("SizeRootFs"));

  // The configuration is the one that was accepted above, so the name already in use is the only
  // reason left for a refusal.
  auto duplicate = app_error(call("create_container", {{"params", {{"name", "twk-create.1_a"}}}, {"config", config}}));
  EXPECT_EQ(duplicate["type"], "DockerApiError");
  EXPECT_TRUE(duplicate["message"].get<std::string>().starts_with("Docker responded with status code 409: "))
      << duplicate;
}

// Whether `actual` holds everything `expected` says: objects by their keys (the
// engine adds defaults of its own), lists element by element.
::testing::AssertionResult holds(const Json& actual, const Json& expected, const std::string& at) {
  // Only the expected keys are visited, so extra ones in `actual` pass. Expected {"Memory": 1}
  // holds in {"Memory": 1, "CpuShares": 0}, but the other way round fails. An empty expected
  // object, as under ExposedPorts, matches any object.
  if (expected.is_object()) {
    if (!actual.is_object()) return ::testing::AssertionFailure() << at << ": " << actual.dump();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      // Must come before the index below: `actual` is const, and reading a missing key of a const
      // JSON object is undefined behaviour.
      if (!actual.contains(it.key())) return ::testing::AssertionFailure() << at << "." << it.key() << " is missing";
      // The path grows with each level, so a failure names the exact place, such as
      // HostConfig.Ulimits[0].Soft.
      auto r = holds(actual[it.key()], it.value(), at + "." + it.key());
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  if (expected.is_array()) {
    // Lists must agree in length and order, unlike objects. An element added by the engine is
    // therefore a failure, which is why the caller checks Env separately.
    if (!actual.is_array() || actual.size() != expected.size())
      return ::testing::AssertionFailure() << at << ": " << actual.dump() << " for " << expected.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      auto r = holds(actual[i], expected[i], at + "[" + std::to_string(i) + "]");
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  // Scalars and null end up here. JSON numbers compare by value, so signed and unsigned forms of
  // the same number are equal.
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << at << ": " << actual.dump() << " for " << expected.dump();
}

// Each option a pasted docker run line or the creation form can set reaches the
// engine through the typed create record: a key that record lacked would be
// dropped without a word, and the container made without the option.
TEST_F(ContainerCommands, EveryOptionOfTheCreationDialogReachesTheEngine) {
  const std::string volume = "twk-create-options-vol";
  // Listed before any container exists, so the name is already recorded if an ASSERT ends the test
  // early. The volume itself is named by the first case's mount.
  volumes.push_back(volume);
  struct Case {
    const char* name;
    Json config;  // top-level keys, with HostConfig
  };
  // Two cases are needed because the engine refuses some options together: NanoCpus with CpuPeriod
  // or CpuQuota, and AutoRemove with a restart policy. Health check times are in nanoseconds, so
  // 30000000000 is 30 s and would not fit in 32 bits. MemorySwap counts memory and swap together:
  // 128 MiB with a 64 MiB memory limit leaves 64 MiB of swap, and it may not be below the memory
  // limit.
  const std::vector<Case> cases = {
      {"twk-options-a",
       {{"Hostname", "box"},
        {"Domainname", "example.test"},
        {"User", "1000:1000"},
        {"AttachStdin", true},
        {"AttachStdout", true},
        {"AttachStderr", false},
        {"Tty", true},
        {"OpenStdin", true},
        {"Env", {"A=1", "B=two words"}},
        {"Entrypoint", {"sleep"}},
        {"Cmd", {"3600"}},
        {"WorkingDir", "/tmp"},
        {"StopSignal", "SIGKILL"},
        {"StopTimeout", 7},
        {"MacAddress", "02:42:ac:11:00:99"},
        {"ExposedPorts", {{"80/tcp", Json::object()}, {"53/udp", Json::object()}}},
        {"Volumes", {{"/data", Json::object()}}},
        {"Labels", {{"tier", "web"}, {"", "empty key"}}},
        {"Healthcheck",
         {{"Test", {"CMD-SHELL", "true"}}, {"Interval", 30000000000}, {"Timeout", 5000000000}, {"Retries", 3},
          {"StartPeriod", 1000000000}}},
        {"Shell", {"/bin/sh", "-c"}},
        {"HostConfig",
         {{"Binds", {"/tmp:/host:ro"}},
          {"PortBindings", {{"80/tcp", {{{"HostIp", "127.0.0.1"}, {"HostPort", ""}}}}, {"53/udp", {{{"HostPort", ""}}}}}},
          {"RestartPolicy", {{"Name", "on-failure"}, {"MaximumRetryCount", 3}}},
          {"ReadonlyRootfs", true},
          {"Init", true},
          {"PublishAllPorts", true},
          {"NetworkMode", "bridge"},
          {"IpcMode", "private"},
          {"CgroupnsMode", "host"},
          {"Runtime", "runc"},
          {"CpusetCpus", "0"},
          {"CpusetMems", "0"},
          {"VolumeDriver", "local"},
          {"LogConfig", {{"Type", "json-file"}, {"Config", {{"max-size", "10m"}, {"max-file", "3"}}}}},
          {"CpuPeriod", 100000},
          {"CpuQuota", 50000},
          {"CpuShares", 512},
          {"BlkioWeight", 300},
          {"MemorySwappiness", 10},
          {"OomScoreAdj", 100},
          {"PidsLimit", 64},
          {"Memory", 64 * 1024 * 1024},
          {"MemorySwap", 128 * 1024 * 1024},
          {"MemoryReservation", 32 * 1024 * 1024},
          {"ShmSize", 16 * 1024 * 1024},
          {"Dns", {"192.0.2.53"}},
          {"DnsSearch", {"example.test"}},
          {"DnsOptions", {"ndots:1"}},
          {"ExtraHosts", {"db:192.0.2.2"}},
          {"SecurityOpt", {"no-new-privileges"}},
          {"CapAdd", {"NET_ADMIN"}},
          {"CapDrop", {"MKNOD"}},
          {"DeviceCgroupRules", {"c 1:3 mr"}},
          {"GroupAdd", {"audio"}},
          {"Devices", {{{"PathOnHost", "/dev/null"}, {"PathInContainer", "/dev/twk-null"}, {"CgroupPermissions", "rwm"}}}},
          {"Ulimits", {{{"Name", "nofile"}, {"Soft", 1024}, {"Hard", 2048}}}},
          {"Sysctls", {{"net.core.somaxconn", "1024"}}},
          {"Tmpfs", {{"/run/twk", "size=1m"}}},
          {"Mounts",
           {{{"Type", "volume"}, {"Source", volume}, {"Target", "/vol"}, {"ReadOnly", true}},
            {{"Type", "tmpfs"}, {"Target", "/scratch"}}}}}}}},
      {"twk-options-b",
       {{"NetworkDisabled", true},
        {"HostConfig",
         {{"NanoCpus", 500000000},
          {"AutoRemove", true},
          {"Privileged", true},
          {"OomKillDisable", false},
          {"DeviceRequests", {{{"Count", -1}, {"Capabilities", {{"gpu"}}}}}},
          {"UTSMode", "host"},
          {"PidMode", "host"},
          {"UsernsMode", "host"}}}}},
  };
  // Pairs a HostConfig key with words found in the engine's warning about it. The search is case
  // sensitive, so the words must match the engine's spelling.
  const std::vector<std::pair<std::string, std::string>> kernel_dependent = {
      {"BlkioWeight", "Block I/O weight"}, {"MemorySwappiness", "memory swappiness"}, {"MemorySwap", "swap limit"},
      {"OomKillDisable", "OomKillDisable"}, {"CpuPeriod", "CPU CFS period"},    {"CpuQuota", "CPU CFS quota"},
      {"MemoryReservation", "memory soft limit"}, {"PidsLimit", "PIDs limit"}, {"CpuShares", "CPU shares"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the cases are const and entries are both added and erased below.
    Json config = c.config;
    config["Image"] = engine_test::test_image();
    // The second case has no Labels; indexing a missing key of a non-const JSON object creates it,
    // so the same line serves both cases.
    config["Labels"][kTestLabel] = test_name();
    config["NetworkingConfig"] = {{"EndpointsConfig", Json::object()}};
    // The containers are created and not started, so options such as the device request only have
    // to be accepted and recorded. It also means that AutoRemove does not take the container away
    // before it is inspected.
    auto created = call("create_container", {{"params", {{"name", c.name}}}, {"config", config}}, 30s);
    ASSERT_TRUE(created.ok) << created.value.dump();
    auto record = inspect(c.name);
    // Keys the engine discarded are erased from this copy. A warning containing "swap limit", for
    // example, removes MemorySwap and leaves the other limits to be checked.
    Json host = config["HostConfig"];
    // A limit this machine's kernel cannot apply reached the engine when the engine says it discarded it.
    for (const auto& [key, words] : kernel_dependent)
      for (const auto& warning : created.value["Warnings"])
        if (host.contains(key) && warning.get<std::string>().find(words) != std::string::npos) host.erase(key);
    // The image adds its own environment after the given one.
    Json env = config["Env"];
    // What remains must be just what the engine records under Config. HostConfig has its own
    // record, NetworkingConfig is not part of Config, and Env would fail the equal-length rule of
    // `holds` because of the image's additions.
    config.erase("Env");
    config.erase("HostConfig");
    config.erase("NetworkingConfig");
    EXPECT_TRUE(holds(record["Config"], config, "Config"));
    EXPECT_TRUE(holds(record["HostConfig"], host, "HostConfig"));
    // Looks for each given variable anywhere in the recorded list. The second case sets no Env, so
    // `env` is null and the loop does nothing.
    for (const auto& e : env) EXPECT_NE(std::find(record["Config"]["Env"].begin(), record["Config"]["Env"].end(), e),
                                        record["Config"]["Env"].end()) << e;
  }
}

TEST_F(ContainerCommands, LifecycleOfARealContainer) {
  const std::string id = create("twk-life.1_x");
  const std::string name = "twk-life.1_x";
  // Looks the container up by id, because the name changes during the test.
  auto state = [&] { return state_of(id); };

  EXPECT_EQ(ok("start_container", {{"name", name}}), nullptr);
  EXPECT_EQ(state(), "running");
  EXPECT_EQ(ok("start_container", {{"name", name}}), nullptr) << "already started: the engine's 304 is success";
  auto running = list();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0]["Id"], id);

  EXPECT_EQ(ok("pause_container", {{"name", name}}), nullptr);
  EXPECT_EQ(state(), "paused");
  EXPECT_EQ(ok("unpause_container", {{"name", id.substr(0, 12)}}), nullptr) << "an id prefix names it too";
  EXPECT_EQ(state(), "running");

  // The state is running both before and after a restart, so only a changed start time proves that
  // one took place.
  auto started_at = inspect(id)["State"]["StartedAt"];
  // A timeout of 0 kills the process at once instead of giving it time to end by itself.
  EXPECT_EQ(ok("restart_container", {{"name", name}, {"timeout", 0}}), nullptr);
  EXPECT_EQ(state(), "running");
  EXPECT_NE(inspect(id)["State"]["StartedAt"], started_at);

  // Without `force` the engine refuses to remove a running container. The state check below makes
  // sure the refused call had no effect.
  auto busy = app_error(call("remove_container", {{"name", name}}));
  EXPECT_EQ(busy["type"], "DockerApiError");
  EXPECT_TRUE(busy["message"].get<std::string>().starts_with("Docker responded with status code 409: ")) << busy;
  EXPECT_EQ(state(), "running");

  EXPECT_EQ(ok("stop_container", {{"name", name}, {"timeout", 0}}), nullptr);
  EXPECT_EQ(state(), "exited");
  // Also checks that an explicit null timeout is accepted, just like a number.
  EXPECT_EQ(ok("stop_container", {{"name", name}, {"timeout", nullptr}}), nullptr) << "already stopped: 304";

  // A second container exists only to hold the name, so that the first rename collides. That
  // rename changes nothing, and the next one can still use the old name.
  create("twk-life.taken");
  auto taken = app_error(call("rename_container", {{"name", name}, {"newName", "twk-life.taken"}}));
  EXPECT_EQ(taken["type"], "DockerApiError");
  EXPECT_TRUE(taken["message"].get<std::string>().starts_with("Docker responded with status code 409: ")) << taken;
  EXPECT_EQ(ok("rename_container", {{"name", name}, {"newName", "twk-life.renamed"}}), nullptr);
  EXPECT_EQ(inspect(id)["Name"], "/twk-life.renamed");

  // The container has already exited, so `force` is not needed here; the call checks that both
  // options are accepted together.
  EXPECT_EQ(ok("remove_container", {{"name", "twk-life.renamed"}, {"options", {{"v", true}, {"force", true}}}}),
            nullptr);
  EXPECT_FALSE(exists(id));
}

TEST_F(ContainerCommands, EngineErrorsReachThePageWithTheEnginesText) {
  // A reference that would break the path if it were not one encoded segment.
  for (const std::string ref : {"twk-missing", "twk missing?x=1&y#z"}) {
    SCOPED_TRACE(ref);
    // In the second name, an unencoded ? would start a query and an unencoded # a fragment,
    // cutting the name short. The engine repeating the whole name in its message shows that it
    // arrived intact.
    auto e = app_error(call("inspect_container_config", {{"name", ref}}));
    EXPECT_EQ(e, (Json{{"type", "DockerApiError"},
                       {"message", "Docker responded with status code 404: No such container: " + ref}}));
    EXPECT_EQ(app_error(call("start_container", {{"name", ref}}))["message"], e["message"]);
  }
  // This command reports failures differently from the two above: the type is Other and its own
  // prefix stands before the engine's text.
  auto top = app_error(call("container_top", {{"containerId", "twk-missing"}}));
  EXPECT_EQ(top, (Json{{"type", "Other"},
                       {"message", "Failed to get top processes: Docker responded with status code 404: No such "
                                   "container: twk-missing"}}));
}

TEST_F(ContainerCommands, CommitMakesAnImageWithTheGivenDetails) {
  const std::string id = create_running("twk-commit");
  // Noted before the commit, so the tag is on the list even if a later check stops the test.
  images.push_back("twk-commit-image:v1");
  auto made = ok("commit_container", {{"name", "twk-commit"},
                                      {"options",
                                       {{"repo", "twk-commit-image"},
                                        {"tag", "v1"},
                                        {"comment", "saved by the test"},
                                        {"author", "Tarnowick tests"},
                                        {"pause", false}}}});
  ASSERT_TRUE(made["Id"].is_string());
  // Asks the engine directly, so the stored details are not judged by the command's own answer.
  auto image = run(client->json({.path = engine::path({"images", "twk-commit-image:v1", "json"})}));
  EXPECT_EQ(image["Id"], made["Id"]);
  EXPECT_EQ(image["Comment"], "saved by the test");
  EXPECT_EQ(image["Author"], "Tarnowick tests");
  // With `pause` false the container is not to be halted for the commit, and it must still be
  // running afterwards.
  EXPECT_EQ(state_of(id), "running");

  // No repository or tag is given, so the id is the only handle to this image; it is what goes on
  // the `images` list and into the request below. `empty` is true for a null RepoTags as well as
  // for an empty list.
  auto untagged = ok("commit_container", {{"name", id}, {"options", Json::object()}});
  ASSERT_TRUE(untagged["Id"].is_string());
  images.push_back(untagged["Id"]);
  EXPECT_TRUE(run(client->json({.path = engine::path({"images", untagged["Id"].get<std::string>(), "json"})}))
                  ["RepoTags"]
                      .empty());
}

TEST_F(ContainerCommands, TopListsTheProcessesByTheirColumns) {
  // The shell puts one sleep in the background and runs the other in front. The differing
  // durations tell the two apart in the list.
  const std::string id = create_running("twk-top", {{"Cmd", {"sh", "-c", "sleep 3600 & sleep 3601"}}});
  auto rows = ok("container_top", {{"containerId", "twk-top"}});
  ASSERT_TRUE(rows.is_array());
  std::vector<std::string> commands;
  for (const auto& r : rows) {
    EXPECT_TRUE(std::regex_match(r["pid"].get<std::string>(), std::regex("[0-9]+"))) << r;
    EXPECT_EQ(r["user"], "root") << r;
    // Accepts both minutes with seconds, such as 0:00, and hours in front, such as 00:00:00, since
    // the format depends on the ps in use.
    EXPECT_TRUE(std::regex_match(r["time"].get<std::string>(), std::regex("[0-9]+:[0-9]{2}(:[0-9]{2})?"))) << r;
    commands.push_back(r["command"]);
  }
  // Only the presence of both commands is checked, not the number of rows, because the shell may
  // appear as a row of its own.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "sleep 3601"), commands.end()) << rows;
  EXPECT_NE(std::find(commands.begin(), commands.end(), "sleep 3600"), commands.end()) << rows;

  // The container still exists after stopping, so the engine answers 409 here rather than the 404
  // given for an unknown name.
  ok("stop_container", {{"name", id}, {"timeout", 0}});
  auto stopped = app_error(call("container_top", {{"containerId", id}}));
  EXPECT_EQ(stopped["type"], "Other");
  EXPECT_TRUE(stopped["message"].get<std::string>().starts_with("Failed to get top processes: Docker responded with "
                                                                 "status code 409: "))
      << stopped;
}

TEST_F(ContainerCommands, StatsFeedFollowsTheCurrentContainerUntilStopped) {
  // The command takes only a channel; the container comes from an earlier
  // set_current_container_id. This check must therefore run before the first id is set.
  EXPECT_EQ(app_error(call("stats", {{"channel", channel(1)}})),
            (Json{{"type", "WithoutContainerId"}, {"message", "Without container id"}}));

  const std::string id = create_running("twk-stats");
  // Setting the id succeeds even for a shortened one; the mismatch only shows when the feed is
  // started.
  ok("set_current_container_id", {{"id", id.substr(0, 12)}});
  EXPECT_EQ(app_error(call("stats", {{"channel", channel(1)}})),
            (Json{{"type", "ContainerNotRunning"}, {"message", "Container not running"}}))
      << "a short id matches no listed container";

  ok("set_current_container_id", {{"id", id}});
  // The call answers null and the readings arrive later on the channel. Channel 11 was not used by
  // the failed attempts, so what it holds comes from this feed.
  EXPECT_EQ(ok("stats", {{"channel", channel(11)}}), nullptr);
  auto count = [&](std::uint32_t ch) { return messages(ch).size(); };
  // Polls up to 100 times with 100 ms between, about 10 s in all. It returns the count even when
  // time runs out, so the surrounding ASSERT decides.
  auto wait_for = [&](std::uint32_t ch, std::size_t n) {
    for (int i = 0; i < 100 && count(ch) < n; ++i) std::this_thread::sleep_for(100ms);
    return count(ch);
  };
  ASSERT_GE(wait_for(11, 1), 1u) << "a reading within 10 s";
  auto first = messages(11)[0];
  ASSERT_TRUE(first.contains("data")) << first;
  EXPECT_EQ(first["data"]["id"], id);
  EXPECT_EQ(first["data"]["name"], "/twk-stats");
  EXPECT_TRUE(first["data"].contains("storage_stats")) << "every key present, null when absent";
  EXPECT_GT(first["data"]["memory_stats"]["usage"].get<std::uint64_t>(), 0u);

  // A second feed for the same container replaces the first.
  EXPECT_EQ(ok("stats", {{"channel", channel(12)}}), nullptr);
  // Waits for the second feed's first reading, so the replacement is known to be at work before
  // the old channel is counted.
  ASSERT_GE(wait_for(12, 1), 1u);
  auto first_feed = count(11);
  // Waiting for three readings gives the old feed time for about two more. Had it stood at 4 and
  // kept running, it would reach about 6, over the allowed 5.
  ASSERT_GE(wait_for(12, 3), 3u);
  EXPECT_LE(count(11), first_feed + 1) << "the replaced feed sends at most the reading it had in hand";

  EXPECT_EQ(ok("stop_stats", {{"id", id}}), nullptr);
  auto after_stop = count(12);
  // The engine sends roughly one reading a second, so a feed still running would add about three
  // in this time, more than the one allowed.
  std::this_thread::sleep_for(3s);
  EXPECT_LE(count(12), after_stop + 1) << "stopped: a reading in hand when the stop came is dropped";
  EXPECT_EQ(ok("stop_stats", {{"id", id}}), nullptr) << "stopping again is no error";
}

TEST_F(ContainerCommands, SummariesOfEveryRunningContainer) {
  // A fixed limit gives memory_limit a known value to compare with; the second container has none
  // set by this test.
  const std::string a = create_running("twk-sum-a", {{"HostConfig", {{"Memory", 64 * 1024 * 1024}}}});
  const std::string b = create_running("twk-sum-b");
  const std::string stopped = create("twk-sum-stopped");
  auto all = ok("all_containers_stats", Json::object());
  // Indexed by name because the answer may also hold containers of other tests, in any order.
  std::map<std::string, Json> by_name;
  for (const auto& c : all["containers"]) by_name[c["name"]] = c;
  ASSERT_TRUE(by_name.contains("twk-sum-a")) << all;
  ASSERT_TRUE(by_name.contains("twk-sum-b")) << all;
  EXPECT_FALSE(by_name.contains("twk-sum-stopped"));
  const auto& ca = by_name["twk-sum-a"];
  EXPECT_EQ(ca["id"], a.substr(0, 12));
  EXPECT_EQ(ca["memory_limit"], 64 * 1024 * 1024);
  EXPECT_GT(ca["memory_usage"].get<std::uint64_t>(), 0u);
  EXPECT_GT(ca["memory_percent"].get<double>(), 0.0);
  // The totals are worked out again from the same answer, so containers of other tests do not
  // disturb the comparison. Usage and processor share are summed, but the limit is the largest
  // one: 64 MiB and 8 GiB give 8 GiB. Containers without a limit report the host's memory, and a
  // sum would count that repeatedly.
  std::uint64_t usage = 0, largest = 0;
  double cpu = 0;
  for (const auto& c : all["containers"]) {
    usage += c["memory_usage"].get<std::uint64_t>();
    largest = std::max(largest, c["memory_limit"].get<std::uint64_t>());
    cpu += c["cpu_percent"].get<double>();
  }
  EXPECT_EQ(all["total_memory_usage"], usage);
  EXPECT_EQ(all["total_memory_limit"], largest);
  // Allows for the last few bits of rounding, which exact equality of floating-point sums would
  // not.
  EXPECT_DOUBLE_EQ(all["total_cpu_percent"].get<double>(), cpu);
}

TEST_F(ContainerCommands, OverviewCountsAndEngineInformation) {
  // One container each in the running, created and paused states, so that the total and the
  // running count must differ.
  create_running("twk-over-run");
  create("twk-over-created");
  const std::string paused = create_running("twk-over-paused");
  ok("pause_container", {{"name", paused}});

  // Other tests may change the engine meanwhile: compare with a listing
  // that did not move while the overview was taken.
  bool compared = false;
  for (int attempt = 0; attempt < 20 && !compared; ++attempt) {
    // Both listings are fetched from the engine directly, giving a count that does not rest on the
    // command under test.
    auto raw = [&] { return run(client->json({.path = "/containers/json", .query = {{"all", "true"}}})); };
    auto images_raw = [&] { return run(client->json({.path = "/images/json"})); };
    auto before = raw();
    auto images_before = images_raw();
    auto overview = ok("overview_stats", Json::object());
    // The whole listings are compared, including texts like the time a container has been up, so a
    // mere tick of that text also costs an attempt.
    if (raw() != before || images_raw() != images_before) continue;
    std::uint32_t running = 0;
    // The comparison adds 1 or 0. A paused container has the state "paused" and is not counted.
    for (const auto& c : before) running += c["State"] == "running";
    EXPECT_EQ(overview["container"], (Json{{"total", before.size()}, {"running", running}}));
    // The lower bound is the three containers made above, which exist throughout the loop.
    EXPECT_GE(overview["container"]["total"].get<std::uint32_t>(), 3u);
    std::int64_t size = 0;
    // Summed in 64 bits, since image sizes together easily pass what 32 bits can hold.
    for (const auto& i : images_before) size += i["Size"].get<std::int64_t>();
    EXPECT_EQ(overview["image"]["total"], images_before.size());
    EXPECT_EQ(overview["image"]["size"], size);
    EXPECT_GE(overview["image"]["in_use"].get<std::int32_t>(), 1) << "the test image runs";
    compared = true;
  }
  // A busy engine is not counted as a failure; the message tells that the counts were not compared
  // in this run.
  if (!compared) std::cerr << "the engine never stood still long enough to compare the counts\n";

  const auto info = ok("docker_info", Json::object());
  const auto raw_info = run(client->json({.path = "/info"}));
  EXPECT_EQ(info["ServerVersion"], raw_info["ServerVersion"]);
  // A fixed value, unlike its neighbours: the test expects an engine set up with the vfs storage
  // driver and fails on one using another.
  EXPECT_EQ(info["Driver"], "vfs");
  EXPECT_EQ(info["NCPU"], raw_info["NCPU"]);
  if (raw_info["Warnings"].is_null())
    EXPECT_FALSE(info.contains("Warnings")) << "null from the engine means absent";
  else
    EXPECT_EQ(info["Warnings"], raw_info["Warnings"]);
  EXPECT_EQ(info["Swarm"]["LocalNodeState"], raw_info["Swarm"]["LocalNodeState"]);
  // The keys must be a subset of the engine's own. A key of the engine that is missing here
  // passes, but an extra or null one fails.
  for (auto it = info.begin(); it != info.end(); ++it) {
    EXPECT_TRUE(raw_info.contains(it.key())) << "nothing added: " << it.key();
    EXPECT_FALSE(it.value().is_null()) << it.key();
  }
}

}  // namespace container_commands_cases
