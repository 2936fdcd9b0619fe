// What the container endpoints send to the engine for each argument.
#include "engine/api/containers.hpp"
#include "engine/target.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

#include "request_text.hpp"

namespace container_requests_cases {

namespace api = engine::api;
using api::CommitContainerParams;
using api::CreateContainerParams;
using api::ListContainersOptions;
using api::RemoveContainerOptions;

using engine_test::method_of;
using engine_test::target_of;

// Requests are built and turned into text without an engine. Whole targets are compared, so the
// order of query keys counts as well as their values.
TEST(ContainerRequests, EachCommandSendsItsMethodPathAndQuery) {
  // The request is built while the table is being filled, so each row holds the finished result
  // beside the text expected from it.
  struct Case {
    const char* what;
    engine::Request request;
    std::string method, target;
  };
  // Absent options and empty options differ: nullopt gives no query at all, while {} writes out
  // each default, with the empty filter map encoded as %7B%7D. Timeouts follow the same idea, so 0
  // is sent as t=0 and is not taken for "not given". Container names are encoded as one path
  // segment, which turns a/b?c into a%2Fb%3Fc and keeps the slash and question mark from changing
  // the endpoint.
  const std::vector<Case> cases = {
      {"list without options: the engine's defaults", api::list_containers_request(std::nullopt), "GET",
       "/containers/json"},
      {"list with {}", api::list_containers_request(ListContainersOptions{}), "GET",
       "/containers/json?all=false&size=false&filters=%7B%7D"},
      {"list with every option, limit before size",
       api::list_containers_request(ListContainersOptions{
           true, -1, true, std::map<std::string, std::vector<std::string>>{{"status", {"running"}}}}), "GET",
       "/containers/json?all=true&limit=-1&size=true&filters=%7B%22status%22%3A%5B%22running%22%5D%7D"},
      {"running containers", api::running_containers_request(), "GET",
       "/containers/json?all=false&size=false&filters=%7B%7D"},
      {"start", api::start_container_request("web"), "POST", "/containers/web/start"},
      {"stop without timeout: the container's own", api::stop_container_request("web", std::nullopt), "POST",
       "/containers/web/stop"},
      {"stop with timeout 0", api::stop_container_request("web", 0), "POST", "/containers/web/stop?t=0"},
      {"restart with a negative timeout", api::restart_container_request("web", -1), "POST",
       "/containers/web/restart?t=-1"},
      {"pause", api::pause_container_request("web"), "POST", "/containers/web/pause"},
      {"unpause", api::unpause_container_request("web"), "POST", "/containers/web/unpause"},
      {"remove without options: bare", api::remove_container_request("web", std::nullopt), "DELETE",
       "/containers/web"},
      {"remove with link absent", api::remove_container_request("web", RemoveContainerOptions{false, true, {}}),
       "DELETE", "/containers/web?v=false&force=true&link=false"},
      {"rename: the new name is encoded", api::rename_container_request("web", "a b&c"), "POST",
       "/containers/web/rename?name=a%20b%26c"},
      {"inspect asks for no sizes", api::inspect_container_request("web"), "GET", "/containers/web/json"},
      {"names are one path segment", api::start_container_request("a/b?c"), "POST",
       "/containers/a%2Fb%3Fc/start"},
      {"create without platform", api::create_container_request(CreateContainerParams{"web", {}}, {}), "POST",
       "/containers/create?name=web"},
      {"create with empty name and platform", api::create_container_request(CreateContainerParams{"", ""}, {}),
       "POST", "/containers/create?name=&platform="},
      {"commit with nothing given", api::commit_container_request("web", CommitContainerParams{}), "POST",
       "/commit?container=web&repo=&tag=&comment=&author=&pause=true"},
      {"commit with repo, tag and no pause",
       api::commit_container_request("web", CommitContainerParams{"repo", "v1", {}, {}, false}), "POST",
       "/commit?container=web&repo=repo&tag=v1&comment=&author=&pause=false"},
      {"process list", api::container_top_request("web"), "GET", "/containers/web/top?ps_args=aux"},
      {"one reading, never the streaming mode", api::container_stats_request("abc"), "GET",
       "/containers/abc/stats?stream=false&one-shot=false"},
  };
  for (const auto& c : cases) {
    // Adds the row's description to any failure below, since the two checks are shared by all
    // rows.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(method_of(c.request), c.method);
    EXPECT_EQ(target_of(c.request), c.target);
  }
}

TEST(ContainerRequests, CreateSendsTheRecordAsReadAndCommitAnEmptyObject) {
  // Reading into the record drops "Unknown" and the nested "Extra", because the record has no
  // members for them. The null Env becomes an empty optional, which is left out when written.
  auto config = json_codec::from_json<engine::ContainerCreateBody>(util::parse_json(
      R"({"Image":"busybox","Unknown":1,"Env":null,"Labels":{"a":"b"},"HostConfig":{"Memory":1048576,"Extra":true}})"));
  auto create = api::create_container_request(CreateContainerParams{"web", {}}, config);
  // The body can hold different types, and std::get throws if it is not JSON, so this also checks
  // which kind was chosen. The name does not appear here because it travels in the query.
  EXPECT_EQ(util::dump_json(std::get<engine::Json>(create.body)),
            R"({"Image":"busybox","Labels":{"a":"b"},"HostConfig":{"Memory":1048576}})")
      << "unknown keys dropped, null and absent fields left out, nothing added";
  // Commit takes its settings from the query, yet it still sends an empty JSON object as its body.
  auto commit = api::commit_container_request("web", {});
  EXPECT_EQ(util::dump_json(std::get<engine::Json>(commit.body)), "{}");
}

TEST(ContainerNames, EveryLeadingSlashGoes) {
  // Only slashes at the front are removed: //web becomes web, while app/db keeps the one in the
  // middle. A name made of slashes ends up empty, and an empty name stays empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/web", "web"}, {"//web", "web"}, {"/app/db", "app/db"}, {"///", ""}, {"web", "web"}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(api::strip_leading_slashes(in), out) << in;
}

}  // namespace container_requests_cases
