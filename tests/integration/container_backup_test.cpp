// Backing up real containers of the private dockerd into archive files and
// restoring them: the stages, pausing, what the archive holds, the preview's
// conflicts, the volume strategies and cancellation, and that no helper
// container or committed image is left behind.
#include "container_engine_fixture.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace container_backup_cases {

using namespace container_test;
namespace fs = std::filesystem;

class ContainerBackup : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    if (IsSkipped()) return;
    char tmpl[] = "/tmp/twk-backup-it-XXXXXX";
    dir = ::mkdtemp(tmpl);
    prefix = "twk-bk-" + std::to_string(::getpid()) + "-";
    // A restore names the loaded image as the saved container's image: a tag of this test's own,
    // so that the shared test image keeps its name.
    base = prefix + "base:1";
    tag(engine_test::test_image(), base);
    images.push_back(base);
  }
  // The container's configuration on the test's own image.
  Json on_base(Json config = Json::object()) {
    config["Image"] = base;
    return config;
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
    EngineFixture::TearDown();
    if (!client) return;
    // A restore whose saved image name was taken keeps the backup's own image
    // under its snapshot name: this test's go once its containers have gone.
    try {
      for (const auto& image : run(client->json({.path = "/images/json"})))
        for (const auto& tag : image.value("RepoTags", Json::array()))
          if (tag.get<std::string>().starts_with("tarnowick-backup/" + prefix))
            run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", tag.get<std::string>()}),
                              .query = {{"force", "true"}}}));
    } catch (...) {
    }
  }

  std::string volume(const std::string& name) {
    std::string full = prefix + name;
    run(client->json({.method = engine::Method::post, .path = "/volumes/create", .body = Json{{"Name", full}}}));
    volumes.push_back(full);
    return full;
  }
  std::string network(const std::string& name, Json labels = Json::object()) {
    std::string full = prefix + name;
    run(client->json({.method = engine::Method::post,
                      .path = "/networks/create",
                      .body = Json{{"Name", full}, {"Labels", labels}}}));
    networks.push_back(full);
    return full;
  }
  // Runs `script` in a throw-away container with `binds` and waits for it.
  void in_container(const std::vector<std::string>& binds, const std::string& script) {
    auto id = create(prefix + "job-" + std::to_string(++jobs),
                     {{"Cmd", {"sh", "-c", script}}, {"HostConfig", {{"Binds", binds}}}});
    run(client->json({.method = engine::Method::post, .path = engine::path({"containers", id, "start"})}));
    run(client->json({.method = engine::Method::post, .path = engine::path({"containers", id, "wait"})}));
    run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", id}), .query = {{"force", "true"}}}));
  }
  // The files of a volume: name → content, read through the engine's archive of a container that mounts it.
  std::map<std::string, std::string> files_of(const std::string& vol) {
    auto id = create(prefix + "peek-" + std::to_string(++jobs), {{"HostConfig", {{"Binds", {vol + ":/v"}}}}});
    auto reply = run(client->request({.path = engine::path({"containers", id, "archive"}), .query = {{"path", "/v"}}}));
    run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", id}), .query = {{"force", "true"}}}));
    std::map<std::string, std::string> out;
    archive* a = archive_read_new();
    archive_read_support_format_tar(a);
    archive_read_open_memory(a, reply.body.data(), reply.body.size());
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
      if (archive_entry_filetype(e) != AE_IFREG) continue;
      std::string data(static_cast<std::size_t>(archive_entry_size(e)), '\0');
      archive_read_data(a, data.data(), data.size());
      out[archive_entry_pathname(e)] = data;
    }
    archive_read_free(a);
    return out;
  }
  std::vector<std::string> entries_of(const fs::path& file) {
    std::vector<std::string> out;
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    archive_read_open_filename(a, file.c_str(), 10240);
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) out.emplace_back(archive_entry_pathname(e));
    archive_read_free(a);
    return out;
  }
  // The first bytes of each regular entry's data, by name.
  std::map<std::string, std::string> heads_of(const fs::path& file, std::size_t bytes) {
    std::map<std::string, std::string> out;
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    archive_read_open_filename(a, file.c_str(), 10240);
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
      if (archive_entry_filetype(e) != AE_IFREG) continue;
      std::string head(bytes, '\0');
      auto n = archive_read_data(a, head.data(), head.size());
      head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      out[archive_entry_pathname(e)] = head;
    }
    archive_read_free(a);
    return out;
  }

  RecordingPage::Answer backup(const std::string& container, const fs::path& file, bool pause, std::uint32_t ch) {
    return call("backup_container",
                {{"containerId", container}, {"savePath", file.string()}, {"options", {{"pause", pause}}}, {"channel", channel(ch)}},
                120s);
  }
  RecordingPage::Answer restore(const fs::path& file, Json options, std::uint32_t ch) {
    return call("restore_container", {{"backupPath", file.string()}, {"options", options}, {"channel", channel(ch)}}, 120s);
  }
  // "current/total name" of every stage message, then "Completed".
  std::vector<std::string> stages(std::uint32_t ch) {
    std::vector<std::string> out;
    for (const auto& m : messages(ch)) {
      if (m["type"] == "Stage")
        out.push_back(std::to_string(m["current"].get<int>()) + "/" + std::to_string(m["total"].get<int>()) + " " +
                      m["name"].get<std::string>());
      else if (m["type"] == "Completed")
        out.push_back("Completed");
    }
    return out;
  }
  // What a run may leave behind and must not: helpers, and snapshot images
  // that no container runs (a restored container may run its backup's own
  // image under the snapshot name, when the saved name was taken).
  void expect_nothing_left() {
    auto list_helpers = [&] {
      return run(client->json({.path = "/containers/json",
                               .query = {{"all", "true"}, {"filters", Json{{"label", {"tarnowick.backup=true"}}}.dump()}}}));
    };
    // A removal the run asked for may still be in progress in the engine ("Removal In Progress"): wait for it.
    auto helpers = list_helpers();
    for (int i = 0; i < 100 && !helpers.empty() && std::all_of(helpers.begin(), helpers.end(), [](const Json& c) {
                      return c.value("State", "") == "removing";
                    });
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      helpers = list_helpers();
    }
    EXPECT_TRUE(helpers.empty()) << helpers.dump();
    std::set<std::string> in_use;
    for (const auto& c : run(client->json({.path = "/containers/json", .query = {{"all", "true"}}})))
      in_use.insert(c.value("ImageID", ""));
    for (const auto& [tag, id] : snapshot_images())
      EXPECT_TRUE(in_use.count(id)) << tag << " is left and no container runs it";
  }
  // The snapshot images of this test's containers: each tag with its image's id.
  std::vector<std::pair<std::string, std::string>> snapshot_images() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& image : run(client->json({.path = "/images/json"})))
      for (const auto& tag : image.value("RepoTags", Json::array()))
        if (tag.get<std::string>().starts_with("tarnowick-backup/" + prefix))
          out.emplace_back(tag.get<std::string>(), image.value("Id", ""));
    return out;
  }
  void remove_snapshot_images() {
    for (const auto& [tag, id] : snapshot_images())
      run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", tag}), .query = {{"force", "true"}}}));
  }
  std::string image_id_of(const std::string& reference) {
    auto reply = run(client->send({.path = engine::path({"images", reference, "json"})}));
    if (reply.status != 200) return {};
    return Json::parse(reply.body).value("Id", "");
  }
  // A copy of an archive with some entries' contents replaced and others added at the end.
  void rewrite(const fs::path& from, const fs::path& to, const std::map<std::string, std::string>& replace,
               const std::vector<std::pair<std::string, std::string>>& append = {}) {
    archive* in = archive_read_new();
    archive_read_support_filter_gzip(in);
    archive_read_support_format_tar(in);
    ASSERT_EQ(archive_read_open_filename(in, from.c_str(), 65536), ARCHIVE_OK);
    archive* out = archive_write_new();
    archive_write_set_format_gnutar(out);
    archive_write_add_filter_gzip(out);
    ASSERT_EQ(archive_write_open_filename(out, to.c_str()), ARCHIVE_OK);
    archive_entry* e = nullptr;
    auto put = [&](archive_entry* entry, const std::string& data) {
      archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
      archive_write_header(out, entry);
      archive_write_data(out, data.data(), data.size());
    };
    while (archive_read_next_header(in, &e) == ARCHIVE_OK) {
      std::string name = archive_entry_pathname(e);
      std::string data;
      char buf[65536];
      la_ssize_t n;
      while ((n = archive_read_data(in, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
      if (auto it = replace.find(name); it != replace.end()) data = it->second;
      if (archive_entry_filetype(e) == AE_IFDIR) archive_write_header(out, e);
      else put(e, data);
    }
    for (const auto& [name, data] : append) {
      archive_entry* extra = archive_entry_new();
      archive_entry_set_pathname(extra, name.c_str());
      archive_entry_set_filetype(extra, AE_IFREG);
      archive_entry_set_perm(extra, 0644);
      put(extra, data);
      archive_entry_free(extra);
    }
    archive_read_free(in);
    archive_write_close(out);
    archive_write_free(out);
  }
  // A plain tar (an image archive) with its "manifest.json" given through `change`.
  static std::string with_manifest(const std::string& tar, const std::function<void(Json&)>& change) {
    archive* in = archive_read_new();
    archive_read_support_format_tar(in);
    archive_read_open_memory(in, tar.data(), tar.size());
    std::string out_bytes;
    archive* out = archive_write_new();
    archive_write_set_format_pax_restricted(out);
    archive_write_open(out, &out_bytes, nullptr,
                       [](archive*, void* self, const void* b, size_t n) -> la_ssize_t {
                         static_cast<std::string*>(self)->append(static_cast<const char*>(b), n);
                         return static_cast<la_ssize_t>(n);
                       },
                       nullptr);
    archive_entry* e = nullptr;
    while (archive_read_next_header(in, &e) == ARCHIVE_OK) {
      std::string data;
      char buf[65536];
      la_ssize_t n;
      while ((n = archive_read_data(in, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
      if (std::string(archive_entry_pathname(e)) == "manifest.json") {
        Json doc = Json::parse(data);
        change(doc);
        data = doc.dump();
      }
      if (archive_entry_filetype(e) == AE_IFREG) archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
      archive_write_header(out, e);
      if (!data.empty()) archive_write_data(out, data.data(), data.size());
    }
    archive_read_free(in);
    archive_write_close(out);
    archive_write_free(out);
    return out_bytes;
  }
  std::string entry_of(const fs::path& file, const std::string& wanted) {
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    archive_read_open_filename(a, file.c_str(), 65536);
    archive_entry* e = nullptr;
    std::string data;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
      if (archive_entry_pathname(e) != wanted) continue;
      char buf[65536];
      la_ssize_t n;
      while ((n = archive_read_data(a, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
      break;
    }
    archive_read_free(a);
    return data;
  }

  fs::path dir;
  std::string prefix;
  std::string base;
  int jobs = 0;
};

TEST_F(ContainerBackup, BackupAndRestoreRoundTrip) {
  auto data = volume("data");
  auto cache = volume("cache");
  auto net = network("net", {{"team", "a"}});
  in_container({data + ":/v"}, "echo hello > /v/a.txt && echo hidden > /v/.secret && mkdir /v/sub && echo deep > /v/sub/b");
  in_container({cache + ":/v"}, "echo cached > /v/c");
  const int port = 20000 + ::getpid() % 20000;
  auto id = create_running(prefix + "web", on_base({{"ExposedPorts", {{"80/tcp", Json::object()}}},
                                                    {"HostConfig",
                                                     {{"Binds", {data + ":/data", cache + ":/cache", "/tmp:/hostbind:ro"}},
                                                      {"PortBindings", {{"80/tcp", {{{"HostPort", std::to_string(port)}}}}}},
                                                      {"NetworkMode", net}}}}));
  run(client->json({.method = engine::Method::post, .path = engine::path({"networks", "bridge", "connect"}),
                    .body = Json{{"Container", id}}}));

  fs::path file = dir / "web.tar.gz";
  auto answer = backup(prefix + "web", file, true, 1);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  auto seen = stages(1);
  // The helper image may have had to be pulled first.
  std::erase(seen, "2/7 Pulling helper image");
  // The volumes go in the order the engine lists the container's mounts, and the engine lists them
  // in no fixed order (two inspections may differ), so that order is read off the backup's stages.
  ASSERT_EQ(seen.size(), 7u) << testing::PrintToString(seen);
  std::vector<std::string> order;
  for (std::size_t stage : {3u, 4u}) {
    auto at = seen[stage].rfind(": ");
    order.push_back(at == std::string::npos ? "" : seen[stage].substr(at + 2));
  }
  EXPECT_EQ((std::set<std::string>(order.begin(), order.end())), (std::set<std::string>{data, cache}));
  EXPECT_EQ(seen, (std::vector<std::string>{"1/5 Inspecting container", "2/7 Committing container", "3/7 Exporting image",
                                            "4/7 Backing up volume: " + order[0], "5/7 Backing up volume: " + order[1],
                                            "6/7 Packing archive", "Completed"}));
  auto done = messages(1).back();
  EXPECT_EQ(done["path"], file.string());
  EXPECT_EQ(done["size"].get<std::uint64_t>(), fs::file_size(file));
  auto entries = entries_of(file);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 4),
            (std::vector<std::string>{"manifest.json", "config.json", "image.tar", "volumes/"}));
  // The volume archives come in the order the staging folder lists them.
  EXPECT_EQ((std::set<std::string>(entries.begin() + 4, entries.end())),
            (std::set<std::string>{"volumes/" + data + ".tar.gz", "volumes/" + cache + ".tar.gz"}));
  // Every gzip header, the archive's own and each volume archive's, has the system byte 255 and no time stamp.
  const std::string gzip_header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  {
    std::ifstream in(file, std::ios::binary);
    std::string head(10, '\0');
    in.read(head.data(), 10);
    EXPECT_EQ(head, gzip_header);
  }
  auto heads = heads_of(file, 10);
  for (const auto& vol : {data, cache}) EXPECT_EQ(heads["volumes/" + vol + ".tar.gz"], gzip_header) << vol;
  EXPECT_EQ(state_of(id), "running");
  expect_nothing_left();

  auto preview = call("preview_backup", {{"savePath", file.string()}}, 30s);
  ASSERT_TRUE(preview.ok) << preview.value.dump();
  const Json& p = preview.value;
  EXPECT_EQ(p["manifest"]["container_name"], prefix + "web");
  EXPECT_EQ(p["manifest"]["paused_during_backup"], true);
  EXPECT_EQ(p["bind_mounts"], Json::array({"/tmp:/hostbind:ro"}));
  EXPECT_EQ(p["container_name_conflict"], true);
  EXPECT_EQ(p["suggested_name"], prefix + "web-restored");
  EXPECT_EQ(p["volume_conflicts"], Json::array({order[0], order[1]}));
  EXPECT_EQ(p["port_bindings"], Json::array({{{"host_port", port}, {"container_port", 80}}}));
  EXPECT_EQ(p["port_conflicts"], Json::array({port}));
  EXPECT_EQ(p["network_warnings"], Json::array());

  auto restored = restore(file, {{"container_name", prefix + "web-restored"}, {"volume_strategy", "Rename"}}, 2);
  ASSERT_TRUE(restored.ok) << restored.value.dump();
  EXPECT_EQ(stages(2), (std::vector<std::string>{"1/6 Extracting archive", "2/6 Loading image", "3/6 Preparing networks",
                                                 "4/6 Creating container", "5/6 Restoring volumes", "Completed"}));
  volumes.push_back(data + "-restored");
  volumes.push_back(cache + "-restored");
  auto made = inspect(restored.value.get<std::string>());
  EXPECT_EQ(made["State"]["Status"], "created");
  std::set<std::string> mounted;
  for (const auto& m : made["Mounts"]) mounted.insert(m.value("Name", m.value("Source", "")));
  EXPECT_TRUE(mounted.count(data + "-restored") && mounted.count(cache + "-restored")) << made["Mounts"].dump();
  EXPECT_FALSE(mounted.count("/tmp")) << "a host bind was restored";
  EXPECT_EQ(files_of(data + "-restored"), (std::map<std::string, std::string>{
                                              {"v/.secret", "hidden\n"}, {"v/a.txt", "hello\n"}, {"v/sub/b", "deep\n"}}));
  EXPECT_EQ(files_of(cache + "-restored"), (std::map<std::string, std::string>{{"v/c", "cached\n"}}));
  EXPECT_EQ(files_of(data).size(), 3u);
  auto started = call("start_container", {{"name", prefix + "web-restored"}}, 30s);
  EXPECT_TRUE(started.ok) << started.value.dump();
  expect_nothing_left();
}

// The preview's checks of the engine as it is now: a saved name taken twice over,
// a saved network that exists with other settings, one that is gone (the restore
// makes it), a saved volume that is gone.
TEST_F(ContainerBackup, PreviewChecksNamesNetworksAndVolumesOfTheEngineNow) {
  auto data = volume("pdata");
  auto changed = network("pchanged", {{"team", "a"}});
  auto gone = network("pgone");
  auto id = create(prefix + "app", on_base({{"HostConfig", {{"Binds", {data + ":/data"}}, {"NetworkMode", changed}}}}));
  run(client->json({.method = engine::Method::post, .path = engine::path({"networks", gone, "connect"}),
                    .body = Json{{"Container", id}}}));
  fs::path file = dir / "app.tgz";
  ASSERT_TRUE(backup(prefix + "app", file, false, 70).ok);

  create(prefix + "app-restored", on_base());
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", id}), .query = {{"force", "true"}, {"v", "false"}}}));
  // Made again with the same addresses and other labels.
  auto ipam = run(client->json({.path = engine::path({"networks", changed})}))["IPAM"];
  for (const auto& name : {changed, gone})
    run(client->send({.method = engine::Method::delete_, .path = engine::path({"networks", name})}));
  run(client->json({.method = engine::Method::post,
                    .path = "/networks/create",
                    .body = Json{{"Name", changed}, {"Labels", {{"team", "b"}}}, {"IPAM", ipam}}}));
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"volumes", data})}));

  // The saved name is free again, "-restored" is taken: a conflict only when the name itself is taken.
  auto preview = call("preview_backup", {{"savePath", file.string()}}, 30s);
  ASSERT_TRUE(preview.ok) << preview.value.dump();
  EXPECT_EQ(preview.value["container_name_conflict"], false);
  EXPECT_EQ(preview.value["suggested_name"], prefix + "app");
  EXPECT_EQ(preview.value["volume_conflicts"], Json::array());
  EXPECT_EQ(preview.value["network_warnings"],
            Json::array({{{"name", changed}, {"mismatched_fields", Json::array({"labels"})}}}));

  create(prefix + "app", on_base());
  preview = call("preview_backup", {{"savePath", file.string()}}, 30s);
  ASSERT_TRUE(preview.ok) << preview.value.dump();
  EXPECT_EQ(preview.value["container_name_conflict"], true);
  EXPECT_EQ(preview.value["suggested_name"], prefix + "app-restored-2");
  expect_nothing_left();
}

