// The volume and network commands against both real engines of the peers
// (dockerd and Podman's compatible API): requests as the engine takes them,
// records with only the keys the engine sent, the engine's refusals as
// DockerApiError with its own text.
#include "../peers/engine_standin.hpp"
#include "container_engine_fixture.hpp"

#include "commands/network.hpp"
#include "commands/volume.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace volume_network_engine_cases {

using namespace container_test;

// The engine's socket variable; dockerd first.
class VolumeNetworkEngine : public EngineFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  // Calls CommandFixture's set-up by name and then picks the socket from the test parameter, so
  // one test body runs against either engine. A skip here returns before the client is opened and
  // GoogleTest leaves out the test body, so the tests may rely on `client` being set.
  void SetUp() override {
    CommandFixture::SetUp();
    commands::register_volume_commands(table);
    commands::register_network_commands(table);
    auto sock = engine_test::env(GetParam());
    if (!sock) GTEST_SKIP() << GetParam() << " is not set: start the peers (scripts/peers/start) and source DIR/env";
    socket = *sock;
    use_engine(socket);
    // The test's own line to the engine, beside the commands under test: it looks up the address
    // plan, removes the holding container and checks results without going through a command.
    client = engine::Client::open(socket);
  }
  // Decided by the name of the socket variable, not by asking the engine, so it also works before
  // a client exists.
  bool podman() const { return std::string(GetParam()).find("PODMAN") != std::string::npos; }

  // A name of this test and engine, unique on the machine's peers.
  std::string name(const std::string& what) const {
    // The letter keeps the two engines apart and the process id keeps parallel runs apart: `net`
    // in process 4242 becomes `twk-d-net-4242` on dockerd and `twk-p-net-4242` on Podman. Within
    // one process the tests must pass different words.
    std::string n = std::string("twk-") + (podman() ? "p-" : "d-") + what + "-" + std::to_string(::getpid());
    return n;
  }
  // Overwrites any `name` in the given config with the generated one. The check is an EXPECT
  // because GoogleTest's ASSERT macros return without a value and so do not compile here; a failed
  // create is reported and the name still comes back.
  std::string new_volume(const std::string& what, Json config = Json::object()) {
    config["name"] = name(what);
    // Noted before the request goes out, so the fixture's list holds the name even when the create
    // fails halfway.
    volumes.push_back(config["name"]);
    auto created = call("create_volume", {{"config", config}});
    EXPECT_TRUE(created.ok) << created.value.dump();
    return config["name"];
  }
  // "10.N" of the peers' slot, read from the engine's default network.
  std::string slot_net() {
    // The default network has a different name on each engine, so the path depends on the
    // parameter.
    auto def = run(client->json({.path = engine::path({"networks", podman() ? "podman" : "bridge"})}));
    std::string subnet = def["IPAM"]["Config"][0]["Subnet"];
    return subnet.substr(0, subnet.find('.', subnet.find('.') + 1));
  }
  // A /24 of the slot no pool of either engine hands out by itself.
  std::string own_prefix() { return slot_net() + (podman() ? ".121" : ".251"); }
};

// Keeps the order in which the record iterates. The callers compare that order with lists that are
// not alphabetical, so a Json type that sorted its keys would fail them.
std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

// False for an empty list. The entries are const, so indexing adds no missing key: each one must
// already carry a `Name`.
bool names_volume(const Json& list, const std::string& n) {
  return std::any_of(list.begin(), list.end(), [&](const Json& v) { return v["Name"] == n; });
}

