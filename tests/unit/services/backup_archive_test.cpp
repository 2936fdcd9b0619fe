// The container backup file: what the packer writes, how both readers find
// the records, and that a damaged or hostile file is refused or kept inside
// the working folder.
#include "services/backup_archive.hpp"
#include "services/tar_pack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

namespace backup_archive_cases {

namespace fs = std::filesystem;
using namespace services::backup;
using dispatch::ErrorKind;

// Holds a folder of its own for one test and deletes it with everything in it when the test
// returns. A failing ASSERT returns from the test function, so the folder goes then too.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen letters over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/twk-backup-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Parent folders are made first because an ofstream creates only the file itself. Older content is
// replaced, and the unnamed stream closes at the end of its statement, so a read straight after
// sees every byte.
void write_file(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}
// Reads through the stream buffer, so white space and zero bytes survive. A file that cannot be
// opened yields an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything but the volume names and the version is fixed, so a test varies only what it checks.
// Version 1 is one that check_manifest accepts, as the manifest check below shows.
BackupManifest manifest_with(std::vector<std::string> volumes, std::uint32_t version = 1) {
  BackupManifest m{.version = version,
                   .tarnowick_version = "5.1.0",
                   .created_at = "2025-03-04T10:20:30.123456700+00:00",
                   .container_name = "web",
                   .container_id = "web",
                   .image = "nginx:1.25"};
  // The size is a filler that matches no staged file: for the volume "data", stage compresses "tar
  // of data", which is 11 bytes and not 10.
  for (auto& v : volumes) m.volumes.push_back({v, "ok", 10});
  return m;
}

// The one network gives the scan a nested value to find again: the first test looks up the driver
// of "net" after packing.
std::string config_json() {
  return config_text(BackupConfig{.container = {{"Name", "/web"}}, .networks = {{"net", {{"Driver", "bridge"}}}}});
}

// A staging folder as the backup run leaves it.
void stage(const fs::path& dir, const std::vector<std::string>& volumes) {
  // The records go through the same text functions that the product offers, so what the readers
  // parse later is the real format and not a hand-written copy.
  write_file(dir / "manifest.json", manifest_text(manifest_with(volumes)));
  write_file(dir / "config.json", config_json());
  // 3000 bytes are no multiple of the 512-byte tar block: five full blocks take 2560 and the last
  // holds 440, followed by 72 bytes of padding. A reader that let the padding through would return
  // more than 3000 bytes.
  write_file(dir / "image.tar", std::string(3000, 'i'));
  // Made even when no volume is given, since the loop below then does nothing and the archive is
  // still expected to hold a "volumes" entry.
  fs::create_directories(dir / "volumes");
  for (const auto& v : volumes) {
    // The content is plain text and no tar, which is enough here because the tests only undo the
    // gzip layer and compare the text.
    GzipFileWriter gz(dir / volume_entry_name(v));
    gz.write("tar of " + v);
    gz.finish();
  }
}

// One archive member as the test sees it; data stays empty for a folder.
struct Entry {
  std::string name;
  bool dir;
  std::string data;
};
// Every entry of a gzip'd tar, read with libarchive on its own.
std::vector<Entry> list(const fs::path& file) {
  std::vector<Entry> out;
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  EXPECT_EQ(archive_read_open_filename(a, file.c_str(), 10240), ARCHIVE_OK);
  archive_entry* e = nullptr;
  // The loop ends at the end of the archive and at an error alike. Damage therefore shows up as
  // too few entries, which is why callers check the number of entries first.
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    // The name is copied because libarchive reuses the entry object for the next header.
    std::string name = archive_entry_pathname(e);
    // GNU tar marks a folder's name with a trailing "/".
    if (name.ends_with('/')) name.pop_back();
    Entry entry{name, archive_entry_filetype(e) == AE_IFDIR, {}};
    char buf[4096];
    // Signed, because archive_read_data returns 0 at the end of an entry and a negative value on
    // an error, and both must end the loop.
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) entry.data.append(buf, static_cast<std::size_t>(n));
    out.push_back(std::move(entry));
  }
  // This closes the file and releases the entry that the reader owns, so e must not be freed
  // separately.
  archive_read_free(a);
  return out;
}