TEST_F(ContainerBackup, PauseOnlyARunningContainer) {
  auto stopped = create(prefix + "stopped", on_base());
  auto paused = create_running(prefix + "paused", on_base());
  run(client->json({.method = engine::Method::post, .path = engine::path({"containers", paused, "pause"})}));
  struct Case {
    std::string name;
    std::string state_after;
  };
  std::uint32_t ch = 10;
  for (const auto& c : std::vector<Case>{{prefix + "stopped", "created"}, {prefix + "paused", "paused"}}) {
    fs::path file = dir / (c.name + ".tgz");
    auto answer = backup(c.name, file, true, ++ch);
    ASSERT_TRUE(answer.ok) << c.name << answer.value.dump();
    EXPECT_EQ(stages(ch), (std::vector<std::string>{"1/5 Inspecting container", "2/5 Committing container",
                                                    "3/5 Exporting image", "4/5 Packing archive", "Completed"}));
    EXPECT_EQ(state_of(c.name), c.state_after);
    auto preview = call("preview_backup", {{"savePath", file.string()}}, 30s);
    ASSERT_TRUE(preview.ok);
    EXPECT_EQ(preview.value["manifest"]["paused_during_backup"], false) << c.name;
    EXPECT_EQ(preview.value["manifest"]["volumes"], Json::array());
  }
  run(client->json({.method = engine::Method::post, .path = engine::path({"containers", paused, "unpause"})}));
  (void)stopped;
  expect_nothing_left();
}

