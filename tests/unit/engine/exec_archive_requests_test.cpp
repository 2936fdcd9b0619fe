// What the exec and archive endpoints send to the engine.
#include "engine/api/archive.hpp"
#include "engine/api/exec.hpp"
#include "engine/target.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

namespace exec_archive_requests_cases {

namespace api = engine::api;

// Joins path and query into the encoded text that the checks compare.
std::string target_of(const engine::Request& r) { return engine::target(r.path, r.query); }

TEST(ExecArchiveRequests, PathsQueriesAndBodies) {
  // Members not named here keep their defaults. The argument with a space stays one array element,
  // so nothing has to split or quote it.
  engine::ExecCreateBody ls{.AttachStdout = true, .AttachStderr = true, .Cmd = std::vector<std::string>{"ls", "-la", "/a b"}};
  auto create = api::create_exec_request("web", ls);
  EXPECT_EQ(create.method, engine::Method::post);
  EXPECT_EQ(target_of(create), "/containers/web/exec");
  // Members not set stay out, so the engine's defaults (user, working directory, no terminal) apply.
  EXPECT_EQ(util::dump_json(std::get<util::Json>(create.body)), R"({"AttachStdout":true,"AttachStderr":true,"Cmd":["ls","-la","/a b"]})");

  // The flag becomes Tty, while Detach is written as false.
  auto start = api::start_exec_request("abc", true);
  EXPECT_EQ(target_of(start), "/exec/abc/start");
  EXPECT_EQ(util::dump_json(std::get<util::Json>(start.body)), R"({"Detach":false,"Tty":true})");
  // The first number is the height and the second the width; swapping them would still give a
  // valid request.
  EXPECT_EQ(target_of(api::resize_exec_request("abc", 24, 80)), "/exec/abc/resize?h=24&w=80");

  auto get = api::get_archive_request("web", "/etc/my file");
  EXPECT_EQ(get.method, engine::Method::get);
  // Inside a query value the slashes are encoded too, so /etc/my file becomes %2Fetc%2Fmy%20file.
  EXPECT_EQ(target_of(get), "/containers/web/archive?path=%2Fetc%2Fmy%20file");
  auto put = api::put_archive_request("web", "/srv", engine::RawBody{"tar", "application/x-tar"});
  EXPECT_EQ(put.method, engine::Method::put);
  // The overwrite flag is written out although the caller did not pass it.
  EXPECT_EQ(target_of(put), "/containers/web/archive?path=%2Fsrv&noOverwriteDirNonDir=false");
}

}  // namespace exec_archive_requests_cases