// Takes one volume through its whole life: create, inspect, list, refused removal while a
// container holds it, and removal once that container is gone. The steps build on each other,
// hence the ASSERTs on the answers that later lines read.
TEST_P(VolumeNetworkEngine, VolumesAreCreatedListedInspectedAndRemovedAsTheEngineKeepsThem) {
  const std::string tmpfs = name("tmpfs");
  volumes.push_back(tmpfs);
  auto created = call("create_volume", {{"config",
                                         {{"name", tmpfs},
                                          {"driver_opts", {{"type", "tmpfs"}, {"device", "tmpfs"}, {"o", "nodev"}}},
                                          {"labels", {{"team", "a"}, {"tier", "1"}}}}}});
  ASSERT_TRUE(created.ok) << created.value.dump();
  EXPECT_EQ(created.value["Name"], tmpfs);

  auto inspected = call("inspect_volume", {{"name", tmpfs}});
  ASSERT_TRUE(inspected.ok) << inspected.value.dump();
  EXPECT_EQ(inspected.value["Labels"], (Json{{"team", "a"}, {"tier", "1"}}));
  EXPECT_EQ(inspected.value["Options"]["type"], "tmpfs");
  // The request named no driver, so this is the engine's default showing up in the record.
  EXPECT_EQ(inspected.value["Driver"], "local");
  // The order of the engine API; members the engine did not send stay out.
  const std::vector<std::string> order = {"Name",   "Driver", "Mountpoint",    "CreatedAt", "Status",
                                          "Labels", "Scope",  "ClusterVolume", "Options",   "UsageData"};
  // Position in `order` of the last key matched. Each search starts there, so absent members are
  // stepped over but going back is not possible: after `CreatedAt` at 3, `Labels` is found at 5,
  // while a `CreatedAt` following `Labels` would run to the end and fail.
  std::size_t at = 0;
  for (const auto& k : keys_of(inspected.value)) {
    auto pos = std::find(order.begin() + static_cast<std::ptrdiff_t>(at), order.end(), k);
    ASSERT_NE(pos, order.end()) << k << " is not a member, or out of order";
    at = static_cast<std::size_t>(pos - order.begin());
  }
  EXPECT_FALSE(inspected.value.contains("UsageData")) << "the engine fills usage only for the disk usage summary";

  // Three ways of asking for the same volume: null stands for a call with no `options` member at
  // all, then empty options, then a filter on the name.
  for (const Json& options : {Json(nullptr), Json::object(), Json{{"filters", {{"name", {tmpfs}}}}}}) {
    SCOPED_TRACE(options.dump());
    Json args = Json::object();
    if (!options.is_null()) args["options"] = options;
    auto listed = call("list_volumes", args);
    ASSERT_TRUE(listed.ok) << listed.value.dump();
    ASSERT_TRUE(listed.value.is_array());
    EXPECT_TRUE(names_volume(listed.value, tmpfs));
  }
  // A filter that matches nothing has to give an empty array, not null and not an error.
  auto none = call("list_volumes", {{"options", {{"filters", {{"label", {"twk-no-such-label=1"}}}}}}});
  ASSERT_TRUE(none.ok) << none.value.dump();
  EXPECT_EQ(none.value, Json::array());

  // In use: refused by the engine with its own text, the volume kept.
  auto holder = create("twk-vol-holder-" + std::to_string(::getpid()),
                       {{"HostConfig", {{"Binds", {tmpfs + ":/v"}}}}});
  auto refused = call("remove_volume", {{"name", tmpfs}});
  auto error = app_error(refused);
  EXPECT_EQ(error["type"], "DockerApiError");
  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // test for the prefix; the engine's own words after it are left open.
  EXPECT_EQ(error["message"].get<std::string>().rfind("Docker responded with status code 409: ", 0), 0u) << error.dump();
  EXPECT_TRUE(call("inspect_volume", {{"name", tmpfs}}).ok);
  // The container has to go first: while it binds the volume, the removal below would be refused
  // with 409 like the one above.
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", holder}),
                    .query = {{"force", "true"}}}));
  auto removed = call("remove_volume", {{"name", tmpfs}, {"options", {{"force", false}}}});
  ASSERT_TRUE(removed.ok) << removed.value.dump();
  EXPECT_EQ(removed.value, Json(nullptr));
}