// A gzip'd (or plain) tar of hand-made entries, links and odd names included.
struct Raw {
  std::string name;
  int type = AE_IFREG;
  std::string data;
  std::string link;  // symbolic link target, or hard link target with type 0
};
// Returns void because ASSERT_EQ needs it. A failed open leaves only this function; the calling
// test goes on with the failure recorded. The format and the filter have to be set before the file
// is opened.
void write_raw(const fs::path& file, const std::vector<Raw>& entries, bool gzip = true) {
  archive* a = archive_write_new();
  archive_write_set_format_gnutar(a);
  if (gzip) archive_write_add_filter_gzip(a);
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  for (const auto& r : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, r.name.c_str());
    archive_entry_set_perm(e, 0644);
    // Type 0 stands for a hard link: a regular file entry that names another path and carries no
    // data of its own.
    if (r.type == 0) {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_hardlink(e, r.link.c_str());
    } else {
      archive_entry_set_filetype(e, static_cast<unsigned>(r.type));
      if (r.type == AE_IFLNK) archive_entry_set_symlink(e, r.link.c_str());
      // The size has to be in the header before any data is written, because libarchive drops the
      // bytes that go past the declared size.
      if (r.type == AE_IFREG) archive_entry_set_size(e, static_cast<la_int64_t>(r.data.size()));
    }
    archive_write_header(a, e);
    if (r.type == AE_IFREG && !r.data.empty()) archive_write_data(a, r.data.data(), r.data.size());
    archive_entry_free(e);
  }
  // Closing writes the end of the tar and flushes the gzip stream, so the file is complete for the
  // reader that opens it next.
  archive_write_close(a);
  archive_write_free(a);
}

TEST(BackupArchive, PackedArchiveHoldsTheEntriesInOrderAndBothReadersFindThem) {
  TempDir tmp;
  // A name of 90 characters makes an entry name past the 100 bytes of a tar header.
  const std::string long_name(90, 'v');
  // The long entry name is "volumes/" with 8 characters, the 90 of the volume and ".tar.gz" with
  // 7, which makes 105. The short name beside it covers the ordinary case.
  stage(tmp.path / "staging", {"data", long_name});
  fs::path archive = tmp.path / "out.tar.gz";
  auto size = pack_backup(tmp.path / "staging", archive);
  // The streamed message is evaluated only when the check fails, so error() is never asked of a
  // successful result. The same holds for the other checks written this way.
  ASSERT_TRUE(size) << size.error().message();
  EXPECT_EQ(size.value(), fs::file_size(archive));
  // Nothing of the packing is left beside the archive.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 2);

  auto entries = list(archive);
  // Two records, the image, the volumes folder and one member for each of the two volumes.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].name, "manifest.json");
  EXPECT_EQ(entries[1].name, "config.json");
  EXPECT_EQ(entries[2].name, "image.tar");
  EXPECT_EQ(entries[2].data, std::string(3000, 'i'));
  EXPECT_EQ(entries[3].name, "volumes");
  EXPECT_TRUE(entries[3].dir);
  // Compared as a set because the order of the members inside the folder is not part of what the
  // test demands, unlike the order of the first four entries.
  std::set<std::string> volumes{entries[4].name, entries[5].name};
  EXPECT_EQ(volumes, (std::set<std::string>{"volumes/data.tar.gz", "volumes/" + long_name + ".tar.gz"}));

  // The gzip headers, of the archive and of each volume's member, carry no flags, no time stamp, and the
  // system byte 255 (unknown).
  const std::string header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  // The expected header is built with an explicit length of 10, since its zero bytes would
  // otherwise cut the string after three characters.
  EXPECT_EQ(read_file(archive).substr(0, 10), header);
  for (const auto& volume : {std::string("data"), long_name})
    EXPECT_EQ(read_file(tmp.path / "staging" / volume_entry_name(volume)).substr(0, 10), header) << volume;

  auto records = scan_backup(archive);
  ASSERT_TRUE(records) << records.error().message();
  // A scan can succeed without having found a record, so both are checked before they are
  // dereferenced below.
  ASSERT_TRUE(records->manifest && records->config);
  EXPECT_EQ(records->manifest->volumes.size(), 2u);
  EXPECT_EQ(records->config->networks.at("net")["Driver"], "bridge");

  fs::create_directories(tmp.path / "work");
  auto unpacked = unpack_backup(archive, tmp.path / "work");
  ASSERT_TRUE(unpacked) << unpacked.error().message();
  std::string restored;
  // The callback appends because the text may arrive in several pieces, and returns true after
  // each one. Using the long volume name also proves that the unpacked file kept its name whole.
  ASSERT_TRUE(gunzip_file(tmp.path / "work" / volume_entry_name(long_name), [&](std::string_view b) {
    restored.append(b);
    return true;
  }));
  EXPECT_EQ(restored, "tar of " + long_name);
  EXPECT_TRUE(read_manifest_file(tmp.path / "work"));
  EXPECT_TRUE(read_config_file(tmp.path / "work"));
}

