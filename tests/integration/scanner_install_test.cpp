// Installing, updating and removing the scanner from the release stand-in over
// HTTPS: every stage, "version.json", and failures that keep a working scanner.
#include "scanner_fixture.hpp"
#include "source_dir.hpp"

#include <re2/re2.h>
#include <sys/stat.h>

namespace scanner_test {
namespace scanner_install_cases {

constexpr const char* kRepo = "aquasecurity/trivy";
constexpr const char* kArchive = "trivy_0.58.1_Linux-64bit.tar.gz";

class ScannerInstall : public ScannerFixture {
 protected:
  void SetUp() override {
    ScannerFixture::SetUp();
    auto base = engine_test::env("TARNOWICK_TEST_RELEASES");
    auto ca = engine_test::env("TARNOWICK_TEST_CA");
    if (!base || !ca) GTEST_SKIP() << "TARNOWICK_TEST_RELEASES is not set: start the peers and source DIR/env";
    releases = *base;
    ::setenv("TARNOWICK_GITHUB_API", releases.c_str(), 1);
    ::setenv("TARNOWICK_GITHUB_DOWNLOADS", releases.c_str(), 1);
    ::setenv("TARNOWICK_GITHUB_CA", ca->c_str(), 1);
    // Needs the three variables above in place, because control reads the CA path from the
    // environment.
    control(R"({"tag_name":"v0.58.1","faults":{}})");
    original_assets = read_release()["assets"];
  }
  void TearDown() override {
    if (!releases.empty()) {
      Json reset{{"tag_name", "v0.58.1"}, {"faults", Json::object()}};
      // Still null when SetUp stopped before it read the assets; the reset then leaves them out.
      if (!original_assets.is_null()) reset["assets"] = original_assets;
      // Has to come before the base TearDown, which restores the CA variable that control uses and
      // deletes the folder.
      control(reset.dump());
    }
    ScannerFixture::TearDown();
  }
  // Changes the stand-in's release record (faults, tag, assets).
  void control(const std::string& body) {
    // With -f curl exits with an error code on an HTTP error status, so a refused change fails
    // here. The ASSERT leaves control alone; the calling test runs on.
    ASSERT_EQ(run_program({"curl", "-sf", "-o", "/dev/null", "--cacert", std::getenv("TARNOWICK_GITHUB_CA"), "-X", "POST",
                           "--data-binary", body, releases + "/_control/repos/" + kRepo}),
              0)
        << body;
  }
  // Posts an empty change, which alters nothing, and takes the record from the answer. The copy on
  // disk goes into root and is deleted with it.
  Json read_release() {
    auto out = root / "release.json";
    run_program({"curl", "-sf", "-o", out.string(), "--cacert", std::getenv("TARNOWICK_GITHUB_CA"), "-X", "POST",
                 "--data-binary", "{}", releases + "/_control/repos/" + kRepo});
    return Json::parse(read_file(out));
  }
  // The callback number selects the channel, and messages() is later asked by the same number, so
  // two installs in one test need different numbers to keep their progress apart.
  container_test::RecordingPage::Answer install(const std::string& command, std::uint32_t callback) {
    return call(command, {{"channel", channel(callback)}}, std::chrono::seconds(60));
  }
  // Folds a run of "downloading" messages into one, as their count depends on how the pieces
  // arrive. Another stage sent twice in a row stays double and so fails the comparison.
  std::vector<std::string> stages(std::uint32_t callback) {
    std::vector<std::string> out;
    for (auto& m : messages(callback))
      if (out.empty() || out.back() != m["stage"].get<std::string>() || m["stage"] != "downloading")
        out.push_back(m["stage"]);
    return out;
  }

