// The arguments the image and build commands refuse before any engine
// request, with the reader's texts, and those they let through.
#include "../container_command_fixture.hpp"

#include "commands/build.hpp"

#include <gtest/gtest.h>

namespace image_arguments_cases {

using namespace container_test;

// Checks which arguments the image and build commands accept and what request a build turns into.
// The fixture's cases send a command with JSON arguments through call() and tell two failures
// apart by the shape of the answer: a refused argument answers a plain string, while accepted
// arguments fail further on with an object that has a "type". The BuildRequest cases need no
// fixture, because they call the request functions directly and inspect the path, query, headers
// and body that come back.
class ImageArguments : public CommandFixture {};

// A complete request that the reader accepts, so a case that changes one key fails because of that
// key alone. Optional keys such as memory, memswap and version are left out and added by the cases
// that need them.
Json build_request() {
  return {{"dockerfile_path", "/ctx/Dockerfile"},
          {"dockerfile", "Dockerfile"},
          {"t", "app:1"},
          {"remote", ""},
          {"q", false},
          {"nocache", false},
          {"cachefrom", Json::array()},
          {"pull", false},
          {"rm", true},
          {"forcerm", false},
          {"cpusetcpus", ""},
          {"buildargs", Json::object()},
          {"squash", false},
          {"labels", Json::object()},
          {"networkmode", ""},
          {"platform", ""},
          {"target", ""}};
}

Json build_with(const char* key, Json value) {
  auto r = build_request();
  // A discarded value is the sign to remove the key, because null has to remain usable as a real
  // value. For `t` the two differ: removed, it gives "missing field `t`"; set to null, it gives
  // "invalid type: null, expected a string".
  if (value.is_discarded())
    r.erase(key);
  else
    r[key] = std::move(value);
  // The channel is well formed in each build case, so a refusal can only name `request`.
  return {{"request", r}, {"channel", "__CHANNEL__:1"}};
}

TEST_F(ImageArguments, MalformedArgumentsAreRefusedWithTheReadersText) {
  const Json gone = Json(Json::value_t::discarded);
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // The first name in a text is the top-level argument even when the fault lies deeper: a missing
  // `repo` is reported under `options`. Options may also come as a list with the fields by
  // position, hence the length errors for three elements and for none. In these braces a list of
  // name and value pairs becomes an object, and {"r", "t", "x"} becomes an array. For an unsigned
  // field -1 is an invalid value, but 1.5 is an invalid type.
  const std::vector<Case> cases = {
      {"inspect_image", Json::object(),
       "invalid args `image` for command `inspect_image`: command inspect_image missing required key image"},
      {"search_images", {{"term", 3}},
       "invalid args `term` for command `search_images`: invalid type: integer `3`, expected a string"},
      {"tag_image", {{"image", "a"}},
       "invalid args `options` for command `tag_image`: command tag_image missing required key options"},
      {"tag_image", {{"image", "a"}, {"options", nullptr}},
       "invalid args `options` for command `tag_image`: invalid type: null, expected struct TagImageOptions"},
      {"tag_image", {{"image", "a"}, {"options", {{"tag", "1"}}}},
       "invalid args `options` for command `tag_image`: missing field `repo`"},
      {"tag_image", {{"image", "a"}, {"options", {{"repo", nullptr}}}},
       "invalid args `options` for command `tag_image`: invalid type: null, expected a string"},
      {"tag_image", {{"image", "a"}, {"options", {"r", "t", "x"}}},
       "invalid args `options` for command `tag_image`: invalid length 3, expected fewer elements in array"},
      {"tag_image", {{"image", "a"}, {"options", Json::array()}},
       "invalid args `options` for command `tag_image`: invalid length 0, expected struct TagImageOptions with 2 "
       "elements"},
      {"remove_image", {{"image", "a"}, {"options", {{"force", "yes"}}}},
       "invalid args `options` for command `remove_image`: invalid type: string \"yes\", expected a boolean"},
      {"prune_images", {{"options", {{"filters", {{"dangling", "true"}}}}}},
       "invalid args `options` for command `prune_images`: invalid type: string \"true\", expected a sequence"},
      {"prune_images", {{"options", {{"filters", {{"dangling", {1}}}}}}},
       "invalid args `options` for command `prune_images`: invalid type: integer `1`, expected a string"},
      {"import_image", {{"options", Json::object()}},
       "invalid args `source` for command `import_image`: command import_image missing required key source"},
      {"import_image", {{"source", "/a.tar"}, {"options", {{"quiet", 1}}}},
       "invalid args `options` for command `import_image`: invalid type: integer `1`, expected a boolean"},
      {"export_image", {{"image", "a"}, {"options", Json::object()}},
       "invalid args `options` for command `export_image`: missing field `save_path`"},
      {"export_image", {{"image", "a"}, {"options", {{"save_path", nullptr}}}},
       "invalid args `options` for command `export_image`: invalid type: null, expected a string"},
      {"export_image", {{"image", "a"}, {"options", nullptr}},
       "invalid args `options` for command `export_image`: invalid type: null, expected struct ExportImageOptions"},
      {"cancel_pull_image", Json::object(),
       "invalid args `taskId` for command `cancel_pull_image`: command cancel_pull_image missing required key taskId"},
      {"build_image", build_with("memory", -1),
       "invalid args `request` for command `build_image`: invalid value: integer `-1`, expected u64"},
      {"build_image", build_with("memory", 1.5),
       "invalid args `request` for command `build_image`: invalid type: floating point `1.5`, expected u64"},
      {"build_image", build_with("memswap", 1.5),
       "invalid args `request` for command `build_image`: invalid type: floating point `1.5`, expected i64"},
      {"build_image", build_with("t", gone), "invalid args `request` for command `build_image`: missing field `t`"},
      {"build_image", build_with("t", nullptr),
       "invalid args `request` for command `build_image`: invalid type: null, expected a string"},
      {"build_image", build_with("version", nullptr),
       "invalid args `request` for command `build_image`: invalid type: null, expected a string"},
      {"build_image", build_with("labels", {{"k", 1}}),
       "invalid args `request` for command `build_image`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    // Several cases share a command, so the arguments are needed to tell which one failed.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    // The whole value is compared, so the answer has to be the bare string and not an object that
    // contains it.
    EXPECT_EQ(answer.value, Json(c.error));
  }
}

TEST_F(ImageArguments, WellFormedArgumentsGetPastTheReaderToTheConnection) {
  // Null counts as absent for fields such as `force`, `tag` and `quiet`, and for the whole
  // `options` of remove_image, which has no required field. The unknown key `other` is ignored.
  // {"app", nullptr} is the list form of the tag options, with repo first and tag second. A
  // memswap of -1 passes because that field is signed, unlike memory.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"image_history", {{"image", "a"}}},
      {"remove_image", {{"image", "a"}, {"options", nullptr}}},
      {"remove_image", {{"image", "a"}, {"options", {{"force", nullptr}, {"other", 1}}}}},
      {"tag_image", {{"image", "a"}, {"options", {{"repo", "app"}, {"tag", nullptr}}}}},
      {"tag_image", {{"image", "a"}, {"options", {"app", nullptr}}}},
      {"prune_images", Json::object()},
      {"prune_images", {{"options", {{"filters", nullptr}}}}},
      {"import_image", {{"source", "/a.tar"}, {"options", {{"quiet", nullptr}}}}},
      {"export_image", {{"image", "a"}, {"options", {"/tmp/a.tar"}}}},
      {"get_image_stats", Json::object()},
      {"build_image", build_with("memswap", -1)},
      {"build_image", build_with("version", "BuilderV1")},
  };
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(std::string(command) + " " + args.dump());
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok);
    // The reader's refusals are strings, so an object shows that the arguments were read and the
    // command failed later. The assertion ends the test here and prints the unexpected value.
    ASSERT_TRUE(answer.value.is_object()) << answer.value.dump();
    EXPECT_TRUE(answer.value.contains("type"));
  }
}