TEST(BackupArchive, ContainerWithoutVolumesKeepsAnEmptyVolumesFolder) {
  TempDir tmp;
  stage(tmp.path / "staging", {});
  ASSERT_TRUE(pack_backup(tmp.path / "staging", tmp.path / "a.tgz"));
  auto entries = list(tmp.path / "a.tgz");
  // The three files and the folder, with no member under it.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].name, "volumes");
  EXPECT_TRUE(entries[3].dir);
  // An empty volume list is written out as [] and not left out of the manifest.
  EXPECT_NE(read_file(tmp.path / "staging/manifest.json").find("\"volumes\": []"), std::string::npos);
}

TEST(BackupArchive, FailedPackingLeavesAnEarlierArchiveUntouched) {
  TempDir tmp;
  stage(tmp.path / "staging", {"data"});
  // Without the image the packing has to fail, although the other staged files are in order.
  fs::remove(tmp.path / "staging/image.tar");
  write_file(tmp.path / "keep.tar.gz", "an earlier backup");
  auto packed = pack_backup(tmp.path / "staging", tmp.path / "keep.tar.gz");
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error().kind(), ErrorKind::IoError);
  EXPECT_EQ(read_file(tmp.path / "keep.tar.gz"), "an earlier backup");
  // Only the staging folder and the earlier archive may be there, so a half-written file left by
  // the failed packing would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 2);
}

TEST(BackupArchive, ScanRefusesWhatIsNoBackup) {
  TempDir tmp;
  const std::string manifest = manifest_text(manifest_with({}));
  // Each case builds its own file through make. An empty message matches any text, since find
  // returns position 0 for it, so such a case checks the error kind alone.
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    ErrorKind kind;
    std::string message;  // a part of it
  };
  // The cases go inwards: first what is not gzip, then a gzip stream that breaks off, then a
  // record that lacks fields, and last a record one byte over the size limit. The lambdas hold
  // manifest by reference, so it has to outlive this list.
  const std::vector<Case> cases = {
      {"text", [](const fs::path& f) { write_file(f, "not an archive at all"); }, ErrorKind::IoError, "gzip"},
      {"plain tar", [&](const fs::path& f) { write_raw(f, {{"manifest.json", AE_IFREG, manifest}}, false); },
       ErrorKind::IoError, "gzip"},
      {"truncated",
       [&](const fs::path& f) {
         // The manifest text is only the tail of the image's data here and no entry of its own, so
         // the scan has to read on into the missing half.
         write_raw(f, {{"image.tar", AE_IFREG, std::string(200000, 'x') + manifest}});
         auto whole = read_file(f);
         write_file(f, whole.substr(0, whole.size() / 2));
       },
       ErrorKind::IoError, ""},
      {"missing field",
       [](const fs::path& f) {
         write_raw(f, {{"manifest.json", AE_IFREG, R"({"version":1,"tarnowick_version":"5.1.0"})"}});
       },
       ErrorKind::SerializeError, "missing field"},
      {"json entry larger than a record",
       [](const fs::path& f) { write_raw(f, {{"config.json", AE_IFREG, std::string(kMaxRecordBytes + 1, ' ')}}); },
       ErrorKind::Other, "larger than 16 MiB"},
  };
  // One file name serves all cases; each make replaces what the case before it wrote.
  for (const auto& c : cases) {
    fs::path file = tmp.path / "case.tar.gz";
    c.make(file);
    auto scanned = scan_backup(file);
    ASSERT_FALSE(scanned) << c.what;
    EXPECT_EQ(scanned.error().kind(), c.kind) << c.what << ": " << scanned.error().message();
    EXPECT_NE(scanned.error().message().find(c.message), std::string::npos) << c.what << ": " << scanned.error().message();
  }
  // A file that is not there is reported as Other, with the system's own text in the message,
  // whereas unreadable content above is an IoError.
  auto missing = scan_backup(tmp.path / "absent.tar.gz");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::Other);
  EXPECT_EQ(missing.error().message(), "Cannot open backup file: No such file or directory");
}

