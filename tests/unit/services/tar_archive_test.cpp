// Tar archives of local files and the unpacking of untrusted ones: the
// headers the engine gets, long names, folder walks with links, and every
// way an archive could write outside its destination.
#include "services/tar_pack.hpp"
#include "services/tar_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>

namespace tar_archive_cases {

namespace fs = std::filesystem;
using services::TarEntry;

// A fresh directory for each test, removed with everything below it when the object goes out of
// scope. Keep it a plain local: a copy would remove the same path when it dies.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/twk-tar-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  // remove_all deletes a symlink itself and leaves its target alone. An ordinary user needs write
  // permission on a folder to empty it, so a test that makes a filled folder read-only has to
  // restore its mode before this runs.
  ~TempDir() { fs::remove_all(path); }
};

// Creates missing parent folders and replaces the content of an existing file. The mode is set
// last, so that a read-only one such as 0444 does not get in the way of the writing.
void write_file(const fs::path& p, std::string_view content, fs::perms perms = fs::perms(0644)) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // mode changes.
  std::ofstream(p, std::ios::binary) << content;
  // Sets the bits exactly as given, whatever the umask left at creation.
  fs::permissions(p, perms);
}
// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the entries through a TarWriter in the given order and collects what it emits. The string
// beside an entry is its content only when the entry is no folder and names no source; otherwise
// it is ignored and may be empty.
std::string pack(const std::vector<std::pair<TarEntry, std::string>>& entries) {
  std::string out;
  services::TarWriter w([&](std::string_view b) {
    out.append(b);
    return true;
  });
  for (const auto& [e, bytes] : entries) {
    // A folder has no content, and an entry with a source names the file to read, so both go to
    // the add that takes no bytes.
    if (e.directory || !e.source.empty())
      w.add(e);
    else
      w.add(e, bytes);
  }
  // Has to follow the last add and precede the return, so that what the writer emits at the end is
  // in the string too.
  w.finish();
  return out;
}

// One entry in plain types. The values are copied because libarchive reuses its archive_entry for
// the next header. The type is 'd' for a folder, 'l' for a symlink and 'f' for anything else.
struct Read {
  std::string name, link;
  char type;
  unsigned mode;
  long uid, gid, mtime;
  std::string content;
};
// Reads an archive with libarchive as any tar reader would.
std::vector<Read> entries_of(const std::string& tar) {
  std::vector<Read> out;
  archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  // libarchive reads straight from this memory without copying it, so the string has to live until
  // archive_read_free; as the caller's argument it does.
  EXPECT_EQ(archive_read_open_memory(a, tar.data(), tar.size()), ARCHIVE_OK);
  archive_entry* e;
  // Stops at the end of the archive and equally at any status other than ARCHIVE_OK. A damaged
  // archive therefore shows as missing entries, which is why callers check the count or the names.
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    // archive_entry_symlink is null for an entry that is no symlink, and a std::string cannot be
    // made from null. The mode holds the permission bits without the file type, so it compares
    // directly with values like 0755.
    Read r{archive_entry_pathname(e), archive_entry_symlink(e) ? archive_entry_symlink(e) : "",
           archive_entry_filetype(e) == AE_IFDIR ? 'd' : archive_entry_filetype(e) == AE_IFLNK ? 'l' : 'f',
           static_cast<unsigned>(archive_entry_perm(e)), static_cast<long>(archive_entry_uid(e)),
           static_cast<long>(archive_entry_gid(e)), static_cast<long>(archive_entry_mtime(e)), {}};
    char buf[4096];
    // Signed, because archive_read_data returns 0 at the end of an entry and a negative value on
    // an error; both end the loop.
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) r.content.append(buf, static_cast<std::size_t>(n));
    out.push_back(r);
  }
  archive_read_free(a);
  return out;
}

