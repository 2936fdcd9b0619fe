// The image and build commands against the private dockerd of the peers:
// references with a registry port and namespaces in the path, builds from a
// context with ignore rules, archives the engine writes and reads back.
#include "container_engine_fixture.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace image_commands_cases {

using namespace container_test;
namespace fs = std::filesystem;

// Lists the keys in the order the record holds them. The tests compare this with lists that are
// not alphabetical, so they check the order of the fields as well as their presence.
std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The names in a tar archive, or nothing when it is not one.
std::set<std::string> tar_names(const fs::path& file) {
  std::set<std::string> names;
  // Only the headers are collected; moving to the next header skips the content of the entry
  // before it. The loop stops at the end of the archive or at the first status other than
  // ARCHIVE_OK, so a damaged archive yields the names read up to there. Freeing the reader also
  // closes the file.
  archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  if (archive_read_open_filename(a, file.c_str(), 10240) == ARCHIVE_OK) {
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) names.insert(archive_entry_pathname(e));
  }
  archive_read_free(a);
  return names;
}

// Adds a scratch folder per test to the engine fixture, with helpers that write a build context
// and collect build output. Image names carry the test's own name, because other tests may use the
// same engine at the same time.
class ImageCommands : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before any folder is made.
    if (IsSkipped()) return;
    dir = fs::temp_directory_path() / ("tarnowick-image-test-" + std::to_string(::getpid()) + "-" + tag_suffix());
    // A process id can be used again, so a folder left by an earlier run may have this very name.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Both calls take an error code because the folder may not exist, as after a skip, and
    // cleaning up must not throw before the base TearDown has run.
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, ignored);
    fs::remove_all(dir, ignored);
    EngineFixture::TearDown();
  }
  // Gives the running test's name in lower case, since the engine accepts no capitals in a
  // repository name. It works only while a test is running, because there is no current test
  // otherwise.
  static std::string tag_suffix() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }
  void write(const fs::path& rel, const std::string& content) {
    fs::create_directories((dir / rel).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the content is written
    // out before the next command reads it.
    std::ofstream(dir / rel, std::ios::binary) << content;
  }
  // A complete request with the options at plain values; a test overwrites just the keys it is
  // about. The Dockerfile's path points into "ctx", and without a "context_path" that folder is
  // what the builds here send.
  Json build_request(const std::string& t) {
    return {{"dockerfile_path", (dir / "ctx/Dockerfile").string()},
            {"dockerfile", "Dockerfile"},
            {"t", t},
            {"remote", ""},
            {"q", false},
            {"nocache", false},
            {"cachefrom", Json::array()},
            {"pull", false},
            {"rm", true},
            {"forcerm", true},
            {"cpusetcpus", ""},
            {"buildargs", Json::object()},
            {"squash", false},
            {"labels", Json::object()},
            {"networkmode", ""},
            {"platform", ""},
            {"target", ""},
            {"version", "BuilderV1"}};
  }
  std::string output_of(std::uint32_t callback) {
    // Joins the pieces in the order they arrived, so a line split over several messages can still
    // be found whole. Messages about status, progress or errors have null under "stream" and are
    // passed over.
    std::string out;
    for (const auto& m : messages(callback))
      if (m["stream"].is_string()) out += m["stream"].get<std::string>();
    return out;
  }
  fs::path dir;
};