TEST(BackupArchive, ScanMatchesOnlyTheExactNamesAndStopsOnceBothAreRead) {
  TempDir tmp;
  const std::string manifest = manifest_text(manifest_with({}));
  fs::path file = tmp.path / "a.tar.gz";

  // "./" names are not the records for the scan (the full unpack drops the prefix).
  write_raw(file, {{"./manifest.json", AE_IFREG, manifest}, {"./config.json", AE_IFREG, config_json()}});
  auto dotted = scan_backup(file);
  // A readable archive without records is no error for the scan; the records are simply not set,
  // and the caller has to look.
  ASSERT_TRUE(dotted);
  EXPECT_FALSE(dotted->manifest);
  fs::create_directories(tmp.path / "w1");
  ASSERT_TRUE(unpack_backup(file, tmp.path / "w1"));
  EXPECT_TRUE(read_manifest_file(tmp.path / "w1"));

  // Records behind the image are still found.
  write_raw(file, {{"image.tar", AE_IFREG, std::string(100000, 'i')},
                   {"config.json", AE_IFREG, config_json()},
                   {"manifest.json", AE_IFREG, manifest}});
  auto behind = scan_backup(file);
  ASSERT_TRUE(behind);
  EXPECT_TRUE(behind->manifest && behind->config);

  // Once both are read, damage after them is never reached.
  write_raw(file, {{"manifest.json", AE_IFREG, manifest}, {"config.json", AE_IFREG, config_json()},
                   {"image.tar", AE_IFREG, std::string(300000, 'i')}});
  // The cut takes the gzip trailer, which is the last 8 bytes, and compressed image data before
  // it. Reading to the end would fail, so success shows that the scan stopped early.
  auto whole = read_file(file);
  write_file(file, whole.substr(0, whole.size() - 200));
  auto head_only = scan_backup(file);
  ASSERT_TRUE(head_only) << head_only.error().message();
  EXPECT_TRUE(head_only->manifest && head_only->config);
}

TEST(BackupArchive, UnpackWritesOnlyFilesAndFoldersInsideTheWorkingFolder) {
  TempDir tmp;
  fs::path file = tmp.path / "a.tar.gz";
  fs::path work = tmp.path / "work";
  fs::create_directories(work);
  write_raw(file, {
                      {"../escaped", AE_IFREG, "x"},
                      {"/absolute", AE_IFREG, "x"},
                      {"volumes", AE_IFDIR},
                      {"volumes/link", AE_IFLNK, "", "/etc/passwd"},
                      {"hard", 0, "", "/etc/passwd"},
                      {"fifo", AE_IFIFO},
                      {"./manifest.json", AE_IFREG, "first"},
                  });
  // Entries of a refused kind or name are passed over and do not fail the unpacking.
  ASSERT_TRUE(unpack_backup(file, work));
  // The working folder lies directly under the temporary one, so "../escaped" would land exactly
  // here if the dots were obeyed.
  EXPECT_FALSE(fs::exists(tmp.path / "escaped"));
  EXPECT_FALSE(fs::exists("/absolute"));
  // The leading slash is not merely dropped either: the entry is not written at all.
  EXPECT_FALSE(fs::exists(work / "absolute"));
  // exists on a path follows a link and would answer for its target, so the status of the link
  // itself is asked.
  EXPECT_FALSE(fs::exists(fs::symlink_status(work / "volumes/link")));
  EXPECT_FALSE(fs::exists(work / "hard"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(work / "fifo")));
  EXPECT_TRUE(fs::is_directory(work / "volumes"));
  // This entry comes last, which shows that the unpacking went on after those it skipped, and that
  // it drops the "./".
  EXPECT_EQ(read_file(work / "manifest.json"), "first");
}

