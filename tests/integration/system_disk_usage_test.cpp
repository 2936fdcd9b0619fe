// Disk usage and pruning against real engines: the shared private dockerd
// for `system_df`, a dockerd of the test's own for `system_prune` (a prune
// removes whatever nothing uses, other tests' objects included). Replies a
// real engine does not give on demand (records without their optional
// members, a prune that fails half-way) come from the engine stand-in.
#include "../peers/engine_standin.hpp"
#include "../unit/events_fixture.hpp"
#include "events_private_dockerd.hpp"

#include "state/client_registry.hpp"

namespace system_disk_usage_cases {

using namespace events_test;
using engine_test::Container;

class SystemCommands : public EventCommands {
 protected:
  void use_engine(const std::string& sock) {
    run(state::set_current_client(*app, state::LocalClient{"LOCALHOST", sock}));
  }
  // Gives the keys in the order the record holds them, so comparing with a list also pins the
  // order of the members in the output.
  static std::vector<std::string> keys_of(const dispatch::Json& record) {
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    return keys;
  }
  // Returns the first match, or a JSON null when there is none; callers check for null before they
  // read members. A record without the key is compared as an empty string.
  static dispatch::Json find(const dispatch::Json& list, const char* key, const std::string& value) {
    for (const auto& e : list)
      if (e.value(key, "") == value) return e;
    return nullptr;
  }
};

TEST_F(SystemCommands, DiskUsageListsTheEnginesImagesContainersAndVolumes) {
  ENGINE_PEER_OR_SKIP(sock, "TARNOWICK_TEST_DOCKER_SOCK");
  use_engine(sock);
  auto client = engine::Client::open("unix://" + sock);
  // The process id in the names keeps runs that share this engine from colliding.
  const std::string volume = "tw-df-" + std::to_string(::getpid());
  run(client->json({.method = engine::Method::post, .path = "/volumes/create", .body = engine::Json{{"Name", volume}}}));
  // Created but never started: this gives the state "created" expected below and makes at least
  // one container use the test image.
  Container c(client, {{"Image", engine_test::test_image()}, {"Cmd", {"true"}}}, "tw-df-" + std::to_string(::getpid()));

  auto [ok, df] = call("system_df");
  // Removed before the first assertion, because a failed ASSERT leaves the test at once and the
  // volume would stay behind in the shared engine.
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"volumes", volume})}));
  ASSERT_TRUE(ok) << df.dump();
  ASSERT_EQ(keys_of(df), (std::vector<std::string>{"images", "containers", "volumes", "buildCache"}));

  // The engine's own inspect reply serves as the reference for the id, tag and size.
  auto image = run(client->json({.path = engine::path({"images", engine_test::test_image(), "json"})}));
  auto img = find(df["images"], "id", image["Id"].get<std::string>());
  ASSERT_FALSE(img.is_null()) << df["images"].dump();
  const std::string first_tag = image["RepoTags"][0];
  // The split is at the last colon, since a registry port has one too: "localhost:5000/app:1.2"
  // gives "localhost:5000/app" and "1.2".
  EXPECT_EQ(img["repository"], first_tag.substr(0, first_tag.rfind(':')));
  EXPECT_EQ(img["tag"], first_tag.substr(first_tag.rfind(':') + 1));
  EXPECT_EQ(img["size"], image["Size"]);
  // A lower bound only, as other containers on the shared engine may use the same image.
  EXPECT_GE(img["containers"].get<std::int64_t>(), 1);
  for (const auto& i : df["images"])
    EXPECT_EQ(i["uniqueSize"].get<std::int64_t>(), i["size"].get<std::int64_t>() - i["sharedSize"].get<std::int64_t>());

  auto con = find(df["containers"], "id", c.id());
  ASSERT_FALSE(con.is_null());
  EXPECT_EQ(con["names"], dispatch::Json::array({"/tw-df-" + std::to_string(::getpid())}));
  EXPECT_EQ(con["image"], engine_test::test_image());
  EXPECT_EQ(con["state"], "created");
  EXPECT_EQ(keys_of(con), (std::vector<std::string>{"id", "names", "image", "sizeRw", "sizeRootFs", "state"}));

  auto vol = find(df["volumes"], "name", volume);
  ASSERT_FALSE(vol.is_null()) << df["volumes"].dump();
  EXPECT_EQ(vol["driver"], "local");
  // No container mounts the new volume, so the engine counts zero references.
  EXPECT_EQ(vol["refCount"], 0);
  // A real engine measures the volume; the -1 used for a missing size must not appear here.
  EXPECT_GE(vol["size"].get<std::int64_t>(), 0);
  // Only the type is checked, because the entries depend on what was built on this engine before.
  EXPECT_TRUE(df["buildCache"].is_array());
}