// Each name travels as one path segment: the engine answers for that name and
// no other resource. dockerd's router cleans "." and ".." out of a path before
// it matches a route, so those names are refused without touching anything.
TEST_P(VolumeNetworkEngine, NamesThatAreNoVolumeComeBackAsTheEnginesRefusal) {
  // Characters that mean something in a URL: unescaped, the slash would start another segment, the
  // question mark a query and the hash a fragment, and the engine would be asked about a different
  // name.
  for (const std::string odd : {"a/b", "a?b", "a#b", "a b", "..", "x/../y"}) {
    SCOPED_TRACE(odd);
    auto error = app_error(call("inspect_volume", {{"name", odd}}));
    EXPECT_EQ(error["type"], "DockerApiError");
    const std::string message = error["message"];
    EXPECT_EQ(message.rfind("Docker responded with status code ", 0), 0u) << message;
    // For names with dot segments the status is left open, as the refusal may come from the router
    // instead of the volume lookup.
    if (odd.find("..") != std::string::npos) continue;
    EXPECT_EQ(message.rfind("Docker responded with status code 404: ", 0), 0u) << message;
    // Finding the name unchanged in the answer shows that the escaping was undone to exactly what
    // the caller passed.
    EXPECT_NE(message.find(odd), std::string::npos) << "the engine names the volume it looked for: " << message;
    if (!podman()) {
      EXPECT_EQ(message, "Docker responded with status code 404: get " + odd + ": no such volume");
    }
  }
  // Were this path resolved, it would point at `bridge`, a real network on dockerd; the request
  // must end in a refusal.
  auto removed = app_error(call("remove_network", {{"id", "x/../bridge"}}));
  EXPECT_EQ(removed["type"], "DockerApiError");
  // The default network still answers: `bridge` satisfies the first half on dockerd, `podman` the
  // second on Podman.
  EXPECT_TRUE(run(client->send({.path = "/networks/bridge"})).status == 200 ||
              run(client->send({.path = "/networks/podman"})).status == 200);
}

TEST_P(VolumeNetworkEngine, PruneRemovesTheUnusedVolumesTheFiltersSelect) {
  // Used whole as the filter and, after its equals sign, as the label's value: process 4242 on
  // dockerd gives `tarnowick.test.prune=4242d` and the value `4242d`. The filter confines the
  // prune to this run, so unused volumes of other tests on the same engine stay.
  const std::string label = "tarnowick.test.prune=" + std::to_string(::getpid()) + (podman() ? "p" : "d");
  auto a = new_volume("prune-a", {{"labels", {{"tarnowick.test.prune", label.substr(label.find('=') + 1)}}}});
  // Just as unused as the first volume but without the label, so its survival shows that the
  // filter reached the engine.
  auto keep = new_volume("prune-keep");
  auto pruned = call("prune_volumes", {{"options", {{"filters", {{"label", {label}}}}}}});
  ASSERT_TRUE(pruned.ok) << pruned.value.dump();
  EXPECT_EQ(keys_of(pruned.value), (std::vector<std::string>{"volumes_deleted", "space_reclaimed"}));
  // The whole list is compared, so one volume too many fails as well as a missing one.
  EXPECT_EQ(pruned.value["volumes_deleted"], Json::array({a}));
  EXPECT_TRUE(call("inspect_volume", {{"name", keep}}).ok);
}