// A preview reads the first of two entries of a name, an unpacking would keep
// the last: an archive that holds a name twice is refused, so that what is
// restored is what the preview showed.
TEST(BackupArchive, AnArchiveHoldingANameTwiceIsRefused) {
  TempDir tmp;
  const std::string manifest = manifest_text(manifest_with({}));
  const std::string harmless = config_json();
  // Differs from the harmless configuration in a setting that matters, so reading one and
  // restoring the other would be a real change.
  const std::string hostile = config_text(BackupConfig{.container = {{"HostConfig", {{"Privileged", true}}}}});
  struct Case {
    std::string what;
    std::vector<Raw> entries;
    std::string repeated;
    bool scan_refuses;  // the scan stops once both records are read: a repeat after them is the unpacking's to find
  } cases[] = {
      {"config twice",
       {{"manifest.json", AE_IFREG, manifest}, {"config.json", AE_IFREG, harmless}, {"config.json", AE_IFREG, hostile}},
       "config.json", false},
      {"config twice before the manifest",
       {{"config.json", AE_IFREG, harmless}, {"config.json", AE_IFREG, hostile}, {"manifest.json", AE_IFREG, manifest}},
       "config.json", true},
      {"one name with and without ./",
       {{"manifest.json", AE_IFREG, manifest}, {"config.json", AE_IFREG, harmless}, {"./config.json", AE_IFREG, hostile}},
       "config.json", false},
      {"an image behind, then the config again",
       {{"manifest.json", AE_IFREG, manifest}, {"config.json", AE_IFREG, harmless}, {"image.tar", AE_IFREG, "i"},
        {"volumes", AE_IFDIR}, {"config.json", AE_IFREG, hostile}},
       "config.json", false},
      {"a volume archive twice",
       {{"image.tar", AE_IFREG, "i"}, {"volumes/a.tar.gz", AE_IFREG, "1"}, {"volumes//a.tar.gz", AE_IFREG, "2"},
        {"manifest.json", AE_IFREG, manifest}, {"config.json", AE_IFREG, harmless}},
       "volumes/a.tar.gz", false},
  };
  for (const auto& c : cases) {
    fs::path file = tmp.path / "twice.tar.gz";
    write_raw(file, c.entries);
    // The name appears in its reduced form: both "./config.json" and "config.json" are reported as
    // config.json, and "volumes//a.tar.gz" loses its double slash. Both readers use the same text.
    const std::string message = "Invalid backup: the archive holds " + c.repeated + " more than once";
    auto scanned = scan_backup(file);
    if (c.scan_refuses) {
      ASSERT_FALSE(scanned) << c.what;
      EXPECT_EQ(scanned.error().message(), message) << c.what;
    } else {
      // The repeated volume archive also passes here, although it stands before the records:
      // finding it is left to the unpacking.
      EXPECT_TRUE(scanned) << c.what;
    }
    fs::path work = tmp.path / "work";
    // Emptied for each case, so that files of the previous one cannot be the reason for a refusal.
    fs::remove_all(work);
    fs::create_directories(work);
    auto unpacked = unpack_backup(file, work);
    ASSERT_FALSE(unpacked) << c.what;
    EXPECT_EQ(unpacked.error().kind(), ErrorKind::Other) << c.what;
    EXPECT_EQ(unpacked.error().message(), message) << c.what;
  }
}