TEST_F(ImageCommands, TagInspectHistoryAndRemoveWorkOnReferencesWithARegistryPort) {
  // The name has a colon before the port as well as one before the tag. Code that split at the
  // first colon would take "5999/team/..." for the tag.
  const std::string repo = "127.0.0.1:5999/team/app-" + tag_suffix();
  images.push_back(repo + ":1");
  auto tagged = call("tag_image", {{"image", engine_test::test_image()}, {"options", {{"repo", repo}, {"tag", "1"}}}});
  ASSERT_TRUE(tagged.ok) << tagged.value.dump();
  EXPECT_EQ(tagged.value, Json(nullptr));
  // No tag is given here; the check on RepoTags further down expects "latest".
  auto defaulted = call("tag_image", {{"image", engine_test::test_image()}, {"options", {{"repo", repo}}}});
  ASSERT_TRUE(defaulted.ok) << defaulted.value.dump();
  images.push_back(repo + ":latest");

  auto inspected = call("inspect_image", {{"image", repo + ":1"}});
  ASSERT_TRUE(inspected.ok) << inspected.value.dump();
  const std::vector<std::string> order = {"Id",           "RepoTags", "RepoDigests", "Parent",  "Comment",
                                          "Created",      "DockerVersion", "Author",  "Config",  "Architecture",
                                          "Variant",      "Os",       "OsVersion",   "Size",    "VirtualSize",
                                          "GraphDriver",  "RootFS",   "Metadata"};
  auto keys = keys_of(inspected.value);
  // The keys must follow the list's order, but some may be absent. Each search starts where the
  // last key was found: Id, RepoTags and Created move the position to 0, 1 and 5, and a Parent
  // after that, at 3, would no longer be found and would fail the test.
  std::size_t at = 0;
  for (const auto& k : keys) {
    auto pos = std::find(order.begin() + static_cast<std::ptrdiff_t>(at), order.end(), k);
    ASSERT_NE(pos, order.end()) << k << " is not passed on, or out of order";
    at = static_cast<std::size_t>(pos - order.begin());
  }
  auto tags = inspected.value["RepoTags"];
  EXPECT_NE(std::find(tags.begin(), tags.end(), repo + ":1"), tags.end());
  EXPECT_NE(std::find(tags.begin(), tags.end(), repo + ":latest"), tags.end()) << "tag defaults to latest";

  auto history = call("image_history", {{"image", repo + ":1"}});
  ASSERT_TRUE(history.ok) << history.value.dump();
  ASSERT_FALSE(history.value.empty());
  EXPECT_EQ(keys_of(history.value[0]), (std::vector<std::string>{"Id", "Created", "CreatedBy", "Tags", "Size", "Comment"}));

  // The image has other references, "latest" among them, so removing this one takes away just the
  // name. Inspecting that name then gives a 404 although the image is still there.
  auto removed = call("remove_image", {{"image", repo + ":1"}, {"options", Json::object()}});
  ASSERT_TRUE(removed.ok) << removed.value.dump();
  EXPECT_EQ(removed.value, Json(nullptr));
  auto gone = app_error(call("inspect_image", {{"image", repo + ":1"}}));
  EXPECT_EQ(gone["type"], "DockerApiError");
  EXPECT_NE(gone["message"].get<std::string>().find("status code 404"), std::string::npos) << gone.dump();

  // The engine refuses what it refuses, in its own words.
  auto bad = app_error(call("tag_image", {{"image", engine_test::test_image()}, {"options", {{"repo", "Bad Name"}}}}));
  EXPECT_EQ(bad["type"], "DockerApiError");
  EXPECT_NE(bad["message"].get<std::string>().find("Docker responded with status code"), std::string::npos);
}

TEST_F(ImageCommands, ARunningContainersImageIsRefusedWithoutForce) {
  // An image of its own, so that its one tag is the last reference.
  const std::string image = "tarnowick-held-" + tag_suffix() + ":1";
  commit_variant({"true"}, image, "twk-image-held-source");
  images.push_back(image);
  auto held = create_running("twk-image-held", {{"Image", image}});
  auto refused = app_error(call("remove_image", {{"image", image}, {"options", {{"force", false}}}}));
  // A conflict from the engine, status 409, must come through as an error; the command may not
  // force the removal by itself.
  EXPECT_EQ(refused["type"], "DockerApiError");
  EXPECT_NE(refused["message"].get<std::string>().find("status code 409"), std::string::npos) << refused.dump();
  // Other tests share the engine and add or remove images meanwhile, so the
  // figures are compared with a list that was the same before and after them.
  auto ids = [&] {
    auto listed = call("list_image");
    // EXPECT is used because the lambda returns a value, and a failing ASSERT can only return from
    // a function that returns nothing.
    EXPECT_TRUE(listed.ok) << listed.value.dump();
    std::set<std::string> out;
    for (const auto& i : listed.value) out.insert(i.value("Id", std::string()));
    return out;
  };
  bool compared = false;
  // Each attempt reads the list, then the figures, then the list again. If the two lists differ,
  // the total can't be matched to either of them and the attempt is repeated, up to 20 times.
  for (int attempt = 0; attempt < 20 && !compared; ++attempt) {
    auto before = ids();
    auto stats = call("get_image_stats");
    ASSERT_TRUE(stats.ok) << stats.value.dump();
    EXPECT_EQ(keys_of(stats.value), (std::vector<std::string>{"total", "size", "in_use"}));
    // This holds in every attempt, whatever other tests do, because the container started above
    // keeps its image in use.
    EXPECT_GE(stats.value["in_use"].get<int>(), 1);
    if (ids() != before) continue;
    EXPECT_EQ(stats.value["total"].get<std::size_t>(), before.size());
    compared = true;
  }
  // Without this check the test would pass even if no attempt had ever compared the total.
  EXPECT_TRUE(compared) << "the engine's images changed around every reading of the figures";
  (void)held;
}