// Looks at the raw header bytes first and then at the same fields through libarchive. In a tar
// header the name starts at byte 0, the mode at byte 100 and the magic at byte 257.
TEST(TarPack, OneFileArchivesWithGnuHeaders) {
  auto empty = pack({{TarEntry{.name = "empty.txt"}, ""}});
  EXPECT_EQ(empty.size(), 1536u) << "one header and the two closing blocks";
  // The explicit length keeps the trailing NUL in the expected string. GNU tar writes two spaces
  // and a NUL here, where POSIX ustar has a NUL and the version 00.
  EXPECT_EQ(empty.substr(257, 8), std::string("ustar  \0", 8)) << "GNU magic and version";
  // Seven octal digits and a NUL fill the eight bytes. The entry sets no mode, so this is also the
  // default.
  EXPECT_EQ(empty.substr(100, 8), std::string("0000644\0", 8));
  EXPECT_EQ(empty.substr(0, 10), std::string("empty.txt\0", 10));

  auto saved = pack({{TarEntry{.name = "run.sh", .mode = 0755, .uid = 1000, .gid = 50, .mtime = 1714558830}, "#!/bin/sh\n"}});
  auto read = entries_of(saved);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].mode, 0755u);
  EXPECT_EQ(read[0].uid, 1000);
  EXPECT_EQ(read[0].gid, 50);
  EXPECT_EQ(read[0].mtime, 1714558830);
  EXPECT_EQ(read[0].content, "#!/bin/sh\n");
  // 512 bytes of header, the 10 bytes of content padded to 512, and 1024 of closing blocks make
  // 2048.
  EXPECT_EQ(saved.size(), 512u * 2 + 1024u);
}

// The name field of a tar header holds 100 bytes, so 100 is the last length that fits and 150
// needs the extra entry.
TEST(TarPack, NamesOfAHundredBytesFitAndLongerOnesGetALongNameEntry) {
  std::string hundred(100, 'a'), longer(150, 'b');
  auto fits = pack({{TarEntry{.name = hundred}, "x"}});
  EXPECT_EQ(fits.substr(0, 100), hundred) << "the name field is full, without a NUL";
  // The same size as a short name would give, so no additional entry was written.
  EXPECT_EQ(fits.size(), 512u * 2 + 1024u);
  auto lng = pack({{TarEntry{.name = longer}, "x"}});
  // Byte 156 of a header is the type flag.
  EXPECT_EQ(lng[156], 'L') << "a GNU long-name entry comes first";
  auto read = entries_of(lng);
  // The reader joins the long-name entry with the header after it, so two headers in the archive
  // come back as one entry.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, longer);
}

// Followed mode turns each link into what it points at, so the archive can hold the same file
// under several names.
TEST(TarPack, FoldersAreWalkedDepthFirstFollowingLinks) {
  TempDir t;
  auto top = t.path / "site";
  write_file(top / "index.html", "<p>hi</p>");
  write_file(top / "ro.txt", "fixed", fs::perms(0444));
  write_file(t.path / "outside.txt", "from a link");
  fs::create_directories(top / "sub" / "deeper");
  write_file(top / "sub" / "deeper" / "a", "a");
  fs::create_symlink(t.path / "outside.txt", top / "link.txt");
  // The folder sub is now reachable by two paths, and its file a has to appear below both. This is
  // no cycle, since sub holds no way back to itself.
  fs::create_symlink(top / "sub", top / "sub-link");
  ::chmod((top / "sub").c_str(), 0555);

  auto entries = services::folder_entries(top, "site", services::FolderCopy::followed);
  // The map points into entries, so that vector must not grow or be reassigned while the map is in
  // use.
  std::map<std::string, const TarEntry*> by;
  for (std::size_t i = 0; i < entries.size(); ++i) by[entries[i].name] = &entries[i];
  ASSERT_EQ(entries.front().name, "site");
  EXPECT_TRUE(entries.front().directory);
  EXPECT_EQ(entries.front().mode, 0755u);
  for (const char* name : {"site/index.html", "site/ro.txt", "site/link.txt", "site/sub", "site/sub/deeper",
                           "site/sub/deeper/a", "site/sub-link", "site/sub-link/deeper/a"})
    EXPECT_TRUE(by.count(name)) << name;
  EXPECT_EQ(by["site/ro.txt"]->mode, 0444u);
  EXPECT_EQ(by["site/sub"]->mode, 0555u);
  EXPECT_FALSE(by["site/link.txt"]->directory) << "a link to a file is the file";
  EXPECT_TRUE(by["site/sub-link"]->directory) << "a link to a folder is walked";
  // No earlier entry may lie below a later one: site/sub/deeper at j before site/sub at i would
  // fail. The added slash keeps site/sub-link from counting as something inside site/sub.
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_FALSE(entries[j].name.starts_with(entries[i].name + "/")) << entries[i].name << " after what it holds";

  // The strings stay empty because files from the walk carry a source path, from which the writer
  // takes the bytes.
  auto tar = pack([&] {
    std::vector<std::pair<TarEntry, std::string>> v;
    for (auto& e : entries) v.push_back({e, ""});
    return v;
  }());
  for (const auto& r : entries_of(tar))
    if (r.name == "site/link.txt") {
      EXPECT_EQ(r.content, "from a link");
    }
  ::chmod((top / "sub").c_str(), 0755);
}