  std::string releases;
  Json original_assets;
};

TEST_F(ScannerInstall, InstallsThroughEveryStageThenUpdatesToANewerRelease) {
  // The latest version is known with nothing installed, and the tag v0.58.1 is reported without
  // its "v".
  auto before = call("get_trivy_status").value;
  EXPECT_EQ(before, Json::parse(R"({"installed":false,"current_version":null,"latest_version":"0.58.1",
                                     "has_update":false,"install_path":null})"));

  auto answer = install("install_trivy", 1);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_TRUE(answer.value.is_null());
  auto sent = messages(1);
  // Six is the least possible: checksums, downloading at zero, one piece or more, verifying,
  // extracting and complete.
  ASSERT_GE(sent.size(), 6u);
  EXPECT_EQ(sent[0].dump(), R"({"stage":"checksums","bytes_downloaded":0,"total_bytes":null})");
  EXPECT_EQ(sent[1].dump(), R"({"stage":"downloading","bytes_downloaded":0,"total_bytes":null})");
  EXPECT_EQ(stages(1), (std::vector<std::string>{"checksums", "downloading", "verifying", "extracting", "complete"}));
  auto size = sent.back()["bytes_downloaded"].get<std::uint64_t>();
  EXPECT_GT(size, 0u);
  // The total is null in the first two messages and known from the third on, where it equals the
  // byte count of the final message.
  for (std::size_t i = 2; i < sent.size(); ++i) EXPECT_EQ(sent[i]["total_bytes"], size) << sent[i].dump();
  // Counted from the end: complete is 1, extracting 2, verifying 3, so the fourth from last is the
  // final "downloading" message, which must have reached the full size.
  EXPECT_EQ(sent[sent.size() - 4]["bytes_downloaded"], size);  // the last piece

  struct stat st {};
  ASSERT_EQ(::stat(executable().c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode carries beside the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(read_file(executable()), read_file(fs::path(TARNOWICK_SOURCE_DIR) / "tests/peers/trivy/trivy"));
  // The pattern fixes the two-space indent, the missing final newline and the +00:00 offset. The
  // fraction of a second may be absent or have 3, 6 or 9 digits.
  EXPECT_TRUE(RE2::FullMatch(read_file(dir() / "version.json"),
                             R"(\{\n  "version": "0\.58\.1",\n  "installed_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00"\n\})"))
      << read_file(dir() / "version.json");
  for (const char* gone : {kArchive, ".unpack", "LICENSE", "README.md"}) EXPECT_FALSE(fs::exists(dir() / gone)) << gone;

  auto status = call("get_trivy_status").value;
  EXPECT_EQ(status["installed"], true);
  EXPECT_EQ(status["current_version"], "0.58.1");
  EXPECT_EQ(status["has_update"], false);
  EXPECT_EQ(status["install_path"], executable().string());

  // Changes the tag alone; the installed 0.58.1 then differs from the latest 0.59.0 and counts as
  // outdated.
  control(R"({"tag_name":"v0.59.0"})");
  status = call("get_trivy_status").value;
  EXPECT_EQ(status["latest_version"], "0.59.0");
  EXPECT_EQ(status["has_update"], true);
  ASSERT_TRUE(install("update_trivy", 2).ok);
  EXPECT_EQ(stages(2).back(), "complete");
  status = call("get_trivy_status").value;
  EXPECT_EQ(status["current_version"], "0.59.0");
  EXPECT_EQ(status["has_update"], false);

  ASSERT_TRUE(call("remove_trivy").ok);
  EXPECT_FALSE(fs::exists(dir()));
  EXPECT_TRUE(call("remove_trivy").ok) << "a missing folder is no error";
}

// Each failure of an update leaves the installed scanner and its version file
// exactly as they were.
TEST_F(ScannerInstall, FailedUpdatesKeepTheWorkingScanner) {
  ASSERT_TRUE(install("install_trivy", 1).ok);
  const auto exe = read_file(executable());
  const auto version = read_file(dir() / "version.json");

  Json no_executable = original_assets;
  // "trivy-docs/readme" starts with the scanner's name, but no entry has "trivy" itself as its
  // file name, so the unpacked archive yields no executable.
  no_executable[0]["archive"]["entries"] = Json::parse(R"([{"name":"LICENSE","text":"x"},{"name":"trivy-docs/readme","text":"y"}])");
  struct Case {
    std::string change;
    std::string type;
    std::string message_start;  // empty: any
    std::string last_stage;     // empty: nothing sent
    // True for the download cut short and for the archive without an executable; after a checksum
    // mismatch the archive must be gone.
    bool archive_left;
  } cases[] = {
      {R"({"faults":{"checksum_lines":["abc  trivy_0.58.1_windows-64bit.zip"]}})", "Other",
       "Checksum not found for trivy_0.58.1_Linux-64bit.tar.gz", "checksums", false},
      {R"({"faults":{"checksum_upper":true}})", "Other", "Checksum mismatch: expected ", "verifying", false},
      {R"({"faults":{"tamper":["trivy_0.58.1_Linux-64bit.tar.gz"]}})", "Other", "Checksum mismatch: expected ", "verifying",
       false},
      {R"({"faults":{"status":{"trivy_0.58.1_Linux-64bit.tar.gz":404}}})", "Other", "Checksum mismatch: expected ",
       "verifying", false},
      {R"({"faults":{"cut":{"trivy_0.58.1_Linux-64bit.tar.gz":3000}}})", "HttpRequestError", "", "downloading", true},
      {R"({"faults":{"latest_body":"<html>rate limited</html>"}})", "HttpRequestError", "error decoding response body", "",
       false},
      {R"({"tag_name":"v../../escape"})", "Other", "Unexpected release tag: v../../escape", "", false},
      {Json{{"assets", no_executable}}.dump(), "Other", "No trivy executable in trivy_0.58.1_Linux-64bit.tar.gz",
       "extracting", true},
  };
  std::uint32_t callback = 10;
  for (const auto& c : cases) {
    // A change replaces just the fields it names, as the tag-only change in the test above shows,
    // so the full reset keeps one case's faults or assets out of the next.
    Json reset{{"tag_name", "v0.58.1"}, {"faults", Json::object()}, {"assets", original_assets}};
    control(reset.dump());
    control(c.change);
    fs::remove(dir() / kArchive);  // what an earlier case left
    // The number is raised before use, so the first case listens on 11 and no case sees another's
    // messages.
    auto answer = install("update_trivy", ++callback);
    EXPECT_FALSE(answer.ok) << c.change;
    EXPECT_EQ(answer.value["type"], c.type) << c.change << " " << answer.value.dump();
    // rfind from position 0 finds a match at the very start or none, which makes this a prefix
    // test; an empty message_start matches any text.
    EXPECT_EQ(answer.value["message"].get<std::string>().rfind(c.message_start, 0), 0u) << c.change << " " << answer.value.dump();
    auto sent = messages(callback);
    // Failures in looking up the release, a broken body or an odd tag, come before the first
    // progress message, so nothing at all may have been sent.
    if (c.last_stage.empty())
      EXPECT_TRUE(sent.empty()) << c.change;
    else if (!sent.empty())
      EXPECT_EQ(sent.back()["stage"], c.last_stage) << c.change;
    else
      ADD_FAILURE() << "no progress for " << c.change;
    EXPECT_EQ(read_file(executable()), exe) << c.change;
    EXPECT_EQ(read_file(dir() / "version.json"), version) << c.change;
    EXPECT_EQ(fs::exists(dir() / kArchive), c.archive_left) << c.change;
    EXPECT_FALSE(fs::exists(dir() / ".unpack")) << c.change;
  }
  // The checksum in the list is taken in its own case: an upper-case one names itself.
  control(R"({"tag_name":"v0.58.1","faults":{"checksum_upper":true}})");
  // The list's checksum is in capitals and the computed one in small letters, and the comparison
  // minds the difference. The message must show both as they are, neither one converted.
  auto answer = install("update_trivy", 99);
  auto text = answer.value["message"].get<std::string>();
  EXPECT_TRUE(RE2::FullMatch(text, "Checksum mismatch: expected [0-9A-F]{64}, got [0-9a-f]{64}")) << text;
}

TEST_F(ScannerInstall, ReadsWindowsLineEndsAndDownloadsWithoutALength) {
  // A line ending in CRLF leaves a carriage return behind the archive's name unless it is
  // stripped, and the name would then not be found in the list.
  control(R"({"faults":{"checksum_crlf":true,"no_length":["trivy_0.58.1_Linux-64bit.tar.gz"]}})");
  ASSERT_TRUE(install("install_trivy", 1).ok);
  // Without a length from the server the total stays null to the end, in the "complete" message
  // too.
  for (auto& m : messages(1)) EXPECT_TRUE(m["total_bytes"].is_null()) << m.dump();
  EXPECT_TRUE(fs::exists(executable()));
}

// An archive is read by what it holds: a ZIP works as the tar.gz does, and no
// entry lands outside the folder or as anything but a regular file.
TEST_F(ScannerInstall, UnpacksOnlyRegularFilesInsideTheFolder) {
  // Lies beside the data folder but still under root, so that an entry which did escape could be
  // seen and would be deleted with the rest.
  auto outside = root / "outside-trivy";
  Json hostile = original_assets;
  hostile[0]["archive"]["entries"] = Json::array({
      {{"name", "../outside-trivy"}, {"text", "escaped"}},
      {{"name", outside.string()}, {"text", "absolute"}},
      {{"name", "trivy-link"}, {"type", "symlink"}, {"target", "/etc/passwd"}},
      {{"name", "trivy-dev"}, {"type", "chardev"}},
      {{"name", "trivy-hard"}, {"type", "hardlink"}, {"target", "/etc/passwd"}},
      {{"name", "docs/trivy/notes.txt"}, {"text", "nested"}},
      {{"name", "release/bin/trivy"}, {"text", "#!/bin/sh\necho nested\n"}, {"mode", 0755}},
  });
  control(Json{{"assets", hostile}}.dump());
  auto answer = install("install_trivy", 1);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // The entry "release/bin/trivy" is taken by its file name and lands at the top of the folder,
  // without its directories.
  EXPECT_EQ(read_file(executable()), "#!/bin/sh\necho nested\n");
  EXPECT_EQ(read_file(dir() / "docs/trivy/notes.txt"), "nested");
  // "../outside-trivy" seen from the scanner's folder would land one level up, in
  // app.tarnowick.desktop.
  EXPECT_FALSE(fs::exists(root / "data" / "app.tarnowick.desktop" / "outside-trivy"));
  EXPECT_FALSE(fs::exists(outside));
  // symlink_status looks at the entry itself. A plain exists follows a link, and would call one
  // with a missing target absent.
  for (const char* name : {"trivy-link", "trivy-dev", "trivy-hard"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / name))) << name;

  Json zip = original_assets;
  zip[0]["archive"]["format"] = "zip";
  // JSON has no octal numbers: 493 is 0755, that is 7 * 64 + 5 * 8 + 5.
  zip[0]["archive"]["entries"] = Json::parse(R"([{"name":"trivy","text":"zip scanner","mode":493},{"name":"../trivy-up","text":"x"}])");
  control(Json{{"assets", zip}}.dump());
  // Installs over the scanner left by the first half, so the text read next also shows that the
  // old executable was replaced.
  ASSERT_TRUE(install("update_trivy", 2).ok);
  EXPECT_EQ(read_file(executable()), "zip scanner");
  EXPECT_FALSE(fs::exists(root / "data" / "app.tarnowick.desktop" / "trivy-up"));
}

TEST_F(ScannerInstall, StatusWithoutAReadableVersionAndWithTheReleaseSiteDown) {
  write_file(executable(), "#!/bin/sh\n", fs::perms::owner_all);
  // The empty string stands for no version file at all and must come first, as later rounds leave
  // one behind. The others are broken JSON, a record without installed_at, and a version that is a
  // number instead of a string.
  for (const char* broken : {"", "{not json", R"({"version":"1"})", R"({"version":1,"installed_at":"x"})"}) {
    if (*broken) write_file(dir() / "version.json", broken);
    auto status = call("get_trivy_status").value;
    EXPECT_EQ(status["installed"], true) << broken;
    EXPECT_TRUE(status["current_version"].is_null()) << broken;
    // With no known version there is nothing to compare, so a scanner of unknown age is not
    // offered an update.
    EXPECT_EQ(status["has_update"], false) << broken;
  }
  // A recorded version newer than the latest release still counts as an update.
  write_file(dir() / "version.json", R"({"version":"9.9.9","installed_at":"2024-01-01T00:00:00+00:00","extra":1})");
  // Shows as well that the unknown key "extra" does no harm: a rejected record would give a null
  // version and false here, as in the loop.
  EXPECT_EQ(call("get_trivy_status").value["has_update"], true);

  ::setenv("TARNOWICK_GITHUB_API", "https://127.0.0.1:1", 1);
  auto status = call("get_trivy_status");
  // A release lookup that fails costs the status just its latest_version; the command itself still
  // succeeds, while the update below fails.
  ASSERT_TRUE(status.ok);
  EXPECT_TRUE(status.value["latest_version"].is_null());
  EXPECT_EQ(status.value["has_update"], false);
  auto failed = install("update_trivy", 5);
  EXPECT_EQ(failed.value["type"], "HttpRequestError");
  EXPECT_TRUE(messages(5).empty());
  EXPECT_EQ(read_file(executable()), "#!/bin/sh\n") << "a failed lookup keeps the scanner";
}

TEST_F(ScannerInstall, OpensTheFolderInTheFileManager) {
  auto bin = root / "bin";
  auto calls = root / "opened";
  write_file(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + calls.string() + "'\n", fs::perms::owner_all);
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  ASSERT_TRUE(call("open_trivy_dir").ok);
  // SetUp makes only root/data, so the command must have created the folder itself.
  EXPECT_TRUE(fs::is_directory(dir()));
  // The opener may still be running when the command answers; the wait is at most 100 rounds of 20
  // ms, 2 s in all.
  for (int i = 0; i < 100 && read_file(calls).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Exactly one line, so the opener ran once and got the folder as its first argument.
  EXPECT_EQ(read_file(calls), dir().string() + "\n");
}

}  // namespace scanner_install_cases
}  // namespace scanner_test