TEST_F(ContainerBackup, FailuresAndCancelLeaveNothingOfTheRun) {
  auto missing = backup(prefix + "nothing-here", dir / "x.tgz", true, 20);
  EXPECT_EQ(app_error(missing), (Json{{"type", "ContainerNotFound"}, {"message", "Container not found"}}));
  EXPECT_FALSE(fs::exists(dir / "x.tgz"));

  // A larger image, so that the export is still running when the cancel comes.
  commit_variant({"sh", "-c", "dd if=/dev/urandom of=/big bs=1048576 count=64"}, prefix + "big:1", prefix + "mk");
  images.push_back(prefix + "big:1");
  create_running(prefix + "big", {{"Image", prefix + "big:1"}});
  fs::path file = dir / "big.tgz";
  std::ofstream(file) << "an earlier backup";
  auto id = start("backup_container", {{"containerId", prefix + "big"}, {"savePath", file.string()},
                                        {"options", {{"pause", true}}}, {"channel", channel(21)}});
  for (int i = 0; i < 600; ++i) {
    auto seen = messages(21);
    if (!seen.empty() && seen.back()["type"] == "BytesWritten") break;
    std::this_thread::sleep_for(10ms);
  }
  auto cancel = call("cancel_backup", {{"taskId", prefix + "big"}});
  EXPECT_TRUE(cancel.ok);
  EXPECT_EQ(cancel.value, nullptr);
  auto answer = wait(id, 60s);
  EXPECT_EQ(app_error(answer), (Json{{"type", "Other"}, {"message", "Backup cancelled"}}));
  std::ifstream earlier(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier backup");
  EXPECT_EQ(state_of(prefix + "big"), "running");
  expect_nothing_left();
  EXPECT_TRUE(call("cancel_backup", {{"taskId", "never-registered"}}).ok);
}

TEST_F(ContainerBackup, RestoreStrategiesWithAndWithoutExistingVolumes) {
  auto data = volume("vol");
  in_container({data + ":/v"}, "echo saved > /v/f && echo saved > /v/.h");
  create(prefix + "src", on_base({{"HostConfig", {{"Binds", {data + ":/data"}}}}}));
  fs::path file = dir / "src.tgz";
  ASSERT_TRUE(backup(prefix + "src", file, true, 30).ok);
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", prefix + "src"}), .query = {{"force", "true"}}}));
  // The volume changes after the backup.
  in_container({data + ":/v"}, "rm /v/f; echo later > /v/later");

  struct Case {
    std::string strategy;
    bool keep_volume;
    std::map<std::string, std::string> expected;  // the files of the saved volume name afterwards
  };
  const std::map<std::string, std::string> saved{{"v/.h", "saved\n"}, {"v/f", "saved\n"}};
  const std::map<std::string, std::string> changed{{"v/.h", "saved\n"}, {"v/later", "later\n"}};
  const std::vector<Case> cases = {
      {"Skip", true, changed},
      {"Skip", false, saved},
      {"Overwrite", true, saved},
      {"Overwrite", false, saved},
  };
  std::uint32_t ch = 40;
  int n = 0;
  for (const auto& c : cases) {
    if (!c.keep_volume) {
      run(client->send({.method = engine::Method::delete_, .path = engine::path({"volumes", data}), .query = {{"force", "true"}}}));
    } else {
      in_container({data + ":/v"}, "rm -rf /v/* /v/.h; echo saved > /v/.h; echo later > /v/later");
    }
    std::string name = prefix + "dst-" + std::to_string(++n);
    auto answer = restore(file, {{"container_name", name}, {"volume_strategy", c.strategy}}, ++ch);
    ASSERT_TRUE(answer.ok) << c.strategy << answer.value.dump();
    EXPECT_EQ(files_of(data), c.expected) << c.strategy << " existing=" << c.keep_volume;
    auto made = inspect(name);
    ASSERT_EQ(made["Mounts"].size(), 1u);
    EXPECT_EQ(made["Mounts"][0]["Name"], data);
    run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", name}), .query = {{"force", "true"}}}));
    // The saved name was taken, so the container ran the backup's own image under its snapshot name.
    run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", made["Config"]["Image"].get<std::string>()})}));
  }
  expect_nothing_left();
}

TEST_F(ContainerBackup, CancelledRestoreRemovesWhatItMade) {
  commit_variant({"sh", "-c", "dd if=/dev/urandom of=/big bs=1048576 count=64"}, prefix + "rbig:1", prefix + "mk");
  images.push_back(prefix + "rbig:1");
  auto big = volume("rbigvol");
  in_container({big + ":/v"}, "dd if=/dev/urandom of=/v/big bs=1048576 count=96");
  create(prefix + "rsrc", {{"Image", prefix + "rbig:1"}, {"HostConfig", {{"Binds", {big + ":/data"}}}}});
  fs::path file = dir / "rbig.tgz";
  ASSERT_TRUE(backup(prefix + "rsrc", file, true, 50).ok);
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", prefix + "rsrc"}), .query = {{"force", "true"}}}));
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", prefix + "rbig:1"}), .query = {{"force", "true"}}}));

  auto id = start("restore_container", {{"backupPath", file.string()},
                                         {"options", {{"volume_strategy", "Rename"}}},
                                         {"channel", channel(51)}});
  for (int i = 0; i < 1000; ++i) {
    auto seen = stages(51);
    if (!seen.empty() && seen.back() == "5/6 Restoring volumes") break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(call("cancel_backup", {{"taskId", "restore-" + file.string()}}).ok);
  auto answer = wait(id, 60s);
  EXPECT_EQ(app_error(answer), (Json{{"type", "Other"}, {"message", "Restore cancelled"}}));
  EXPECT_FALSE(exists(prefix + "rsrc"));
  volumes.push_back(big + "-restored");
  auto image = run(client->send({.path = engine::path({"images", prefix + "rbig:1", "json"})}));
  EXPECT_EQ(image.status, 404);
  auto made = run(client->send({.path = engine::path({"volumes", big + "-restored"})}));
  EXPECT_EQ(made.status, 404) << "the volume the restore made goes with it";
  expect_nothing_left();
}

// A cancel at any moment of a run: what the run had asked of the engine, the
// engine may still be doing when the cancel comes (a commit, a pause, a tag,
// a volume or the container being made). Whatever it made is undone once it
// is done; nothing of the run is left. The delays are the moments the cancel
// comes at, not a wait for anything.
TEST_F(ContainerBackup, ACancelAtAnyMomentLeavesNothingOfTheRun) {
  auto vol = volume("cvol");
  in_container({vol + ":/v"}, "echo saved > /v/f");
  create_running(prefix + "csrc", on_base({{"HostConfig", {{"Binds", {vol + ":/data"}}}}}));
  fs::path file = dir / "c.tgz";
  ASSERT_TRUE(backup(prefix + "csrc", file, true, 80).ok);
  const std::string base_id = image_id_of(base);

  std::uint32_t ch = 81;
  for (int delay : {0, 20, 60, 120, 200, 300, 450}) {
    SCOPED_TRACE("backup cancelled at " + std::to_string(delay) + " ms");
    auto id = start("backup_container", {{"containerId", prefix + "csrc"}, {"savePath", (dir / "again.tgz").string()},
                                          {"options", {{"pause", true}}}, {"channel", channel(++ch)}});
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    EXPECT_TRUE(call("cancel_backup", {{"taskId", prefix + "csrc"}}).ok);
    auto answer = wait(id, 120s);
    if (!answer.ok) {
      EXPECT_EQ(app_error(answer), (Json{{"type", "Other"}, {"message", "Backup cancelled"}})) << delay;
    }
    EXPECT_EQ(state_of(prefix + "csrc"), "running") << "cancelled at " << delay << " ms";
    expect_nothing_left();
  }

  run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", prefix + "csrc"}),
                    .query = {{"force", "true"}}}));
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"volumes", vol})}));
  for (int delay : {0, 100, 200, 350, 500, 700, 1000}) {
    SCOPED_TRACE("restore cancelled at " + std::to_string(delay) + " ms");
    auto id = start("restore_container", {{"backupPath", file.string()},
                                           {"options", {{"volume_strategy", "Rename"}}},
                                           {"channel", channel(++ch)}});
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    EXPECT_TRUE(call("cancel_backup", {{"taskId", "restore-" + file.string()}}).ok);
    auto answer = wait(id, 120s);
    if (answer.ok) {
      // It ended before the cancel: a finished restore stays. Its container may run the backup's image under
      // the snapshot name, which the restore rightly keeps; it goes with the container here, or the next
      // cancelled restore would find it (not the restore's to remove, since it was there before) and the
      // check below would count it as left behind.
      run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", answer.value.get<std::string>()}),
                        .query = {{"force", "true"}}}));
      run(client->send({.method = engine::Method::delete_, .path = engine::path({"volumes", vol})}));
      remove_snapshot_images();
      continue;
    }
    EXPECT_EQ(app_error(answer), (Json{{"type", "Other"}, {"message", "Restore cancelled"}})) << delay;
    EXPECT_FALSE(exists(prefix + "csrc")) << "cancelled at " << delay << " ms";
    EXPECT_EQ(run(client->send({.path = engine::path({"volumes", vol})})).status, 404) << "cancelled at " << delay << " ms";
    EXPECT_EQ(image_id_of(base), base_id) << "the saved name was moved, cancelled at " << delay << " ms";
    expect_nothing_left();
  }
}