// An upload copies the folder as it is: what its links point at outside stays
// out of the archive, and a private file stays private.
TEST(TarPack, UploadedFoldersKeepLinksAsLinksAndTheirModes) {
  TempDir t;
  auto top = t.path / "project";
  // Lies beside the project and not in it, so the ssh link is the only way from the project to
  // this file.
  write_file(t.path / "keys" / "id_ed25519", "PRIVATE KEY", fs::perms(0600));
  write_file(top / "deploy.key", "secret", fs::perms(0600));
  write_file(top / "run.sh", "#!/bin/sh", fs::perms(0750));
  fs::create_symlink(t.path / "keys", top / "ssh");
  fs::create_symlink("run.sh", top / "start");
  // Accepted in as_is mode, which needs only the link's text. Followed mode throws on such a link,
  // as a later test checks.
  fs::create_symlink(t.path / "nowhere", top / "dangling");
  fs::create_directories(top / "private");
  ::chmod((top / "private").c_str(), 0700);
  fs::create_symlink(top, t.path / "chosen");  // the folder chosen through a link is still walked

  // The names in the archive start with the second argument and not with chosen, the last part of
  // the path given.
  auto entries = services::folder_entries(t.path / "chosen", "project", services::FolderCopy::as_is);
  auto tar = pack([&] {
    std::vector<std::pair<TarEntry, std::string>> v;
    for (auto& e : entries) v.push_back({e, ""});
    return v;
  }());
  std::map<std::string, Read> by;
  // Taken by value because the name is changed before it becomes the key.
  for (auto r : entries_of(tar)) {
    if (r.name.ends_with('/')) r.name.pop_back();  // a folder's name as tar stores it
    by[r.name] = r;
  }
  ASSERT_TRUE(by.count("project/ssh"));
  EXPECT_EQ(by["project/ssh"].type, 'l');
  EXPECT_EQ(by["project/ssh"].link, (t.path / "keys").string());
  // Searches the content of each entry, so the key would be found under whatever name it had been
  // packed.
  for (const auto& [name, r] : by) EXPECT_EQ(r.content.find("PRIVATE KEY"), std::string::npos) << name;
  EXPECT_FALSE(by.count("project/ssh/id_ed25519")) << "a link to a folder is not walked";
  EXPECT_EQ(by["project/start"].type, 'l');
  // The target is kept as it was written: this one stays relative, and that of ssh above stays
  // absolute.
  EXPECT_EQ(by["project/start"].link, "run.sh");
  EXPECT_EQ(by["project/dangling"].type, 'l') << "a dangling link is copied like any link";
  EXPECT_EQ(by["project/deploy.key"].mode, 0600u);
  EXPECT_EQ(by["project/deploy.key"].content, "secret");
  EXPECT_EQ(by["project/run.sh"].mode, 0750u);
  EXPECT_EQ(by["project/private"].mode, 0700u);

  // A single file keeps its mode too.
  auto one = services::file_entry(top / "deploy.key", "deploy.key");
  EXPECT_EQ(one.mode, 0600u);
}