TEST_F(ImageCommands, PruneReportsWhatTheEngineRemoved) {
  const std::string label = "tarnowick.test.prune";
  auto id = create("twk-image-prune");
  // Committing without a repository name gives an image with no tag, which is what the dangling
  // filter looks for. The label's value is this test's own name.
  auto committed = run(client->json({.method = engine::Method::post, .path = "/commit",
                                     .query = {{"container", id}},
                                     .body = Json{{"Labels", {{label, tag_suffix()}}}}}));
  std::string image_id = committed["Id"];
  images.push_back(image_id);
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", id}),
                    .query = {{"force", "true"}}}));
  // The peer's vfs storage removes a layer as a whole copy of its files, which
  // can take longer than a plain call's limit while the other tests use the engine.
  auto pruned = call("prune_images",
                     {{"options", {{"filters", {{"dangling", {"true"}}, {"label", {label + "=" + tag_suffix()}}}}}}},
                     std::chrono::seconds(60));
  ASSERT_TRUE(pruned.ok) << pruned.value.dump();
  EXPECT_EQ(keys_of(pruned.value), (std::vector<std::string>{"images_deleted", "space_reclaimed"}));
  auto deleted = pruned.value["images_deleted"];
  EXPECT_NE(std::find(deleted.begin(), deleted.end(), image_id), deleted.end()) << pruned.value.dump();
  // The engine is asked directly, so the proof that the image is gone doesn't rest on the
  // command's own report.
  EXPECT_EQ(run(client->send({.path = engine::path({"images", image_id, "json"})})).status, 404);
}

TEST_F(ImageCommands, ExportAndImportRoundTripThroughAFile) {
  const std::string image = "127.0.0.1:5999/team/export-" + tag_suffix() + ":1";
  // The export works on a second name for the test image, so the name the other tests use is not
  // touched when this one is deleted.
  tag(engine_test::test_image(), image);
  images.push_back(image);
  auto file = dir / "image.tar";
  auto exported = call("export_image", {{"image", image}, {"options", {{"save_path", file.string()}}}}, std::chrono::seconds(60));
  ASSERT_TRUE(exported.ok) << exported.value.dump();
  EXPECT_EQ(exported.value, (Json{{"success", true},
                                  {"message", "Image exported successfully to " + file.string()},
                                  {"file_path", file.string()}}));
  EXPECT_TRUE(tar_names(file).contains("manifest.json"));
  // No partial file may remain under the temporary name once the export has succeeded.
  EXPECT_FALSE(fs::exists(dir / "image.tar.part"));

  // The name is deleted before the import. Otherwise the last check would find it even if the
  // import had done nothing.
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", image})}));
  auto imported = call("import_image", {{"source", file.string()}}, std::chrono::seconds(60));
  ASSERT_TRUE(imported.ok) << imported.value.dump();
  EXPECT_EQ(imported.value, Json(nullptr));
  EXPECT_EQ(run(client->send({.path = engine::path({"images", image, "json"})})).status, 200);
}

