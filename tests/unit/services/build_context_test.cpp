// The build context: which folder, which ignore rules, and what the archive
// holds, read back with libarchive as the engine reads it.
#include "services/build_context.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace build_context_cases {

namespace fs = std::filesystem;
using services::IgnoreRules;

// What the tests compare of one archived file; the time is in seconds since 1970 and the mode
// holds the permission bits only.
struct Entry {
  std::string content;
  std::int64_t mtime = 0;
  int mode = 0;
};

// Every entry of the archive by name; fails the test on an unreadable one.
std::map<std::string, Entry> read_archive(const fs::path& file) {
  std::map<std::string, Entry> out;
  archive* a = archive_read_new();
  // No decompression filter is enabled, so the context has to be a plain tar.
  archive_read_support_format_tar(a);
  EXPECT_EQ(archive_read_open_filename(a, file.c_str(), 10240), ARCHIVE_OK);
  archive_entry* e = nullptr;
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    // Only regular files are expected: a folder or a link stored as such fails the calling test,
    // with its name in the message.
    EXPECT_EQ(archive_entry_filetype(e), AE_IFREG) << archive_entry_pathname(e);
    Entry entry;
    entry.mtime = archive_entry_mtime(e);
    entry.mode = archive_entry_perm(e);
    char buf[4096];
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) entry.content.append(buf, static_cast<std::size_t>(n));
    out[archive_entry_pathname(e)] = entry;
  }
  archive_read_free(a);
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets a root named after the process and the test, so parallel runs do not meet. The
// context is a subfolder of it, which leaves room beside it for files that lie outside the
// context.
class BuildContext : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tarnowick-context-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process number may have left.
    fs::remove_all(root);
    fs::create_directories(root / "ctx");
    ctx = root / "ctx";
  }
  void TearDown() override { fs::remove_all(root); }

  // The path has to be relative: joining an absolute one to ctx would discard ctx and write
  // elsewhere.
  void write(const fs::path& rel, const std::string& content) {
    fs::create_directories((ctx / rel).parent_path());
    std::ofstream(ctx / rel, std::ios::binary) << content;
  }

  services::ContextResult pack() { return services::create_build_context(ctx.string()); }

  fs::path root, ctx;
};

TEST(ContextPath, TheContextIsGivenOrTheDockerfilesFolder) {
  EXPECT_EQ(services::resolve_context_path("/app/Dockerfile", std::nullopt), "/app");
  EXPECT_EQ(services::resolve_context_path("/app/Dockerfile", std::string("/elsewhere")), "/elsewhere");
  // A bare file name has an empty parent path, which must become "." to be usable as a folder.
  EXPECT_EQ(services::resolve_context_path("Dockerfile", std::nullopt), ".");
  EXPECT_EQ(services::resolve_context_path("/Dockerfile", std::nullopt), "/");
}

TEST(IgnoreRulesTest, RulesDecideAsGitignoreDoes) {
  IgnoreRules rules;
  // The order counts, since "!keep.txt" takes back what "*.txt" excluded before it. The last line
  // shows that trailing spaces are cut, and the backslash makes "#" a literal character.
  for (const char* line : {"# a comment", "", "node_modules", "*.txt", "!keep.txt", "/build", "docs/*.md", "logs/",
                           "\\#hash", "cache/**", "**/tmp", "a/**/z", "trailing   "})
    rules.add_line(line);
  struct Case {
    const char* path;
    bool dir;
    bool excluded;
  };
  const std::vector<Case> cases = {
      {"node_modules", true, true},      {"web/node_modules", true, true}, {"notes.txt", false, true},
      {"sub/notes.txt", false, true},    {"keep.txt", false, false},       {"sub/keep.txt", false, false},
      {"build", true, true},             {"sub/build", true, false},       {"docs/a.md", false, true},
      {"sub/docs/a.md", false, false},   {"docs/deep/a.md", false, false}, {"logs", true, true},
      {"logs", false, false},            {"#hash", false, true},           {"cache", true, false},
      {"cache/x", false, true},          {"x/y/tmp", true, true},          {"a/z", false, true},
      {"a/b/c/z", false, true},          {"trailing", false, true},        {"Dockerfile", false, false},
      {"NODE_MODULES", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(rules.excludes(c.path, c.dir), c.excluded);
  }
}

TEST_F(BuildContext, TheArchiveHoldsWhatTheRulesKeepWithSlashNamesAndTwoZeroBlocks) {
  write("Dockerfile", "FROM scratch\n");
  write(".dockerignore", "node_modules\n*.txt\n!keep.txt\n");
  write("sub/f", "f");
  // Matches "*.txt" as drop.txt does, and stays only because of the exception after it.
  write("keep.txt", "k");
  write("drop.txt", "d");
  write("web/node_modules/pkg/index.js", "x");
  fs::create_directories(ctx / "empty");
  // A dangling link inside an ignored folder is never looked at.
  fs::create_symlink(root / "nowhere", ctx / "web/node_modules/.bin");
  ::chmod((ctx / "sub/f").c_str(), 0755);

  auto packed = pack();
  ASSERT_TRUE(packed.archive) << packed.error;
  auto entries = read_archive(packed.archive->path());
  std::vector<std::string> names;
  // The map hands out its names sorted by byte, so the comparison does not depend on the order in
  // the archive. The folder "empty" is missing from the list because only files are stored.
  for (const auto& [name, e] : entries) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{".dockerignore", "Dockerfile", "keep.txt", "sub/f"}));
  EXPECT_EQ(entries["sub/f"].content, "f");
  EXPECT_EQ(entries["sub/f"].mode, 0755) << "an executable stays executable in the image";

  auto bytes = read_file(packed.archive->path());
  ASSERT_GE(bytes.size(), 1024u);
  // A tar consists of 512-byte blocks and ends with two of zeros, which are the 1024 bytes
  // compared next.
  EXPECT_EQ(bytes.size() % 512, 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 1024), std::string(1024, '\0'));
  // The path is copied first, because it cannot be asked for once the holder is reset.
  auto spooled = packed.archive->path();
  packed.archive.reset();
  EXPECT_FALSE(fs::exists(spooled)) << "the spooled archive goes with its last holder";
}