TEST_F(SystemCommands, AnEngineThatCannotBeReachedFailsBothCommands) {
  // A path in the test's own data folder where no engine listens.
  use_engine((data.path() / "none.sock").string());
  auto [ok, value] = call("system_df");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(value.contains("type")) << value.dump();
  // std::tie assigns to the variables that the structured binding above introduced, since a
  // binding cannot be declared a second time.
  std::tie(ok, value) = call("system_prune", {{"options", {{"containers", true}}}});
  EXPECT_FALSE(ok);
  EXPECT_TRUE(value.contains("type")) << value.dump();
  // The engine is still unreachable, yet the error is about the argument: options are checked
  // before any engine is contacted. This error is plain text, while engine errors are objects with
  // a type.
  std::tie(ok, value) = call("system_prune", {{"options", {{"containers", "yes"}}}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, "invalid args `options` for command `system_prune`: invalid type: string \"yes\", expected a boolean");
}

TEST_F(SystemCommands, PruneRemovesOnlyTheSelectedKindsAndCountsThem) {
  std::string why;
  auto engine = PrivateDockerd::start(why);
  // A machine that cannot run a private dockerd skips the test and shows the reason that start()
  // filled in.
  if (!engine) GTEST_SKIP() << why;
  use_engine(engine->socket());
  auto client = engine->client();
  auto create = [&](const char* path, engine::Json body) {
    return run(client->json({.method = engine::Method::post, .path = path, .body = std::move(body)}));
  };
  const engine::Json container{{"Image", engine_test::test_image()}, {"Cmd", {"true"}}};
  // Neither container is started, so both are stopped in the engine's eyes and may be pruned.
  std::string c1 = create("/containers/create", container)["Id"], c2 = create("/containers/create", container)["Id"];
  create("/volumes/create", {{"Name", "tw-prune-v"}});
  create("/networks/create", {{"Name", "tw-prune-n"}});
  // A dangling image: committed from a container, without a tag.
  std::string base = create("/containers/create", container)["Id"];
  run(client->json({.method = engine::Method::post, .path = "/commit", .query = {{"container", base}}}));
  // The source container goes at once; otherwise the container prune below would count 3 instead
  // of 2.
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", base})}));

  // Only status 200 means that the object is there; any other answer counts as gone.
  auto exists = [&](std::string path) { return run(client->send({.path = std::move(path)})).status == 200; };

  // With nothing selected the call still succeeds and lists every kind with zeros, so readers of
  // the summary need not test for missing members.
  auto [ok, none] = call("system_prune", {{"options", dispatch::Json::object()}});
  ASSERT_TRUE(ok) << none.dump();
  EXPECT_EQ(none.dump(),
            R"({"containers":{"count":0,"spaceReclaimed":0},"images":{"count":0,"spaceReclaimed":0},"networks":{"count":0,"spaceReclaimed":0},"volumes":{"count":0,"spaceReclaimed":0},"buildCache":{"count":0,"spaceReclaimed":0},"totalReclaimed":0})");
  // A null option counts as not selected. The private engine has built nothing, so pruning its
  // build cache frees 0 bytes, and the containers must survive.
  std::tie(ok, none) = call("system_prune", {{"options", {{"buildCache", true}, {"images", nullptr}}}});
  EXPECT_EQ(none["totalReclaimed"], 0);
  EXPECT_TRUE(exists(engine::path({"containers", c1, "json"})));

  auto [ok2, containers] = call("system_prune", {{"options", {{"containers", true}}}});
  ASSERT_TRUE(ok2) << containers.dump();
  EXPECT_EQ(containers["containers"]["count"], 2);
  EXPECT_FALSE(exists(engine::path({"containers", c1, "json"})));
  EXPECT_FALSE(exists(engine::path({"containers", c2, "json"})));
  EXPECT_TRUE(exists("/volumes/tw-prune-v")) << "volumes were not selected";
  EXPECT_TRUE(exists("/networks/tw-prune-n"));

  auto [ok3, rest] = call("system_prune", {{"options", {{"images", true}, {"networks", true}, {"volumes", true}}}});
  ASSERT_TRUE(ok3) << rest.dump();
  // Containers are not selected this time, so their count is 0; the result of the previous call is
  // not carried over.
  EXPECT_EQ(rest["containers"]["count"], 0);
  // At least one, because the engine may list more than one deleted item for a single image.
  EXPECT_GE(rest["images"]["count"].get<std::uint64_t>(), 1u);
  // Exactly one: the engine's predefined networks are not pruned.
  EXPECT_EQ(rest["networks"]["count"], 1);
  EXPECT_EQ(rest["networks"]["spaceReclaimed"], 0);
  EXPECT_EQ(rest["volumes"]["count"], 1);
  EXPECT_FALSE(exists("/volumes/tw-prune-v"));
  EXPECT_FALSE(exists("/networks/tw-prune-n"));
  EXPECT_TRUE(exists(engine::path({"images", engine_test::test_image(), "json"}))) << "tagged images stay";
  // Networks free no space and the other two kinds were not selected, so images and volumes make
  // up the whole total.
  EXPECT_EQ(rest["totalReclaimed"], rest["images"]["spaceReclaimed"].get<std::int64_t>() +
                                        rest["volumes"]["spaceReclaimed"].get<std::int64_t>());
}

// The stand-in answers the ping and then each route's reply; it records the
// request lines after the ping, in order.
class SystemOnStandIn : public SystemCommands {
 protected:
  using Routes = std::vector<std::pair<std::string, std::string>>;  // path suffix, whole reply
  // Replaces the engine and its replies, and can be called several times in a test. The record is
  // emptied first, so pruned_kinds() covers only the requests since the latest call.
  void serve(Routes routes) {
    {
      // The lock ends with this small block, before the old engine is replaced; that engine's
      // handler takes the same mutex.
      std::lock_guard lock(mutex_);
      requested_.clear();
    }
    engine_ = std::make_unique<standin::Engine>([this, routes = std::move(routes)](const std::string& head) -> standin::Script {
      const std::string line = head.substr(0, head.find("\r\n"));
      // The ping is answered but not recorded, so the record holds only the requests of the
      // command itself.
      if (line.starts_with("GET /_ping")) return {{{}, standin::reply(200, "OK", "text/plain", "OK")}};
      {
        std::lock_guard lock(mutex_);
        requested_.push_back(line);
      }
      // The " HTTP" after the suffix ties it to the end of the request path. A version prefix in
      // front does not matter, but a query would prevent the match. The first matching route wins.
      for (const auto& [suffix, reply] : routes)
        if (line.find(suffix + " HTTP") != std::string::npos) return {{{}, reply}};
      // A request that the test did not plan for gets a 404, so it shows up as an error instead of
      // passing quietly.
      return {{{}, standin::reply(404, "Not Found", "application/json", R"({"message":"page not found"})")}};
    });
    use_engine(engine_->path());
  }
  // The kinds of the prune requests so far ("containers", ...); each a POST without a query.
  std::vector<std::string> pruned_kinds() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : requested_) {
      auto end = l.find("/prune HTTP/1.1");
      // Anything but a POST to a prune path without a query fails the test, but the loop goes on
      // so that the remaining lines are reported too.
      if (!l.starts_with("POST ") || end == std::string::npos) {
        ADD_FAILURE() << l;
        continue;
      }
      // In "POST /containers/prune HTTP/1.1" the slash before "prune" is at 16. Searching back
      // from 15 finds the one at 5, so the kind starts at 6 and is 10 characters long:
      // "containers".
      auto start = l.rfind('/', end - 1) + 1;
      out.push_back(l.substr(start, end - start));
    }
    return out;
  }
  static std::string ok(std::string_view body) { return standin::reply(200, "OK", "application/json", body); }

 private:
  std::mutex mutex_;
  std::vector<std::string> requested_;
  // Declared last and so destroyed first: the handler uses the mutex and the record above, which
  // must outlive the engine.
  std::unique_ptr<standin::Engine> engine_;
};

