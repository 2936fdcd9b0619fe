// The self-updater against a local web server: a manifest signed with a real
// minisign key pair offers a package; a bad manifest signature stops before
// any download, a bad package signature before any install, and an install
// replaces the executable in one step.
#include "shell/updater.hpp"
#include "../unit/shell_support.hpp"
#include "util/base64.hpp"
#include "util/json.hpp"
#include "canned_http_server.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace shell_updater_cases {

using shell::Updater;
using shell::UpdateError;
using shell_test::read_file;
using shell_test::TempDir;


// Runs the updater's check, download and install steps against a local HTTP server and a temporary
// installation folder, and tests version comparison by itself. Before a test starts, the fixture
// writes an old executable, serves a package and offers it in a signed manifest; the tests then
// spoil one piece and look at both the error and the installed file. Manifest and package carry
// separate signatures, so either can be made bad alone. The helper builds a new updater on every
// call, so nothing passes from one step to the next except what the test hands over and what lies
// on disk or on the server.
class UpdaterTest : public ::testing::Test {
 protected:
  // Declared before the key pair, which is initialised from its path; members are built in this
  // order.
  TempDir dir;
  shell_test::MinisignPair pair{dir.path()};
  http_test::CannedHttpServer server;
  std::string package = read_file("/bin/true");  // any executable stands for the new build
  std::filesystem::path installed = dir / "app" / "tarnowick";

  void SetUp() override {
    std::filesystem::create_directories(installed.parent_path());
    // The literal is split because a hex escape takes every hex digit after it: written as one
    // piece, the E of ELF would become part of the escape.
    shell_test::write_file(installed, "\x7f" "ELF old build");
    std::filesystem::permissions(installed, std::filesystem::perms(0755));
    shell_test::write_file(dir / "package", package);
    server.put("/download/tarnowick", package);
    offer("5.1.1", pair.sign(dir / "package"));
  }
  // Publishes a manifest and its signature.
  void offer(const std::string& version, const std::string& package_signature) {
    // The manifest is serialised once, and the same string is signed and served. Serialising it
    // again for either use would risk a byte difference that breaks the signature.
    std::string manifest = util::dump_json(util::Json{
        {"version", version},
        {"notes", "Fixes"},
        {"pub_date", "2025-01-02T03:04:05Z"},
        {"platforms", {{"linux-x86_64", {{"url", server.url("/download/tarnowick")},
                                         {"signature", util::base64_encode(package_signature)}}}}}});
    // Signing works on a file, so the manifest has to be on disk before the signature is made.
    shell_test::write_file(dir / "latest.json", manifest);
    server.put("/latest.json", manifest);
    server.put("/latest.json.minisig", pair.sign(dir / "latest.json"));
  }
  Updater updater(const std::string& current = "5.1.0") {
    return Updater({server.url("/latest.json"), util::base64_encode(read_file(pair.public_key)), current, installed});
  }
};