TEST_F(BuildContext, AnEmptyContextIsTwoZeroBlocks) {
  auto packed = pack();
  ASSERT_TRUE(packed.archive) << packed.error;
  EXPECT_EQ(read_file(packed.archive->path()), std::string(1024, '\0'));
}

TEST_F(BuildContext, LongNamesOldTimesAndFileContextsArchiveFaithfully) {
  // 60 + 1 + 60 + 5 makes 126 characters, more than the 100 of the name field in a tar header.
  std::string deep = std::string(60, 'a') + "/" + std::string(60, 'b') + "/file";
  write(deep, "long");
  write("old", "o");
  // The first value is the access time and the second the modification time, one day before 1970.
  // The archive is expected to carry 0 for it.
  struct utimbuf before_1970 {0, -86400};
  ASSERT_EQ(::utime((ctx / "old").c_str(), &before_1970), 0);
  write("Dockerfile", "FROM scratch\n");

  // A context path naming a file stands for its folder.
  auto packed = services::create_build_context((ctx / "Dockerfile").string());
  ASSERT_TRUE(packed.archive) << packed.error;
  auto entries = read_archive(packed.archive->path());
  ASSERT_TRUE(entries.contains(deep)) << "names past 100 bytes are kept whole";
  EXPECT_EQ(entries[deep].content, "long");
  EXPECT_EQ(entries["old"].mtime, 0);
}

TEST_F(BuildContext, LinksAreFollowedOnlyInsideTheContext) {
  write("real/file", "inside");
  // Content behind a link is stored under the link's own name as a regular file; read_archive
  // would report a link entry.
  fs::create_directory_symlink(ctx / "real", ctx / "alias");
  fs::create_symlink(ctx / "real/file", ctx / "file-link");
  auto packed = pack();
  ASSERT_TRUE(packed.archive) << packed.error;
  auto entries = read_archive(packed.archive->path());
  EXPECT_EQ(entries["alias/file"].content, "inside");
  EXPECT_EQ(entries["file-link"].content, "inside");

  struct Case {
    const char* what;
    fs::path target;
    const char* link;
    const char* error;
  };
  std::ofstream(root / "secret") << "outside";
  // Gives the third case a folder inside the context, from which the link leads back to ctx, the
  // folder that contains it.
  fs::create_directory(ctx / "nest");
  const std::vector<Case> cases = {
      {"a link out of the context", root / "secret", "out", "out: the link points outside the build context"},
      {"a dangling link", root / "nowhere", "dangling", "dangling: the link's target does not exist"},
      {"a link back to a containing folder", ctx, "nest/loop",
       "nest/loop: the link leads back into a folder that contains it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only one bad link exists at a time and it is removed afterwards, so each error can come only
    // from its own case.
    fs::create_symlink(c.target, ctx / c.link);
    auto failed = pack();
    EXPECT_FALSE(failed.archive);
    EXPECT_EQ(failed.error, c.error);
    fs::remove(ctx / c.link);
  }
}

TEST_F(BuildContext, AMissingContextFailsNamingIt) {
  // Never created, so the message has to repeat the path exactly as it was given.
  auto missing = (root / "missing").string();
  auto packed = services::create_build_context(missing);
  EXPECT_FALSE(packed.archive);
  EXPECT_EQ(packed.error, "Context path does not exist: " + missing);
}

}  // namespace build_context_cases