TEST_F(SystemOnStandIn, DiskUsageFillsWhatTheEngineLeftOut) {
  serve({{"/system/df", ok(R"({
    "LayersSize": 99,
    "Images": [
      {"Id": "sha256:a", "RepoTags": [], "Size": 10, "SharedSize": 4, "Containers": 0},
      {"Id": "sha256:b", "RepoTags": ["localhost:5000/app:1.2", "app:latest"], "Size": 5, "SharedSize": -1, "Containers": 2},
      {"Id": "sha256:c", "RepoTags": ["nocolon"], "Size": 1, "SharedSize": 0, "Containers": 0},
      {"Id": "sha256:d", "RepoTags": ["<none>:<none>"], "Size": 1, "SharedSize": 0, "Containers": 0}
    ],
    "Containers": [{}, {"Id": "c1", "Names": ["/web"], "Image": "alpine", "SizeRw": 3, "SizeRootFs": 7, "State": "running", "Extra": 1}],
    "Volumes": [{"Name": "bare", "Driver": "local"}, {"Name": "used", "Driver": "local", "UsageData": {"Size": 8, "RefCount": 1}}],
    "BuildCache": [{"ID": "b1"}, {"ID": "b2", "Type": "exec.cachemount", "Size": 6, "InUse": true, "Shared": true, "CreatedAt": "2024-05-01T10:00:00Z"}]
  })")}});
  // The trailing underscore keeps the name apart from the helper ok(), which is called again
  // further down.
  auto [ok_, df] = call("system_df");
  ASSERT_TRUE(ok_) << df.dump();
  // The unique size is size minus shared size, also for a shared size of -1: 10 - 4 = 6 for the
  // first image and 5 - (-1) = 6 for the second. Of several tags, only the first is shown.
  EXPECT_EQ(df["images"].dump(),
            R"([{"id":"sha256:a","repository":"<none>","tag":"<none>","size":10,"sharedSize":4,"uniqueSize":6,"containers":0},)"
            R"({"id":"sha256:b","repository":"localhost:5000/app","tag":"1.2","size":5,"sharedSize":-1,"uniqueSize":6,"containers":2},)"
            R"({"id":"sha256:c","repository":"nocolon","tag":"","size":1,"sharedSize":0,"uniqueSize":1,"containers":0},)"
            R"({"id":"sha256:d","repository":"<none>","tag":"<none>","size":1,"sharedSize":0,"uniqueSize":1,"containers":0}])");
  // Even an empty record comes out with every member, as empty text, an empty list or 0.
  EXPECT_EQ(df["containers"].dump(),
            R"([{"id":"","names":[],"image":"","sizeRw":0,"sizeRootFs":0,"state":""},)"
            R"({"id":"c1","names":["/web"],"image":"alpine","sizeRw":3,"sizeRootFs":7,"state":"running"}])");
  // A volume without usage data gets -1 for both numbers, not 0, so an unknown size differs from
  // an empty volume.
  EXPECT_EQ(df["volumes"].dump(),
            R"([{"name":"bare","driver":"local","size":-1,"refCount":-1},{"name":"used","driver":"local","size":8,"refCount":1}])");
  EXPECT_EQ(df["buildCache"].dump(),
            R"([{"id":"b1","type":"","size":0,"inUse":false,"shared":false,"createdAt":""},)"
            R"({"id":"b2","type":"exec.cachemount","size":6,"inUse":true,"shared":true,"createdAt":"2024-05-01T10:00:00Z"}])");

  // Lists the engine leaves out are empty; a reply that is not the model fails the call.
  serve({{"/system/df", ok("{}")}});
  std::tie(ok_, df) = call("system_df");
  ASSERT_TRUE(ok_) << df.dump();
  EXPECT_EQ(df.dump(), R"({"images":[],"containers":[],"volumes":[],"buildCache":[]})");
  // The status is 200 but the list is an object; the call must fail instead of treating it as
  // empty.
  serve({{"/system/df", ok(R"({"Images": {"not": "a list"}})")}});
  std::tie(ok_, df) = call("system_df");
  EXPECT_FALSE(ok_);
  EXPECT_EQ(df["type"], "DockerApiError") << df.dump();
}

TEST_F(SystemOnStandIn, PruneCountsDeletedImagesOnlyAndStopsAtTheFirstFailure) {
  // Only the "Deleted" entries count as images, 3 of the 5 here; "Untagged" ones merely lost a
  // name. The total is 100 + 20 = 120, as the network reply names no space and adds 0.
  serve({{"/containers/prune", ok(R"({"ContainersDeleted": ["a", "b"], "SpaceReclaimed": 100})")},
         {"/images/prune", ok(R"({"ImagesDeleted": [{"Untagged": "app:1"}, {"Deleted": "sha256:1"}, {"Untagged": "app:2"},
                                                   {"Deleted": "sha256:2"}, {"Deleted": "sha256:3"}], "SpaceReclaimed": 20})")},
         {"/networks/prune", ok(R"({"NetworksDeleted": ["n"]})")},
         {"/volumes/prune", standin::reply(500, "Internal Server Error", "application/json", R"({"message":"volume is busy"})")}});
  // Volumes are left out although their route would answer 500, so success also shows that this
  // route was not asked.
  auto [ok_, summary] = call("system_prune", {{"options", {{"containers", true}, {"images", true}, {"networks", true}}}});
  ASSERT_TRUE(ok_) << summary.dump();
  EXPECT_EQ(summary.dump(),
            R"({"containers":{"count":2,"spaceReclaimed":100},"images":{"count":3,"spaceReclaimed":20},)"
            R"("networks":{"count":1,"spaceReclaimed":0},"volumes":{"count":0,"spaceReclaimed":0},)"
            R"("buildCache":{"count":0,"spaceReclaimed":0},"totalReclaimed":120})");
  EXPECT_EQ(pruned_kinds(), (std::vector<std::string>{"containers", "images", "networks"}));

  // The volume prune fails after the containers went: the call fails, the earlier kinds stay pruned.
  serve({{"/containers/prune", ok(R"({"ContainersDeleted": ["a"], "SpaceReclaimed": 1})")},
         {"/volumes/prune", standin::reply(500, "Internal Server Error", "application/json", R"({"message":"volume is busy"})")}});
  std::tie(ok_, summary) = call("system_prune", {{"options", {{"containers", true}, {"volumes", true}}}});
  EXPECT_FALSE(ok_);
  // The error takes the place of the whole summary, so the container that was already removed is
  // not reported to the caller.
  EXPECT_EQ(summary.dump(),
            R"({"type":"DockerApiError","message":"Docker responded with status code 500: volume is busy"})");
  EXPECT_EQ(pruned_kinds(), (std::vector<std::string>{"containers", "volumes"}));

  // A failing kind ends the call: the kinds after it are not attempted.
  serve({{"/containers/prune", standin::reply(500, "Internal Server Error", "application/json", R"({"message":"no"})")}});
  std::tie(ok_, summary) = call("system_prune", {{"options", {{"containers", true}, {"images", true}, {"volumes", true}}}});
  EXPECT_FALSE(ok_);
  // Images and volumes have no route here, but a request for them would still be recorded before
  // its 404, so this list proves that none was sent.
  EXPECT_EQ(pruned_kinds(), std::vector<std::string>{"containers"});
}

}  // namespace system_disk_usage_cases