// A gzip'd tar whose one entry claims `size` bytes and holds only a few: the
// header is all an unpacking reads before it decides.
void write_claiming(const fs::path& file, std::uint64_t size) {
  fs::path plain = file.string() + ".tar";
  // Written without gzip because the header has to be changed in place; the result is compressed
  // further down.
  write_raw(plain, {{"image.tar", AE_IFREG, "tiny"}}, false);
  std::string tar = read_file(plain);
  std::string header = tar.substr(0, 512);
  // The size field starts at byte 124 and holds 11 octal digits and a closing zero byte. For 1
  // GiB, which is 8 to the power of 10, that is 10000000000, using all 11 digits.
  std::snprintf(header.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  // The tar checksum is taken with its own 8 bytes counted as spaces, so they are blanked before
  // the sum.
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  // Unsigned, so that a byte above 127 adds its value and does not subtract.
  for (unsigned char c : header) sum += c;
  // Six octal digits and a zero byte fill bytes 148 to 154, and the line below puts the space that
  // ends the field into byte 155. A wrong sum would make a reader reject the header before it
  // looks at the size.
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  header[155] = ' ';
  GzipFileWriter gz(file);
  gz.write(header);
  // Only the one data block follows, without the closing zero blocks, so the data ends long before
  // the claimed size.
  gz.write(tar.substr(512, 512));
  gz.finish();
}

TEST(BackupArchive, UnpackRefusesAFileThatDoesNotFitTheDisk) {
  TempDir tmp;
  fs::path file = tmp.path / "zeros.tar.gz";
  write_claiming(file, 1ull << 30);  // 1 GiB of image in a file of a few hundred bytes
  fs::path work = tmp.path / "work";
  fs::create_directories(work);
  // The free space is supplied by the test, so the outcome does not depend on the real disk. The
  // claimed 1024 MiB exceed the 512 MiB free even before the 64 MiB reserve is counted.
  UnpackRoom small{.reserve = 64ull << 20, .free_space = [](const fs::path&) { return std::optional<std::uint64_t>(512ull << 20); }};
  auto refused = unpack_backup(file, work, small);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::IoError);
  EXPECT_NE(refused.error().message().find("Cannot unpack image.tar: it needs 1073741824 bytes and 536870912 bytes are free"),
            std::string::npos)
      << refused.error().message();
  EXPECT_FALSE(fs::exists(work / "image.tar")) << "nothing of it is written";

  // With room enough it is written as far as the data goes, and the cut is the reader's error.
  UnpackRoom ample{.reserve = 0, .free_space = [](const fs::path&) { return std::optional<std::uint64_t>(8ull << 30); }};
  auto cut = unpack_backup(file, work, ample);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind(), ErrorKind::IoError);
  // The reserve alone can refuse.
  EXPECT_TRUE(room_for(UnpackRoom{.reserve = 100, .free_space = [](const fs::path&) { return std::optional<std::uint64_t>(99); }},
                       work, 0));
  // room_for yields a value when it refuses and nothing when the file may be written. An unknown
  // amount of free space is no refusal, even for 2 to the power of 60 bytes.
  EXPECT_FALSE(room_for(UnpackRoom{.reserve = 0, .free_space = [](const fs::path&) { return std::optional<std::uint64_t>(); }},
                        work, 1ull << 60))
      << "a system that cannot tell leaves it to the write";
}

TEST(BackupArchive, AFifoOrDeviceIsNeverOpened) {
  TempDir tmp;
  fs::path fifo = tmp.path / "backup.tar.gz";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& path : {fifo, fs::path("/dev/zero")}) {
    auto scanned = scan_backup(path);  // would wait for a writer (or read zeros for ever) if it were opened
    ASSERT_FALSE(scanned);
    EXPECT_EQ(scanned.error().kind(), ErrorKind::Other);
    EXPECT_NE(scanned.error().message().find("Cannot open backup file: it is a"), std::string::npos)
        << scanned.error().message();
    // The unpacking has to make the same check before opening and report it in the same words.
    auto unpacked = unpack_backup(path, tmp.path);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error().message(), scanned.error().message());
  }
}