// The saved image name is never moved: the test's base image, and the helper
// image every backup runs as root, keep the image they named.
TEST_F(ContainerBackup, ARestoreNeverMovesATagItDidNotMake) {
  create(prefix + "tsrc", on_base());
  fs::path file = dir / "t.tgz";
  ASSERT_TRUE(backup(prefix + "tsrc", file, false, 90).ok);
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", prefix + "tsrc"}),
                    .query = {{"force", "true"}}}));
  const std::string base_id = image_id_of(base);
  const std::string helper_id = image_id_of("alpine:latest");
  ASSERT_FALSE(helper_id.empty());

  // The manifest as written by the backup, and one edited to name the helper image.
  auto manifest = Json::parse(entry_of(file, "manifest.json"));
  EXPECT_EQ(manifest["image"], base);
  manifest["image"] = "alpine:latest";
  fs::path hostile = dir / "hostile.tgz";
  rewrite(file, hostile, {{"manifest.json", manifest.dump(2)}});

  std::uint32_t ch = 91;
  for (const auto& [archive_file, name] : std::vector<std::pair<fs::path, std::string>>{{file, base}, {hostile, "alpine:latest"}}) {
    auto preview = call("preview_backup", {{"savePath", archive_file.string()}}, 30s);
    ASSERT_TRUE(preview.ok) << preview.value.dump();
    EXPECT_EQ(preview.value["image_conflict"], true) << name;
    ++ch;  // apart from the call: its arguments' order of evaluation is the compiler's
    auto restored = restore(archive_file, {{"container_name", prefix + "t-" + std::to_string(ch)}, {"volume_strategy", "Skip"}}, ch);
    ASSERT_TRUE(restored.ok) << restored.value.dump();
    EXPECT_EQ(image_id_of(base), base_id) << name;
    EXPECT_EQ(image_id_of("alpine:latest"), helper_id) << name;
    auto made = inspect(restored.value.get<std::string>());
    EXPECT_TRUE(made["Config"]["Image"].get<std::string>().starts_with("tarnowick-backup/")) << made["Config"]["Image"];
    EXPECT_NE(made["Image"], base_id) << "the container runs the backup's own image";
  }

  // An image archive that names the helper image itself: its load would move
  // that name, so the archive is refused before anything is loaded.
  std::string image_tar = with_manifest(entry_of(file, "image.tar"), [](Json& doc) {
    doc[0]["RepoTags"] = Json::array({"alpine:latest"});
  });
  fs::path retagging = dir / "retagging.tgz";
  rewrite(file, retagging, {{"image.tar", image_tar}});
  auto refused = restore(retagging, {{"container_name", prefix + "t-retag"}, {"volume_strategy", "Skip"}}, ++ch);
  EXPECT_EQ(app_error(refused), (Json{{"type", "Other"},
                                      {"message", "Invalid backup: its image would take the name alpine:latest from an image on the engine"}}));
  EXPECT_EQ(image_id_of("alpine:latest"), helper_id);
  EXPECT_FALSE(exists(prefix + "t-retag"));

  // A name nobody uses is given to the restored image, and the snapshot name goes.
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", base})}));
  auto preview = call("preview_backup", {{"savePath", file.string()}}, 30s);
  EXPECT_EQ(preview.value["image_conflict"], false);
  auto restored = restore(file, {{"container_name", prefix + "t-free"}, {"volume_strategy", "Skip"}}, ++ch);
  ASSERT_TRUE(restored.ok) << restored.value.dump();
  EXPECT_EQ(inspect(restored.value.get<std::string>())["Config"]["Image"], base);
  expect_nothing_left();
}