TEST_F(ImageCommands, FailedExportsAndImportsSayWhyAndLoseNothing) {
  std::ofstream(dir / "kept.tar") << "earlier content";
  std::ofstream(dir / "not-an-archive.tar") << "plain text, not a tar archive";
  fs::create_directories(dir / "locked");
  // The folder can be listed and entered but not written to, so no file can be created in it.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    const char* what;
    const char* command;
    Json args;
    const char* type;
  };
  // The error type tells the two sides apart: a path that can't be used locally is an IoError,
  // while an image or an archive the engine turns down is a DockerApiError.
  const std::vector<Case> cases = {
      {"export into a missing folder", "export_image",
       {{"image", engine_test::test_image()}, {"options", {{"save_path", (dir / "missing/a.tar").string()}}}}, "IoError"},
      {"export of an unknown image over an existing file", "export_image",
       {{"image", "tarnowick-no-such-image:1"}, {"options", {{"save_path", (dir / "kept.tar").string()}}}},
       "DockerApiError"},
      {"import of a missing file", "import_image", {{"source", (dir / "missing.tar").string()}}, "IoError"},
      {"import of a file that is no archive", "import_image", {{"source", (dir / "not-an-archive.tar").string()}},
       "DockerApiError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = app_error(call(c.command, c.args, std::chrono::seconds(30)));
    EXPECT_EQ(e["type"], c.type) << e.dump();
  }
  // A read-only folder refuses the file, unless the tests run as root.
  if (::geteuid() != 0) {
    // Permission bits don't stop root from writing, so for root this export would succeed and the
    // check would be wrong.
    auto e = app_error(call("export_image", {{"image", engine_test::test_image()},
                                             {"options", {{"save_path", (dir / "locked/a.tar").string()}}}}));
    EXPECT_EQ(e["type"], "IoError");
  }
  // The unknown image was exported to this very path, so the failure must leave the old content in
  // place and not an empty or shortened file.
  EXPECT_EQ(slurp(dir / "kept.tar"), "earlier content") << "an earlier file survives a failed export";
  // The failed export must not have created the missing folder on its way.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(ImageCommands, SearchingWithoutAReachableIndexIsTheEnginesRefusal) {
  // Only the type and a message that isn't empty are checked, as the wording is the engine's. The
  // longer limit leaves the engine time to give up on the connection.
  auto e = app_error(call("search_images", {{"term", "alpine"}}, std::chrono::seconds(60)));
  EXPECT_EQ(e["type"], "DockerApiError");
  EXPECT_FALSE(e["message"].get<std::string>().empty());
}

TEST_F(ImageCommands, RegistryInspectionAsksThePeersRegistry) {
  auto registry = engine_test::env("TARNOWICK_TEST_REGISTRY");
  if (!registry) GTEST_SKIP() << "no registry peer";
  const std::string image = *registry + "/team/inspect-" + tag_suffix() + ":1";
  tag(engine_test::test_image(), image);
  images.push_back(image);
  // The image has to be in the registry before the call, since the inspection asks there and a
  // local tag alone would not be found.
  push(image);
  auto inspected = call("inspect_registry_image", {{"image", image}}, std::chrono::seconds(30));
  ASSERT_TRUE(inspected.ok) << inspected.value.dump();
  EXPECT_TRUE(inspected.value["Descriptor"]["digest"].get<std::string>().starts_with("sha256:"));
  EXPECT_TRUE(inspected.value["Platforms"].is_array());
}

TEST_F(ImageCommands, BuildsSendTheContextTheRulesKeepAndStreamTheOutput) {
  const std::string t = "tarnowick-built-" + tag_suffix() + ":1";
  images.push_back(t);
  // The build checks part of the result itself: the "final" stage fails if node_modules reached
  // the context. The "unused" stage can't succeed, so the build passes only when it stops at the
  // requested target.
  write("ctx/Dockerfile",
        "FROM " + engine_test::test_image() +
            " AS base\nARG GREETING\nRUN echo \"greeting=$GREETING\" > /greeting\n"
            "FROM base AS final\nCOPY . /ctx\nRUN ls -R /ctx && test ! -e /ctx/node_modules\n"
            "FROM final AS unused\nRUN false\n");
  write("ctx/.dockerignore", "node_modules\n");
  write("ctx/app/main.sh", "echo hi\n");
  write("ctx/node_modules/pkg/index.js", "ignored");
  // The link points to nothing but lies in the ignored folder, so it must not fail the build. The
  // next test puts such a link outside an ignored folder, where it does.
  fs::create_symlink(dir / "nowhere", dir / "ctx/node_modules/.bin-link");
  ::chmod((dir / "ctx/app/main.sh").c_str(), 0755);

  auto request = build_request(t);
  request["buildargs"] = {{"GREETING", "hello"}};
  request["labels"] = {{"tarnowick.test.build", tag_suffix()}};
  request["target"] = "final";
  auto built = call("build_image", {{"request", request}, {"channel", channel(7)}}, std::chrono::seconds(120));
  ASSERT_TRUE(built.ok) << built.value.dump() << output_of(7);
  EXPECT_EQ(built.value, Json(nullptr));
  auto out = output_of(7);
  // The recursive listing prints a folder's name, a colon and then its files, so this text shows
  // that the script arrived inside its own folder.
  EXPECT_NE(out.find("/ctx/app:\nmain.sh"), std::string::npos) << out;
  EXPECT_EQ(out.find("index.js"), std::string::npos) << out;
  // Every message carries all four keys in this order, whichever of them has a value.
  for (const auto& m : messages(7)) EXPECT_EQ(keys_of(m), (std::vector<std::string>{"stream", "status", "progress", "error"}));

  // The label is read from the engine directly, which shows that it became part of the image and
  // was not just accepted in the request.
  auto inspected = run(client->json({.path = engine::path({"images", t, "json"})}));
  EXPECT_EQ(inspected["Config"]["Labels"]["tarnowick.test.build"], tag_suffix());

  // The build argument reached its step; the target stopped before "RUN false".
  auto history = call("image_history", {{"image", t}});
  ASSERT_TRUE(history.ok) << history.value.dump();
  // The commands of all layers are joined, so the checks don't depend on which layer a step ended
  // up in.
  std::string steps;
  for (const auto& layer : history.value) steps += layer["CreatedBy"].get<std::string>() + "\n";
  EXPECT_NE(steps.find("GREETING=hello"), std::string::npos) << steps;
  EXPECT_EQ(steps.find("RUN false"), std::string::npos) << steps;
}