// Follows a network from a full address plan through inspection, a refused duplicate and the list
// to its removal. It is created and inspected by name but removed by id, so both ways of
// addressing it are used.
TEST_P(VolumeNetworkEngine, NetworksAreCreatedWithTheirAddressPlanAndRefusedTwice) {
  const std::string n = name("net");
  networks.push_back(n);
  const std::string p = own_prefix();
  Json config = {{"name", n},
                 {"driver", "bridge"},
                 {"internal", true},
                 {"attachable", true},
                 {"enable_ipv6", true},
                 {"ipam",
                  {{"config",
                    {{{"subnet", p + ".0/24"}, {"gateway", p + ".1"}, {"ip_range", p + ".128/25"}},
                     {{"subnet", podman() ? "fd00:1:2:3::/64" : "fd00:1:2:4::/64"}}}}}},
                 {"labels", {{"team", "a"}}}};
  auto created = call("create_network", {{"config", config}});
  ASSERT_TRUE(created.ok) << created.value.dump();
  EXPECT_EQ(keys_of(created.value), (std::vector<std::string>{"Id", "Warning"}));
  const std::string id = created.value["Id"];

  auto inspected = call("inspect_network", {{"id", n}});
  ASSERT_TRUE(inspected.ok) << inspected.value.dump();
  const Json& r = inspected.value;
  EXPECT_EQ(r["Id"], id);
  EXPECT_EQ(r["Internal"], true);
  EXPECT_EQ(r["EnableIPv6"], true);
  EXPECT_EQ(r["Labels"], (Json{{"team", "a"}}));
  // The checks in the loop run for the matching pool alone, and the IPv6 pool is passed over.
  // Without this flag a record lacking the IPv4 pool would pass unnoticed.
  bool v4 = false;
  for (const auto& pool : r["IPAM"]["Config"])
    if (pool.value("Subnet", "") == p + ".0/24") {
      v4 = true;
      EXPECT_EQ(pool["Gateway"], p + ".1");
      // Podman keeps the range but does not report it.
      if (!podman()) {
        EXPECT_EQ(pool["IPRange"], p + ".128/25");
      }
    }
  EXPECT_TRUE(v4) << r.dump();
  if (!podman()) {
    EXPECT_EQ(r["Attachable"], true);
  }
  // A member the engine left out must be absent from the record, not present as null. This looks
  // at the top level of the record.
  for (const auto& [k, v] : r.items()) EXPECT_FALSE(v.is_null()) << k << " written as null";

  // A second network of a taken name is refused, not made beside the first.
  auto twice = call("create_network", {{"config", {{"name", n}}}});
  auto error = app_error(twice);
  EXPECT_EQ(error["type"], "DockerApiError");
  // The word both engines' refusals share; the full sentence is compared for dockerd alone.
  EXPECT_NE(error["message"].get<std::string>().find("already"), std::string::npos) << error.dump();
  if (!podman()) {
    EXPECT_EQ(error["message"], "Docker responded with status code 409: network with name " + n + " already exists");
  }
  // Asks the engine directly, so the count does not depend on the list command. The filter travels
  // as JSON text in the query, such as `{"name":["twk-d-net-4242"]}`.
  auto same = run(client->json({.path = "/networks", .query = {{"filters", Json{{"name", {n}}}.dump()}}}));
  EXPECT_EQ(same.size(), 1u);

  for (const Json& options : {Json(nullptr), Json::object(), Json{{"filters", {{"name", {n}}}}}}) {
    SCOPED_TRACE(options.dump());
    Json args = Json::object();
    if (!options.is_null()) args["options"] = options;
    auto listed = call("list_networks", args);
    ASSERT_TRUE(listed.ok) << listed.value.dump();
    // Counted instead of merely found, so a network listed twice fails too.
    auto found = std::count_if(listed.value.begin(), listed.value.end(), [&](const Json& x) { return x["Name"] == n; });
    EXPECT_EQ(found, 1);
  }

  auto removed = call("remove_network", {{"id", id}});
  ASSERT_TRUE(removed.ok) << removed.value.dump();
  EXPECT_EQ(removed.value, Json(nullptr));
  auto gone = app_error(call("inspect_network", {{"id", id}}));
  EXPECT_EQ(gone["message"].get<std::string>().rfind("Docker responded with status code 404: ", 0), 0u) << gone.dump();
}