TEST_F(ImageArguments, CancellingAPullThatIsNotRunningAnswersNull) {
  // Cancelling an unknown task is a success, not an error. The second round shows that the first
  // leaves nothing behind that would change the answer.
  for (int i = 0; i < 2; ++i) {
    auto answer = call("cancel_pull_image", {{"taskId", "never-started"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, Json(nullptr));
  }
}

TEST(BuildRequest, OptionsGoInTheirOrderWithTheClassicBuilder) {
  commands::BuildImageRequestData r;
  r.dockerfile = "sub/Dockerfile";
  r.t = "app:1";
  r.rm = true;
  r.version = std::string("BuilderV1");
  auto plain = commands::build_image_request(r, "/tmp/ctx.tar");
  // Comparing the full target fixes the order, the percent encoding and the form of empty values
  // at once. An empty list travels as [] (%5B%5D), an empty map as {} (%7B%7D) and an empty text
  // as a bare "remote=". The version "BuilderV1" is sent as 1, and options that were not set, such
  // as memory, do not appear.
  EXPECT_EQ(engine::target(plain.path, plain.query),
            "/build?dockerfile=sub%2FDockerfile&t=app%3A1&remote=&q=false&nocache=false&cachefrom=%5B%5D&pull=false"
            "&rm=true&forcerm=false&cpusetcpus=&buildargs=%7B%7D&squash=false&labels=%7B%7D&networkmode=&platform="
            "&target=&version=1");
  // The same request is extended, so the earlier fields stay set. Each optional value must take
  // its own place in the query and not the end: extrahosts goes between t and remote, shmsize
  // between buildargs and squash.
  r.extrahosts = "db:10.0.0.2";
  r.memory = 536870912;
  r.memswap = -1;
  r.shmsize = 67108864;
  r.buildargs = {{"A", "1"}};
  r.labels = {{"team", "x"}};
  r.cachefrom = {"app:0"};
  auto full = commands::build_image_request(r, "/tmp/ctx.tar");
  std::vector<std::string> keys;
  for (const auto& [k, v] : full.query) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"dockerfile", "t", "extrahosts", "remote", "q", "nocache", "cachefrom",
                                            "pull", "rm", "forcerm", "memory", "memswap", "cpusetcpus", "buildargs",
                                            "shmsize", "squash", "labels", "networkmode", "platform", "target",
                                            "version"}));
  // A missing key gives a visible marker, so it cannot be mistaken for a key sent with an empty
  // value.
  auto value = [&](const std::string& key) {
    for (const auto& [k, v] : full.query)
      if (k == key) return v;
    return std::string("<absent>");
  };
  EXPECT_EQ(value("memswap"), "-1");
  // The query holds plain JSON text at this point; percent encoding is applied only when
  // engine::target joins path and query.
  EXPECT_EQ(value("buildargs"), R"({"A":"1"})");
  EXPECT_EQ(value("cachefrom"), R"(["app:0"])");
  // get_if gives null when the body is of another kind, so the pointer is asserted before the
  // content type is read.
  auto* body = std::get_if<engine::FileBody>(&full.body);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->content_type, "application/x-tar");
  EXPECT_EQ(engine::find_header(full.headers, "X-Registry-Config"), std::optional<std::string_view>("e30="));
}

TEST(BuildRequest, TheDockerfileTravelsWithForwardSlashes) {
  // The flag decides whether a backslash separates folders, not the system the test runs on, so
  // both behaviours can be checked on one machine.
  EXPECT_EQ(commands::engine_dockerfile_path("sub\\dir\\Dockerfile", true), "sub/dir/Dockerfile");
  EXPECT_EQ(commands::engine_dockerfile_path("sub/Dockerfile", true), "sub/Dockerfile");
  // On a POSIX system a backslash belongs to the name.
  EXPECT_EQ(commands::engine_dockerfile_path("odd\\name", false), "odd\\name");
}

}  // namespace image_arguments_cases