// What the preview shows is what the restore does: an archive that holds its
// configuration twice is refused, and every host access is named.
TEST_F(ContainerBackup, TheRestoreDoesWhatThePreviewSaid) {
  auto host_dir = dir / "host-folder";
  fs::create_directories(host_dir);
  const std::string bound = prefix + "hostbound";
  create(prefix + "hsrc", on_base({{"HostConfig",
                                   {{"Mounts", Json::array({{{"Type", "volume"}, {"Source", bound}, {"Target", "/mnt"},
                                                              {"VolumeOptions",
                                                               {{"DriverConfig",
                                                                 {{"Name", "local"},
                                                                  {"Options", {{"type", "none"}, {"o", "bind"},
                                                                               {"device", host_dir.string()}}}}}}}}})},
                                    {"MaskedPaths", Json::array()}}}}));
  volumes.push_back(bound);
  fs::path file = dir / "h.tgz";
  ASSERT_TRUE(backup(prefix + "hsrc", file, false, 100).ok);
  auto preview = call("preview_backup", {{"savePath", file.string()}}, 30s);
  ASSERT_TRUE(preview.ok) << preview.value.dump();
  std::set<std::string> named;
  for (const auto& line : preview.value["host_access_settings"]) named.insert(line.get<std::string>());
  EXPECT_TRUE(named.count("Mounts: volume " + bound + " with device=" + host_dir.string() + ",o=bind,type=none"))
      << preview.value["host_access_settings"];
  EXPECT_TRUE(named.count("MaskedPaths: none")) << preview.value["host_access_settings"];

  // A second config.json after the first: the preview read the harmless one, the restore refuses.
  auto config = Json::parse(entry_of(file, "config.json"));
  config["container"]["HostConfig"]["Privileged"] = true;
  config["container"]["HostConfig"]["PidMode"] = "host";
  fs::path twice = dir / "twice.tgz";
  rewrite(file, twice, {}, {{"config.json", config.dump(2)}});
  preview = call("preview_backup", {{"savePath", twice.string()}}, 30s);
  ASSERT_TRUE(preview.ok) << preview.value.dump();
  EXPECT_EQ(preview.value["host_access_settings"].dump().find("Privileged"), std::string::npos);
  auto restored = restore(twice, {{"container_name", prefix + "twice"}, {"volume_strategy", "Skip"}}, 101);
  EXPECT_EQ(app_error(restored),
            (Json{{"type", "Other"}, {"message", "Invalid backup: the archive holds config.json more than once"}}));
  EXPECT_FALSE(exists(prefix + "twice"));
  expect_nothing_left();
}