TEST_P(VolumeNetworkEngine, AContainerIsAttachedAtAFixedAddressAndDetachedWithForce) {
  const std::string n = name("attach");
  networks.push_back(n);
  const std::string p = own_prefix();
  // The subnet is given explicitly because dockerd accepts a fixed address only on a network whose
  // subnet the user configured.
  auto created = call("create_network",
                      {{"config", {{"name", n}, {"ipam", {{"config", {{{"subnet", p + ".0/24"}}}}}}}}});
  ASSERT_TRUE(created.ok) << created.value.dump();
  const std::string net_id = created.value["Id"];
  // The container must be running: dockerd reports an endpoint's address, and lists the container
  // under the network, only while it runs.
  auto c = create_running("twk-attach-" + std::string(podman() ? "p-" : "d-") + std::to_string(::getpid()));

  Json endpoint = {{"ipam_config", {{"ipv4_address", p + ".77"}}}, {"aliases", Json::array({"web"})}};
  Json config = {{"container", c}, {"endpoint_config", endpoint}};
  auto connected = call("connect_container_to_network", {{"id", net_id}, {"config", config}});
  ASSERT_TRUE(connected.ok) << connected.value.dump();
  EXPECT_EQ(connected.value, Json(nullptr));
  // A container's networks are keyed by network name, whereas a network's `Containers` below is
  // keyed by container id.
  auto on = inspect(c)["NetworkSettings"]["Networks"][n];
  EXPECT_EQ(on["IPAddress"], p + ".77") << on.dump();

  auto listed = call("inspect_network", {{"id", net_id}});
  ASSERT_TRUE(listed.ok);
  ASSERT_TRUE(listed.value.contains("Containers")) << listed.value.dump();
  EXPECT_TRUE(listed.value["Containers"].contains(c)) << listed.value.dump();
  // The engine's own list leaves `Containers` empty; the command's list holds the attachment
  // as inspecting the network shows it.
  auto in_list = [&] {
    // Asks anew at each call, so the same lambda serves before and after the detach. It returns a
    // value, hence EXPECT instead of ASSERT; a network missing from the list gives null, which
    // contains no container.
    auto all = call("list_networks", Json::object());
    EXPECT_TRUE(all.ok) << all.value.dump();
    auto it = std::find_if(all.value.begin(), all.value.end(), [&](const Json& x) { return x["Name"] == n; });
    return it == all.value.end() ? Json() : (*it)["Containers"];
  };
  auto attached = in_list();
  ASSERT_TRUE(attached.contains(c)) << attached.dump();
  // Compared with the inspected record instead of fixed text, since the endpoint's id is known
  // only to the engine.
  EXPECT_EQ(attached[c]["IPv4Address"], listed.value["Containers"][c]["IPv4Address"]) << attached.dump();
  EXPECT_EQ(attached[c]["Name"], listed.value["Containers"][c]["Name"]) << attached.dump();
  EXPECT_EQ(attached[c]["EndpointID"], listed.value["Containers"][c]["EndpointID"]) << attached.dump();

  auto refused = app_error(call("connect_container_to_network", {{"id", net_id}, {"config", {{"container", ""}}}}));
  EXPECT_EQ(refused["type"], "DockerApiError");

  auto detached = call("disconnect_container_from_network", {{"id", net_id}, {"config", {{"container", c}, {"force", true}}}});
  ASSERT_TRUE(detached.ok) << detached.value.dump();
  // The detach is checked from both sides, first in the container's record and then in the network
  // list.
  EXPECT_FALSE(inspect(c)["NetworkSettings"]["Networks"].contains(n));
  EXPECT_FALSE(in_list().contains(c));
}

INSTANTIATE_TEST_SUITE_P(Engines, VolumeNetworkEngine,
                         ::testing::Values("TARNOWICK_TEST_DOCKER_SOCK", "TARNOWICK_TEST_PODMAN_SOCK"),
                         [](const auto& info) {
                           // Becomes the end of the test's name, so a run can be filtered by
                           // engine. It repeats the check of podman() because no fixture object
                           // exists when the names are made.
                           return std::string(info.param).find("PODMAN") != std::string::npos ? "podman" : "dockerd";
                         });