TEST_F(UpdaterTest, ANewerSignedVersionIsDownloadedVerifiedAndInstalledInOneStep) {
  auto update = updater().check();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "5.1.1");
  EXPECT_EQ(update->current_version, "5.1.0");
  EXPECT_EQ(update->body, "Fixes");
  EXPECT_EQ(update->date, "2025-01-02T03:04:05Z");
  std::uint64_t reported = 0;
  // The callback adds up its first argument, so the total equals the package size only if each
  // call reports new bytes and not a running sum.
  auto bytes = updater().download(*update, [&](std::uint64_t chunk, auto) { reported += chunk; });
  EXPECT_EQ(bytes, package);
  EXPECT_EQ(reported, package.size());
  updater().install(bytes);
  EXPECT_EQ(read_file(installed), package);
  struct stat st{};
  ASSERT_EQ(stat(installed.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // One entry in the folder means the install left no temporary file or backup beside the
  // executable.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(installed.parent_path()), {}), 1);
}

TEST_F(UpdaterTest, NoUpdateWhenTheManifestOffersNothingNewer) {
  EXPECT_FALSE(updater("5.1.1").check());
  EXPECT_FALSE(updater("6.0.0").check());
  // A pre-release sorts below its release, so this offer is nothing new for 5.1.1 but is an update
  // for 5.1.0.
  offer("5.1.1-beta.1", pair.sign(dir / "package"));
  EXPECT_FALSE(updater("5.1.1").check());
  EXPECT_TRUE(updater("5.1.0").check());
}

TEST_F(UpdaterTest, AManifestWithABadSignatureIsRefusedAndNothingIsDownloaded) {
  TempDir other_dir;
  shell_test::MinisignPair other{other_dir.path()};
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* reason;
  } cases[] = {
      {"changed after signing",
       [&] { server.put("/latest.json", read_file(dir / "latest.json") + " "); },
       "the update manifest is not signed with this application's key: the signature does not match the data"},
      {"signed with another key", [&] { server.put("/latest.json.minisig", other.sign(dir / "latest.json")); },
       "the update manifest is not signed with this application's key: the signature was made with another key"},
      {"no signature", [&] { server.put("/latest.json.minisig", ""); },
       "the update manifest is not signed with this application's key: the signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    // Called again by hand to publish a good manifest and signature; otherwise the damage done by
    // the previous case would still be served in the next one.
    SetUp();
    c.spoil();
    try {
      updater().check();
      ADD_FAILURE() << "accepted: " << c.name;
    } catch (const UpdateError& e) {
      EXPECT_STREQ(e.what(), c.reason) << c.name;
    }
  }
  // The server's request list spans all three cases, so one look at the end covers them all.
  for (const auto& path : server.requests()) EXPECT_NE(path, "/download/tarnowick");
  EXPECT_EQ(read_file(installed), "\x7f" "ELF old build");
}

TEST_F(UpdaterTest, APackageWithABadSignatureIsNeverInstalled) {
  TempDir other_dir;
  shell_test::MinisignPair other{other_dir.path()};
  // The manifest still gets the right key inside offer(), so check() succeeds and the failure can
  // only appear at download.
  offer("5.1.1", other.sign(dir / "package"));
  auto update = updater().check();
  ASSERT_TRUE(update);
  EXPECT_THROW(updater().download(*update, {}), UpdateError);
  EXPECT_EQ(read_file(installed), "\x7f" "ELF old build");
}

TEST_F(UpdaterTest, InstallIsRefusedWithNothingChangedWhereItCannotReplaceTheExecutable) {
  // These bytes are a script that a shell could run, yet install() must turn them down and leave
  // the old build in place.
  EXPECT_THROW(updater().install("#!/bin/sh\necho not an executable\n"), UpdateError);
  EXPECT_EQ(read_file(installed), "\x7f" "ELF old build");
  Updater nowhere({server.url("/latest.json"), util::base64_encode(read_file(pair.public_key)), "5.1.0",
                   dir / "missing" / "tarnowick"});
  try {
    nowhere.install(package);
    ADD_FAILURE() << "installed into a folder that does not exist";
  } catch (const UpdateError& e) {
    EXPECT_EQ(std::string(e.what()), "updating is not supported for an installation in " +
                                         (dir / "missing").string() + ": the folder is not writable");
  }
  Updater unconfigured({"", "", "5.1.0", installed});
  EXPECT_THROW(unconfigured.check(), UpdateError);
}

TEST(UpdateVersions, CompareLikeReleases) {
  EXPECT_LT(shell::compare_versions("5.1.0", "5.1.1"), 0);
  // Parts compare as numbers: 10 is above 9, although as text "5.10.0" would sort before "5.9.9".
  // A leading v is ignored.
  EXPECT_GT(shell::compare_versions("v5.10.0", "5.9.9"), 0);
  EXPECT_EQ(shell::compare_versions("5.1.0", "v5.1.0"), 0);
  EXPECT_LT(shell::compare_versions("5.1.1-beta.1", "5.1.1"), 0);
  // A version needs exactly three numeric parts; two, four or an empty part in the middle throw
  // instead of being padded or cut.
  for (const char* bad : {"5.1", "five", "5.1.0.0", "", "5..1"})
    EXPECT_THROW(shell::compare_versions(bad, "5.1.0"), UpdateError) << bad;
}

}  // namespace shell_updater_cases
