// list_compose_projects against the private dockerd: containers that carry
// compose's labels (made directly, no compose client) become projects.
#include "container_engine_fixture.hpp"

#include "commands/compose.hpp"

#include <gtest/gtest.h>

namespace compose_projects_engine_cases {

using namespace container_test;

// Builds projects from labels alone, so docker-compose need not be installed and each container's
// state can be chosen freely.
class ComposeProjectsEngine : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    commands::register_compose_commands(table);
  }

  // A container of `project`'s `service`, created (running when asked).
  std::string member(const std::string& project, const std::string& service, bool running,
                     const std::string& folder = "") {
    Json labels = {{commands::kComposeProjectLabel, project}, {"com.docker.compose.service", service}};
    // Without a folder both labels are left out, not set to empty text; the listing must then
    // report null for them.
    if (!folder.empty()) {
      labels[commands::kComposeWorkingDirLabel] = folder;
      labels[commands::kComposeConfigFilesLabel] = folder + "/compose.yml," + folder + "/compose.override.yml";
    }
    Json config = {{"Labels", labels}};
    // One container per project and service: a second call with the same pair would ask for a name
    // already in use.
    const std::string name = project + "-" + service + "-1";
    return running ? create_running(name, config) : create(name, config);
  }

  // The projects of this engine whose names start with the prefix, by name.
  std::map<std::string, Json> projects(const std::string& prefix) {
    auto a = call("list_compose_projects", Json::object(), 30s);
    // Not fatal, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(a.ok) << a.value.dump();
    std::map<std::string, Json> out;
    std::vector<std::string> order;
    for (const auto& p : a.value) {
      // Collected before the prefix filter, in the order received. The map sorts by itself and
      // would hide a wrong order.
      order.push_back(p["name"]);
      if (p["name"].get<std::string>().starts_with(prefix)) out[p["name"]] = p;
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << a.value.dump();
    return out;
  }
};

// Covers the statuses by mixing states: one of two running gives "partial", all running "running",
// never started "stopped", run and then stopped "exited".
TEST_F(ComposeProjectsEngine, LabelledContainersInEveryStateBecomeProjects) {
  member("twkc-shop", "web", true, "/srv/shop");
  member("twkc-shop", "db", false, "/srv/shop");
  member("twkc-blog", "web", true);
  member("twkc-idle", "web", false);
  const std::string exited = member("twkc-done", "job", true);
  run(client->json({.method = engine::Method::post, .path = engine::path({"containers", exited, "stop"})}));
  create("twkc-standalone");

  auto found = projects("twkc-");
  // Six containers were made: the two of twkc-shop fold into one project and the unlabelled one
  // drops out, which leaves 4.
  ASSERT_EQ(found.size(), 4u) << "the standalone container is no project";

  // The whole object is compared, so an added or renamed field fails too.
  EXPECT_EQ(found["twkc-shop"],
            Json::parse(R"({"name":"twkc-shop","status":"partial",
              "configFiles":"/srv/shop/compose.yml,/srv/shop/compose.override.yml",
              "workingDir":"/srv/shop","containerCount":2,"runningCount":1})"));
  EXPECT_EQ(found["twkc-blog"]["status"], "running");
  EXPECT_TRUE(found["twkc-blog"]["workingDir"].is_null()) << found["twkc-blog"];
  EXPECT_TRUE(found["twkc-blog"]["configFiles"].is_null()) << found["twkc-blog"];
  EXPECT_EQ(found["twkc-idle"]["status"], "stopped") << "created only";
  EXPECT_EQ(found["twkc-done"]["status"], "exited");
  EXPECT_EQ(found["twkc-done"]["containerCount"], 1) << "stopped containers are counted";
}

TEST_F(ComposeProjectsEngine, AnUnreachableEngineIsADockerApiError) {
  // No socket exists at this path, so connecting fails before any reply.
  use_engine("/nonexistent/tarnowick-compose.sock");
  auto e = app_error(call("list_compose_projects", Json::object(), 30s));
  EXPECT_EQ(e["type"], "DockerApiError") << e;
  EXPECT_FALSE(e["message"].get<std::string>().empty()) << e;
}

}  // namespace compose_projects_engine_cases