TEST_F(ContainerBackup, PreviewAndRestoreRefuseBadArchives) {
  // FIFOs nobody writes to, more of them than the blocking pool has threads:
  // each is refused unopened, so none holds a thread and every call answers.
  std::vector<std::uint64_t> waiting;
  for (int i = 0; i < 20; ++i) {
    fs::path fifo = dir / ("fifo-" + std::to_string(i) + ".tgz");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    waiting.push_back(start("preview_backup", {{"savePath", fifo.string()}}));
  }
  waiting.push_back(start("restore_container", {{"backupPath", (dir / "fifo-0.tgz").string()},
                                                 {"options", {{"volume_strategy", "Skip"}}},
                                                 {"channel", channel(62)}}));
  for (auto id : waiting)
    EXPECT_EQ(app_error(wait(id, 30s)), (Json{{"type", "Other"}, {"message", "Cannot open backup file: it is a FIFO, not a regular file"}}));

  fs::path text = dir / "text.tgz";
  std::ofstream(text) << "not an archive";
  auto preview = call("preview_backup", {{"savePath", text.string()}}, 30s);
  EXPECT_EQ(app_error(preview)["type"], "IoError");
  auto restored = restore(text, {{"volume_strategy", "Skip"}}, 60);
  EXPECT_EQ(app_error(restored)["type"], "IoError");
  auto bad_options = call("restore_container", {{"backupPath", text.string()}, {"options", {{"volume_strategy", "overwrite"}}},
                                                {"channel", channel(61)}});
  EXPECT_FALSE(bad_options.ok);
  EXPECT_NE(bad_options.value.dump().find("unknown variant `overwrite`"), std::string::npos) << bad_options.value.dump();
}

}  // namespace container_backup_cases