// The network list's two requests go out together: on a stand-in engine, each of them
// answered, refused or answered late, the call still gives what one after the other gave.
class NetworkListOnStandIn : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    commands::register_network_commands(table);
  }
};

// A table of cases, each giving a reply and a delay for the network list and for the container
// list. It fixes which refusal wins and when a refusal of the container list may be ignored.
TEST_F(NetworkListOnStandIn, TheContainersAnswerCountsOnlyWhereANetworkNeedsIt) {
  const std::string empty = R"([{"Name":"web","Id":"n1","Containers":{}}])";
  const std::string filled = R"([{"Name":"web","Id":"n1","Containers":{"c9":{"Name":"db"}}}])";
  const std::string running =
      R"([{"Id":"c1","Names":["/app"],"NetworkSettings":{"Networks":{"web":{"NetworkID":"n1","EndpointID":"e1",)"
      R"("MacAddress":"02:42","IPAddress":"10.1.0.2","IPPrefixLen":24}}}}])";
  auto ok = [](const std::string& body) { return standin::reply(200, "OK", "application/json", body); };
  // The text goes into the JSON unescaped, so it must hold no quotes or backslashes.
  auto refused = [](const char* message) {
    return standin::reply(500, "Internal Server Error", "application/json", std::string(R"({"message":")") + message + "\"}");
  };
  using namespace std::chrono_literals;
  // The 300ms delays reverse the order of arrival, so the outcome must follow from which request
  // was answered, not from which answer came first.
  struct Case {
    const char* name;
    std::string networks;
    std::chrono::milliseconds networks_delay;
    std::string containers;
    std::chrono::milliseconds containers_delay;
    bool answered;
    std::string expect;  // the one member of n1's `Containers`, or the refusal's message
  } cases[] = {
      {"both answer: the running container fills the network", ok(empty), 0ms, ok(running), 0ms, true,
       "c1"},
      {"the containers answer first", ok(empty), 300ms, ok(running), 0ms, true,
       "c1"},
      {"a refused network list is the call's refusal", refused("no networks"), 0ms, ok(running), 0ms, false,
       "no networks"},
      {"both refused: the network list's refusal, even when it comes last", refused("no networks"), 300ms,
       refused("no containers"), 0ms, false, "no networks"},
      {"the containers refused while a network needs them", ok(empty), 0ms, refused("no containers"), 0ms, false,
       "no containers"},
      {"the containers refused while no network needs them", ok(filled), 0ms, refused("no containers"), 0ms, true,
       "c9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Chooses the reply by the request line, since the order of the two requests is not fixed. The
    // blank after `networks` excludes longer paths and queries, while `containers/json` may be
    // followed by a query; anything else gets a 404.
    standin::Engine engine([&](const std::string& head) -> standin::Script {
      if (head.starts_with("GET /_ping")) return {{{}, ok("OK")}};
      if (head.find(" /v1.41/networks ") != std::string::npos) return {{c.networks_delay, c.networks}};
      if (head.find(" /v1.41/containers/json") != std::string::npos) return {{c.containers_delay, c.containers}};
      return {{{}, standin::reply(404, "Not Found", "application/json", R"({"message":"page not found"})")}};
    });
    use_engine(engine.path());
    auto listed = call("list_networks");
    ASSERT_EQ(listed.ok, c.answered) << listed.value.dump();
    if (c.answered) {
      const auto& members = listed.value.at(0).at("Containers");
      ASSERT_EQ(members.size(), 1u) << members.dump();
      ASSERT_TRUE(members.contains(c.expect)) << members.dump();
      if (c.expect == "c1") {
        EXPECT_EQ(members["c1"].value("Name", ""), "app");
        EXPECT_EQ(members["c1"].value("IPv4Address", ""), "10.1.0.2/24");
        EXPECT_EQ(members["c1"].value("EndpointID", ""), "e1");
      }
    } else
      EXPECT_NE(listed.value.value("message", "").find(c.expect), std::string::npos) << listed.value.dump();
  }
}

}  // namespace volume_network_engine_cases