TEST(BackupArchive, RecordsDecodeByTheirRules) {
  const std::string full =
      R"({"version":%V,"tarnowick_version":"5.1.0","created_at":"t","container_name":"web","container_id":"web",)"
      R"("image":"nginx","paused_during_backup":false,"volumes":[{"name":"data","status":"%S","size_bytes":%B}],"extra":1})";
  // The placeholders for version and size stand outside quotes, so a case can insert a negative, a
  // fraction or a quoted string. The field "extra" stays in each text, so the accepted cases also
  // show that unknown fields are ignored.
  auto with = [&](std::string v, std::string s, std::string b) {
    std::string text = full;
    text.replace(text.find("%V"), 2, v);
    text.replace(text.find("%S"), 2, s);
    text.replace(text.find("%B"), 2, b);
    return text;
  };
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {with("1", "ok", "10"), true},
      {with("0", "ok", "10"), true},
      {with("1", "partial", "18446744073709551615"), true},  // any status, the largest size
      {with("-1", "ok", "10"), false},
      {with("1.5", "ok", "10"), false},
      {with("\"1\"", "ok", "10"), false},
      {with("1", "ok", "-1"), false},
      {with("1", "ok", "1.5"), false},
      {R"([1,"5.1.0","t","web","web","nginx",true,[["data","ok",3]]])", true},  // the array form
  };
  for (const auto& c : cases) {
    bool ok = true;
    // Only a JsonError counts as a refusal; any other exception leaves the loop and fails the
    // test.
    try {
      parse_manifest(c.text);
    } catch (const util::JsonError&) {
      ok = false;
    }
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  try {
    parse_manifest(R"({"version":1,"tarnowick_version":"5.1.0","created_at":"t","container_name":"web",
                       "container_id":"web","image":"nginx","volumes":[]})");
    ADD_FAILURE() << "a manifest without paused_during_backup was read";
  } catch (const util::JsonError& e) {
    EXPECT_NE(std::string(e.what()).find("missing field `paused_during_backup`"), std::string::npos) << e.what();
  }
  // The configuration needs its networks, and they have to be an object. The array form is
  // accepted here as well, with the container first and the networks second.
  EXPECT_THROW(parse_config(R"({"container":{}})"), util::JsonError);
  EXPECT_THROW(parse_config(R"({"container":{},"networks":[]})"), util::JsonError);
  EXPECT_NO_THROW(parse_config(R"([{"Name":"/web"},{}])"));
}

TEST(BackupArchive, ManifestCheckRefusesNewerVersionsAndUnusableVolumeNames) {
  struct Case {
    BackupManifest manifest;
    std::string message;  // empty: accepted
  };
  // Versions 0 and 1 pass and 2 is refused. The refused names are those that are empty or would
  // lead elsewhere when used in a path.
  const std::vector<Case> cases = {
      {manifest_with({"data", "app_cache.1", "a-b"}), ""},
      {manifest_with({}, 0), ""},
      {manifest_with({}, 2), "Backup format version 2 is not supported. Please update Tarnowick."},
      {manifest_with({"/"}), "Invalid backup: \"/\" is not a valid volume name"},
      {manifest_with({".."}), "Invalid backup: \"..\" is not a valid volume name"},
      {manifest_with({"../x"}), "Invalid backup: \"../x\" is not a valid volume name"},
      {manifest_with({""}), "Invalid backup: \"\" is not a valid volume name"},
  };
  for (const auto& c : cases) {
    auto checked = check_manifest(c.manifest);
    if (c.message.empty()) {
      EXPECT_TRUE(checked) << checked.error().message();
    } else {
      ASSERT_FALSE(checked) << c.message;
      EXPECT_EQ(checked.error().kind(), ErrorKind::Other);
      EXPECT_EQ(checked.error().message(), c.message);
    }
  }
}

TEST(BackupArchive, RecordTextsArePrettyAndTheConfigurationSorted) {
  // The keys are given out of order on both levels, so the expected text below shows that nested
  // objects are sorted too.
  BackupConfig config{.container = {{"b", 1}, {"a", {{"z", 1}, {"y", 2}}}}, .networks = {}};
  EXPECT_EQ(config_text(config), "{\n  \"container\": {\n    \"a\": {\n      \"y\": 2,\n      \"z\": 1\n    },\n"
                                 "    \"b\": 1\n  },\n  \"networks\": {}\n}");
  auto text = manifest_text(manifest_with({}));
  // rfind with position 0 can match only at the very start, which makes it a test for the prefix.
  // The manifest is not sorted: "version" comes before "tarnowick_version".
  EXPECT_EQ(text.rfind("{\n  \"version\": 1,\n  \"tarnowick_version\": \"5.1.0\",", 0), 0u) << text;
  EXPECT_NE(text.back(), '\n');
}

}  // namespace backup_archive_cases