// Opening a FIFO for reading normally blocks until a writer appears, so code that opened one here
// would hang the test instead of failing it.
TEST(TarPack, AFifoIsNeverOpened) {
  TempDir t;
  fs::create_directories(t.path / "with-fifo");
  ASSERT_EQ(::mkfifo((t.path / "with-fifo" / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((t.path / "pipe").c_str(), 0600), 0);
  // A FIFO inside the folder fails the whole walk in both modes; it is not left out silently.
  for (auto copy : {services::FolderCopy::as_is, services::FolderCopy::followed})
    EXPECT_THROW(services::folder_entries(t.path / "with-fifo", "with-fifo", copy), services::ArchiveError);
  EXPECT_THROW(services::file_entry(t.path / "pipe", "pipe"), services::ArchiveError);
  // A file swapped for a FIFO between the walk and the packing is refused, not waited on.
  TarEntry swapped{.name = "pipe", .size = 10, .source = t.path / "pipe"};
  // The entry above is built by hand with a size of 10, as if the walk had seen a regular file. So
  // add has to check the source itself when it packs it.
  services::TarWriter w([](std::string_view) { return true; });
  EXPECT_THROW(w.add(swapped), services::ArchiveError);
  // The length of 7 keeps the NUL and the two bytes after it. A C call would stop at the NUL and
  // look at /tmp instead.
  EXPECT_THROW(services::file_entry(std::string("/tmp\0/x", 7), "x"), services::ArchiveError) << "a NUL in the path";
}

// Each refusal comes from folder_entries or file_entry, before there is a writer, so no half-made
// archive has gone out by then.
TEST(TarPack, FoldersThatCannotBePackedFailBeforeAnything) {
  TempDir t;
  fs::create_directories(t.path / "loop" / "inner");
  // Following this link leads from loop to inner to back and into loop again, without end.
  fs::create_symlink(t.path / "loop", t.path / "loop" / "inner" / "back");
  EXPECT_THROW(services::folder_entries(t.path / "loop", "loop", services::FolderCopy::followed), services::ArchiveError) << "a link cycle";
  EXPECT_THROW(services::folder_entries(t.path / "missing", "missing", services::FolderCopy::followed), services::ArchiveError);
  write_file(t.path / "plain", "x");
  EXPECT_THROW(services::folder_entries(t.path / "plain", "plain", services::FolderCopy::followed), services::ArchiveError) << "not a folder";
  fs::create_directories(t.path / "dangling");
  // Followed mode has nothing to pack for this link, so the folder is refused.
  fs::create_symlink(t.path / "nowhere", t.path / "dangling" / "l");
  EXPECT_THROW(services::folder_entries(t.path / "dangling", "dangling", services::FolderCopy::followed), services::ArchiveError);
  EXPECT_THROW(services::file_entry(t.path / "loop", "x"), services::ArchiveError) << "a folder is no file";
  // The second argument is used when the path gives no usable last part: the root has none, and
  // a/.. ends in a step upwards. In the last case below, the byte 0xff cannot occur in valid
  // UTF-8.
  EXPECT_EQ(services::entry_name_of("/", "file"), "file");
  EXPECT_EQ(services::entry_name_of("a/..", "folder"), "folder");
  EXPECT_EQ(services::entry_name_of("/x/y.txt", "file"), "y.txt");
  EXPECT_EQ(services::entry_name_of("/x/\xff", "file"), "file");
}

// An archive made by hand, as an engine (or a hostile container) might send it.
struct Hostile {
  // Filled by the write callback, and complete only once done has closed the archive.
  std::string out;
  archive* a = archive_write_new();
  Hostile() {
    // This format writes extended headers only for entries that need them. For the simple entries
    // here the first 512 bytes are the entry's own header, and the tests that cut an archive at a
    // block border count on that.
    archive_write_set_format_pax_restricted(a);
    // The lambda captures nothing, as a C function pointer requires, and gets the object through
    // the client pointer. That pointer is this, so the object must stay where it is until done.
    archive_write_open(a, this, nullptr, [](archive*, void* self, const void* b, size_t n) -> la_ssize_t {
      static_cast<Hostile*>(self)->out.append(static_cast<const char*>(b), n);
      return static_cast<la_ssize_t>(n);
    }, nullptr);
  }
  // Returns the same object, so a chain of calls builds one archive in the order written. A hard
  // link is passed as a regular file with link set and hard true.
  Hostile& add(const char* name, mode_t type, std::string content = {}, unsigned perm = 0644, const char* link = nullptr,
               bool hard = false) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, type);
    archive_entry_set_perm(e, perm);
    // A fixed time, which the unpacking test expects to find again on the file.
    archive_entry_set_mtime(e, 1000000000, 0);
    if (link && hard) archive_entry_set_hardlink(e, link);
    if (link && !hard) archive_entry_set_symlink(e, link);
    // The size is part of the header and has to be known before the content follows. Only a
    // regular file that is no hard link has content.
    archive_entry_set_size(e, type == AE_IFREG && !hard ? static_cast<la_int64_t>(content.size()) : 0);
    archive_write_header(a, e);
    if (!content.empty()) archive_write_data(a, content.data(), content.size());
    archive_entry_free(e);
    return *this;
  }
  // Ends the archive and frees the writer, so call it once and add nothing afterwards.
  std::string done() {
    // Writes out what libarchive still buffers along with the end of the archive, so out must not
    // be read earlier.
    archive_write_close(a);
    archive_write_free(a);
    return out;
  }
};