TEST_F(ImageCommands, FailingBuildsEndWithTheEnginesOrTheContextsReason) {
  // The step exits with code 1, the number looked for in the message below.
  write("ctx/Dockerfile", "FROM " + engine_test::test_image() + "\nRUN false\n");
  auto failed = app_error(call("build_image", {{"request", build_request("tarnowick-fails-" + tag_suffix() + ":1")},
                                               {"channel", channel(8)}},
                               std::chrono::seconds(120)));
  EXPECT_EQ(failed["type"], "Other");
  EXPECT_NE(failed["message"].get<std::string>().find("non-zero code: 1"), std::string::npos) << failed.dump();
  auto sent = messages(8);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()["error"], failed["message"]) << "the error item reaches the page first";

  // A dangling link outside ignored folders fails the build naming it; nothing goes on the channel.
  fs::create_symlink(dir / "nowhere", dir / "ctx/broken");
  auto broken = app_error(call("build_image", {{"request", build_request("tarnowick-broken:1")}, {"channel", channel(9)}}));
  EXPECT_EQ(broken["type"], "Other");
  EXPECT_EQ(broken["message"], "Failed to create build context: broken: the link's target does not exist");
  EXPECT_TRUE(messages(9).empty());

  auto request = build_request("tarnowick-missing:1");
  // The key is not in the basic request. Once given, it decides the context, so the build fails
  // although "ctx" exists and has a Dockerfile.
  request["context_path"] = (dir / "no-such-context").string();
  auto missing = app_error(call("build_image", {{"request", request}, {"channel", channel(10)}}));
  EXPECT_EQ(missing["message"],
            "Failed to create build context: Context path does not exist: " + (dir / "no-such-context").string());
}

TEST_F(ImageCommands, AStepPrintingMegabytesWithoutLineBreaksReachesThePage) {
  const std::string t = "tarnowick-long-line-" + tag_suffix() + ":1";
  images.push_back(t);
  // The step turns three million zero bytes into the letter x and prints them without a line
  // break, so code that waits for the end of a line has to hold or split all of it. The doubled
  // backslash leaves '\0' in the Dockerfile for tr.
  write("ctx/Dockerfile", "FROM " + engine_test::test_image() +
                              "\nRUN head -c 3000000 /dev/zero | tr '\\0' x\n");
  auto built = call("build_image", {{"request", build_request(t)}, {"channel", channel(11)}}, std::chrono::seconds(120));
  ASSERT_TRUE(built.ok) << built.value.dump();
  auto out = output_of(11);
  // The count may be higher than three million, because other output, such as the step's own
  // command line, can contain the letter too. It may not be lower, which would mean that part of
  // the line was lost.
  EXPECT_GE(std::count(out.begin(), out.end(), 'x'), 3000000);
}

}  // namespace image_commands_cases