// Hands out the archive piece by piece and then nullopt on each further call. The default of 700
// is no multiple of the 512-byte block, so headers and content are split across pieces: 2048 bytes
// arrive as 700, 700 and 648.
services::TarSource source_of(std::string tar, std::size_t piece = 700) {
  // Held by shared pointers so that copies of the returned lambda share one position, and so that
  // its const call operator can still move that position on.
  auto at = std::make_shared<std::size_t>(0);
  auto data = std::make_shared<std::string>(std::move(tar));
  return [=]() -> std::optional<std::string> {
    if (*at >= data->size()) return std::nullopt;
    auto n = std::min(piece, data->size() - *at);
    auto s = data->substr(*at, n);
    *at += n;
    return s;
  };
}

// Entries that would leave the destination are skipped without an exception, and the others in the
// same archive are still unpacked.
TEST(TarUnpack, EntriesStayBelowTheDestination) {
  TempDir t;
  // One level below the temporary folder, so both escape names would land in t.path, where the
  // checks can see them: app/../../escape2.txt goes down one level and up two.
  auto dest = t.path / "dest";
  fs::create_directories(dest);
  auto tar = Hostile()
                 .add("app", AE_IFDIR, {}, 0755)
                 .add("app/ok.txt", AE_IFREG, "fine")
                 .add("../escape.txt", AE_IFREG, "out")
                 .add("app/../../escape2.txt", AE_IFREG, "out")
                 .add("/abs/root.txt", AE_IFREG, "rooted")
                 .add("./app/./dot.txt", AE_IFREG, "dot")
                 .add("app/suid", AE_IFREG, "s", 04755)
                 .add("app/null", AE_IFCHR, {}, 0666)
                 .add("app/fifo", AE_IFIFO, {}, 0644)
                 .add("app/hard", AE_IFREG, {}, 0644, "app/ok.txt", true)
                 .add("app/hard-out", AE_IFREG, {}, 0644, "../../etc/passwd", true)
                 .add("app/link", AE_IFLNK, {}, 0777, "/etc")
                 .done();
  services::unpack_tar(source_of(tar), dest);
  EXPECT_EQ(read_file(dest / "app/ok.txt"), "fine");
  EXPECT_FALSE(fs::exists(t.path / "escape.txt"));
  EXPECT_FALSE(fs::exists(t.path / "escape2.txt"));
  EXPECT_EQ(read_file(dest / "abs/root.txt"), "rooted") << "an absolute name lands below the destination";
  EXPECT_EQ(read_file(dest / "app/dot.txt"), "dot");
  struct stat st {};
  ASSERT_EQ(::stat((dest / "app/suid").c_str(), &st), 0);
  // The mask covers set-user-id, set-group-id and the sticky bit. The entry came with 04755, so
  // 04000 has to be gone.
  EXPECT_EQ(st.st_mode & 07000, 0u) << "no set-id bits";
  // symlink_status looks at the name itself without following it, so even a dangling link left
  // there would be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "app/null"))) << "no device nodes";
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "app/fifo")));
  // A hard link's target is named from the root of the archive and not from the entry's folder, so
  // app/ok.txt means dest/app/ok.txt.
  EXPECT_EQ(read_file(dest / "app/hard"), "fine");
  EXPECT_FALSE(fs::exists(dest / "app/hard-out"));
  EXPECT_EQ(fs::read_symlink(dest / "app/link"), "/etc") << "links are made as links";
  // The file clock's epoch is not 1970: compare in system time.
  auto written = std::chrono::file_clock::to_sys(fs::last_write_time(dest / "app/ok.txt"));
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count(), 1000000000)
      << "the archive's modification time is kept";
}

// Covers a link that the archive itself brings and one that was in the destination before.
TEST(TarUnpack, NothingIsWrittenThroughALink) {
  TempDir t;
  auto dest = t.path / "dest";
  auto outside = t.path / "outside";
  fs::create_directories(dest);
  fs::create_directories(outside);
  // A folder link followed by a file below it: the link gives way to a real
  // folder, so nothing lands outside.
  auto through = Hostile().add("out", AE_IFLNK, {}, 0777, outside.c_str()).add("out/x.txt", AE_IFREG, "pwned").done();
  services::unpack_tar(source_of(through), dest);
  EXPECT_FALSE(fs::exists(outside / "x.txt"));
  EXPECT_FALSE(fs::is_symlink(dest / "out"));
  EXPECT_EQ(read_file(dest / "out/x.txt"), "pwned");

  // A file entry whose name is an existing link replaces the link.
  auto dest2 = t.path / "dest2";
  fs::create_directories(dest2);
  write_file(outside / "target.txt", "keep");
  fs::create_symlink(outside / "target.txt", dest2 / "f.txt");
  services::unpack_tar(source_of(Hostile().add("f.txt", AE_IFREG, "new").done()), dest2);
  // The three checks belong together: the old target is untouched, the link is gone, and a regular
  // file with the new content stands in its place.
  EXPECT_EQ(read_file(outside / "target.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(dest2 / "f.txt"));
  EXPECT_EQ(read_file(dest2 / "f.txt"), "new");
}

TEST(TarUnpack, ADestinationReachedThroughALinkOfTheUsersIsFine) {
  TempDir t;
  fs::create_directories(t.path / "real");
  fs::create_symlink(t.path / "real", t.path / "via");
  // Links are replaced only below the destination; the path to it is followed. The archive has no
  // entry for the folder a, so unpacking has to create it.
  services::unpack_tar(source_of(Hostile().add("a/b.txt", AE_IFREG, "b").done()), t.path / "via");
  EXPECT_EQ(read_file(t.path / "real/a/b.txt"), "b");
}

TEST(TarUnpack, BadArchivesAndFailingSourcesFail) {
  TempDir t;
  EXPECT_THROW(services::unpack_tar(source_of(std::string(2048, 'z')), t.path), services::ArchiveError);
  // A type of its own, so that the check below can tell the source's error from an ArchiveError.
  struct Broken : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  auto tar = Hostile().add("a.txt", AE_IFREG, std::string(5000, 'a')).done();
  // The header and the first 512 of 5000 content bytes, in two pieces. The third read throws,
  // which puts the failure in the middle of a file.
  auto half = source_of(tar.substr(0, 1024), 512);
  services::TarSource failing = [&]() -> std::optional<std::string> {
    if (auto p = half()) return p;
    throw Broken("connection reset");
  };
  EXPECT_THROW(services::unpack_tar(failing, t.path), Broken) << "the source's own error reaches the caller";
}

TEST(TarUnpack, FirstEntryGivesItsHeaderAndContent) {
  auto yes = [](const services::TarHeader&) { return true; };
  auto ignore = [](std::string_view) {};
  auto tar = Hostile().add("conf.ini", AE_IFREG, "a=1\n", 0600).add("second", AE_IFREG, "x").done();
  std::string content;
  // The first callback sees the header and decides whether the content is wanted; the second
  // receives it. Pieces of 100 bytes mean that six are needed before the 512-byte header is
  // complete.
  auto h = services::read_first_entry(source_of(tar, 100), [](const auto&) { return true; },
                                      [&](std::string_view b) { content.append(b); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->kind, services::TarHeader::Kind::file);
  EXPECT_EQ(h->name, "conf.ini");
  EXPECT_EQ(h->mode, 0600u);
  // Only the first entry's bytes: the x of the second must not follow.
  EXPECT_EQ(content, "a=1\n");

  auto link = services::read_first_entry(source_of(Hostile().add("l", AE_IFLNK, {}, 0777, "../t").done()), yes, ignore);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->kind, services::TarHeader::Kind::symlink);
  EXPECT_EQ(link->link_target, "../t");

  // Two zero blocks are the regular end of a tar archive, so this one is valid and gives an empty
  // result, while the same length of other bytes throws.
  std::string two_blocks(1024, '\0');
  EXPECT_FALSE(services::read_first_entry(source_of(two_blocks), yes, ignore)) << "an archive without entries";
  EXPECT_THROW(services::read_first_entry(source_of(std::string(1024, 'q')), yes, ignore), services::ArchiveError);

  // A header that is enough: the content is never read, so a source that breaks after it does not matter.
  auto big = Hostile().add("big.bin", AE_IFREG, std::string(100000, 'b'), 0750).done();
  // Exactly the header block in one piece. The next read would throw, so the call succeeds only if
  // it asks for nothing more.
  auto head_only = source_of(big.substr(0, 512), 512);
  services::TarSource then_broken = [&]() -> std::optional<std::string> {
    if (auto p = head_only()) return p;
    throw std::runtime_error("not to be read");
  };
  auto head = services::read_first_entry(then_broken, [](const auto&) { return false; }, ignore);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->mode, 0750u);
  // Comes from the header alone, as only 512 bytes were ever handed over.
  EXPECT_EQ(head->size, 100000u);
}

// A source that gives nothing or fails at its first read stops the reading before any header; what the
// reader holds is freed then too (the sanitizer build of these tests reports a leak otherwise).
TEST(TarUnpack, ASourceThatEndsOrFailsAtOnce) {
  auto yes = [](const services::TarHeader&) { return true; };
  auto ignore = [](std::string_view) {};
  services::TarSource empty = []() -> std::optional<std::string> { return std::nullopt; };
  services::TarSource broken = []() -> std::optional<std::string> { throw std::runtime_error("connection reset"); };
  // No bytes at all is an error, unlike the two zero blocks that make an archive without entries.
  EXPECT_THROW(services::read_first_entry(empty, yes, ignore), services::ArchiveError);
  EXPECT_THROW(services::read_first_entry(broken, yes, ignore), std::runtime_error);
  TempDir t;
  EXPECT_THROW(services::unpack_tar(empty, t.path), services::ArchiveError);
  EXPECT_THROW(services::unpack_tar(broken, t.path), std::runtime_error);
}

// Leading slashes, empty parts and single dots are dropped, so /a//b/ becomes a/b. A part that is
// exactly two dots refuses the whole name, even where a/../b would end up inside. A name with
// nothing left is refused too, and a..b is an ordinary name.
TEST(TarUnpack, ContainedNames) {
  struct Case {
    const char* name;
    std::optional<std::string> inside;
  } cases[] = {{"a/b", "a/b"}, {"/a//b/", "a/b"}, {"./a/./b", "a/b"}, {"a/../b", std::nullopt},
               {"..", std::nullopt}, {"/", std::nullopt}, {".", std::nullopt}, {"a..b/c", "a..b/c"}};
  for (const auto& c : cases) EXPECT_EQ(services::contained_name(c.name), c.inside) << c.name;
}

}  // namespace tar_archive_cases
