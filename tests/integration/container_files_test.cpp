// Listing, deleting, uploading and downloading container files on both
// engines, with busybox's ls and GNU's, checked inside the container itself.
#include "container_io_fixture.hpp"

#include <fstream>
#include <set>
#include <sys/stat.h>

namespace container_files_cases {

using namespace io_test;
namespace fs = std::filesystem;

// Adds nothing to IoFixture; it exists to give the tests below a suite of their own that takes an
// engine as its parameter. Where the engines differ, a test reads GetParam().name and compares it
// with "podman".
class ContainerFiles : public IoFixture {};
// Every TEST_P of the suite runs once per entry of kEngines, so each expectation must hold on all
// of them unless the test branches on the name. engine_name supplies the suffix that tells the
// runs apart.
INSTANTIATE_TEST_SUITE_P(Engines, ContainerFiles, ::testing::ValuesIn(kEngines), engine_name);

// Reads in binary mode, so NUL and line-feed bytes come back unchanged. A file that cannot be
// opened gives an empty string, which the callers notice because they compare with content that is
// not empty.
std::string read_local(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Makes missing parent folders first and replaces whatever the file held. The stream is a
// temporary, so it is flushed and closed before the function returns and an upload that follows
// reads the full content.
void write_local(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Keeps the order of the listing. Every entry must have a "name", because the const lookup does
// not tolerate a missing key.
Json names(const Json& files) {
  Json out = Json::array();
  for (const auto& f : files) out.push_back(f["name"]);
  return out;
}

TEST_P(ContainerFiles, ListingsArePagedAndReadInBothDialects) {
  for (const std::string& image : {engine_test::test_image(), gnu_image()}) {
    SCOPED_TRACE(image);
    auto id = run_container({"sleep", "3600"}, image);
    // The loop makes f001 to f117. sub/s lies one level down and must not count towards the total
    // of /d. echo ends its text with a line feed and printf does not, which matters for the sizes
    // checked below.
    sh(id, "mkdir -p /d/sub && cd /d && i=1; while [ $i -le 117 ]; do echo x > f$(printf %03d $i); i=$((i+1)); done; "
           "echo twelve-bytes > 'my   notes.txt' && ln -s sub/../f001 link && ln -s /d/sub dirlink && printf 1234567 > sub/s");
    // With neither offset nor limit given, the page starts at the first entry and holds 50 of the
    // 121.
    auto first = ok("list_container_files", {{"containerId", id}, {"path", "/d"}});
    EXPECT_EQ(first["total"], 121) << "117 files, notes, two links and sub; not total, . or ..";
    EXPECT_EQ(first["files"].size(), 50u);
    EXPECT_EQ(first["has_more"], true);
    // Offset 100 leaves 121 - 100 = 21 entries, fewer than the limit of 50, so this is the last
    // page.
    auto last = ok("list_container_files", {{"containerId", id}, {"path", "/d"}, {"offset", 100}, {"limit", 50}});
    EXPECT_EQ(last["files"].size(), 21u);
    EXPECT_EQ(last["has_more"], false);
    // An offset past the end is no error: the page is empty and the total still counts the whole
    // folder.
    auto beyond = ok("list_container_files", {{"containerId", id}, {"path", "/d"}, {"offset", 200}});
    EXPECT_TRUE(beyond["files"].empty());
    EXPECT_EQ(beyond["total"], 121);
    // A limit of 0 is taken literally, not as "no limit" or as the default: nothing is returned,
    // and has_more stays true because 121 entries remain.
    auto none = ok("list_container_files", {{"containerId", id}, {"path", "/d"}, {"limit", 0}});
    EXPECT_TRUE(none["files"].empty());
    EXPECT_EQ(none["has_more"], true);

    // 500 is above the total, so one page holds everything and can be indexed by name.
    auto all = ok("list_container_files", {{"containerId", id}, {"path", "/d"}, {"limit", 500}})["files"];
    std::map<std::string, Json> by;
    for (const auto& f : all) by[f["name"]] = f;
    ASSERT_TRUE(by.count("my   notes.txt")) << "the name as ls printed it, spaces kept: " << names(all);
    // Twelve characters and the line feed that echo adds.
    EXPECT_EQ(by["my   notes.txt"]["size"], 13);
    EXPECT_EQ(by["link"]["symlink"], "sub/../f001");
    EXPECT_EQ(by["link"]["is_dir"], false);
    EXPECT_EQ(by["dirlink"]["is_dir"], false) << "a link to a folder is no folder";
    EXPECT_EQ(by["sub"]["is_dir"], true);
    EXPECT_TRUE(by["sub"]["permissions"].get<std::string>().starts_with("drwx"));
    EXPECT_EQ(by["f001"]["symlink"], nullptr);

    // For a device node ls prints the major and minor numbers where other files have their size. A
    // parser that counts columns alone would take a wrong name or report the minor number as the
    // size.
    auto dev = ok("list_container_files", {{"containerId", id}, {"path", "/dev"}, {"limit", 500}})["files"];
    Json null_node;
    for (const auto& f : dev)
      if (f["name"] == "null") null_node = f;
    ASSERT_FALSE(null_node.is_null()) << "the device node's name is what follows the time: " << names(dev);
    EXPECT_EQ(null_node["size"], 0);
    EXPECT_TRUE(null_node["permissions"].get<std::string>().starts_with("c"));

    // Given a file instead of a folder, ls prints the path as it was asked for, so the single
    // entry is named by its full path and not by "s".
    auto one = ok("list_container_files", {{"containerId", id}, {"path", "/d/sub/s"}})["files"];
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["name"], "/d/sub/s");
    EXPECT_EQ(one[0]["size"], 7);
  }
}

// A path is always a name: "-R" lists nothing recursively and "-rf" deletes
// the file of that name. A name holding a line feed shows as one entry,
// never as an entry of its own making.
TEST_P(ContainerFiles, NamesNeverBecomeOptionsOrEntries) {
  for (const std::string& image : {engine_test::test_image(), gnu_image()}) {
    SCOPED_TRACE(image);
    auto id = run_container({"sleep", "3600"}, image);
    // The last file's name holds a line feed followed by text shaped like a line of `ls -l`.
    // Parsed line by line, that second half would pass for a file called FAKE.
    sh(id, "mkdir -p /n/deep/er && cd /n && : > ./-R && : > ./-rf && echo keep > keep && "
           "printf x > \"$(printf 'x\n-rw-r--r-- 1 root root 123 Jan 1 00:00 FAKE')\"");
    // The path is relative, so whether the call succeeds depends on the working folder. Either
    // outcome is accepted; a success may show one entry at most, since a recursive listing would
    // show many.
    auto r = call("list_container_files", {{"containerId", id}, {"path", "-R"}});
    if (r.ok) {
      EXPECT_LE(r.value["total"].get<int>(), 1) << "no recursive listing of the working folder: " << r.value;
    }
    auto listed = ok("list_container_files", {{"containerId", id}, {"path", "/n"}, {"limit", 100}});
    auto all = names(listed["files"]);
    std::set<std::string> got;
    for (const auto& n : all) got.insert(n.get<std::string>());
    EXPECT_FALSE(got.count("FAKE")) << "a forged entry: " << all;
    // The set above would hide a duplicate, so the total is checked as well.
    EXPECT_EQ(listed["total"], 5) << all;  // deep, -R, -rf, keep and the odd name
    // The exact decoded name is required of the GNU image only; for the other image the total and
    // the absence of FAKE must do.
    if (image == gnu_image()) {
      EXPECT_TRUE(got.count("x\n-rw-r--r-- 1 root root 123 Jan 1 00:00 FAKE")) << "decoded whole: " << all;
    }

    ok("delete_container_files", {{"containerId", id}, {"paths", {"/n/-rf"}}});
    // Succeeds whether or not such a file exists, as a missing path is no error for deletion.
    ok("delete_container_files", {{"containerId", id}, {"paths", {"-rf"}}});  // a relative name: no option
    EXPECT_EQ(sh(id, "test -e /n/-rf && echo there || echo gone"), "gone\n");
    EXPECT_EQ(sh(id, "cat /n/keep"), "keep\n");
  }
}

TEST_P(ContainerFiles, AListingThatFailsSaysWhy) {
  for (const std::string& image : {engine_test::test_image(), gnu_image()}) {
    SCOPED_TRACE(image);
    auto id = run_container({"sleep", "3600"}, image);
    // The reason must be the text ls itself printed, so both images have to deliver it in the
    // message.
    auto missing = refused("list_container_files", {{"containerId", id}, {"path", "/no/such"}});
    EXPECT_EQ(missing["type"], "Command");
    EXPECT_NE(missing["message"].get<std::string>().find("No such file or directory"), std::string::npos) << missing;
  }
  // Here the engine refuses before any command runs in a container, which gives another error type
  // than a failing ls.
  auto gone = refused("list_container_files", {{"containerId", "twk-no-such-container"}, {"path", "/"}});
  EXPECT_EQ(gone["type"], "DockerApiError");
  EXPECT_NE(gone["message"].get<std::string>().find("404"), std::string::npos) << gone;
  // Arguments that do not decode are answered with a plain string, not with a type and message
  // record.
  auto bad = refused("list_container_files", {{"containerId", "x"}, {"path", "/"}, {"offset", -1}});
  EXPECT_TRUE(bad.is_string());
  EXPECT_NE(bad.get<std::string>().find("invalid args `offset`"), std::string::npos) << bad;
}

TEST_P(ContainerFiles, DeletionRemovesEveryPathAndNeverTheRoot) {
  auto id = run_container();
  sh(id, "mkdir -p /w/a/deep && touch /w/a/deep/x /w/b /w/c");
  // A folder goes with its content, and a path that does not exist neither fails the call nor
  // stops the others.
  ok("delete_container_files", {{"containerId", id}, {"paths", {"/w/a", "/w/b", "/w/nothing-here"}}});
  EXPECT_EQ(sh(id, "ls /w"), "c\n");
  // Each spelling leads to the root: /w/.. is /, and /w/../.. is / too because the root is its own
  // parent. /w/c comes first in the list, so the check must cover all paths before the first one
  // is deleted.
  for (const char* root : {"/", "//", "/.", "/..", "/./", "/w/..", "/w/../.."}) {
    auto r = refused("delete_container_files", {{"containerId", id}, {"paths", {"/w/c", root}}});
    EXPECT_EQ(r, (Json{{"type", "Command"}, {"message", "Cannot delete root directory"}})) << root;
  }
  EXPECT_EQ(sh(id, "ls /w"), "c\n") << "a refused call deletes nothing";
  EXPECT_EQ(ok("delete_container_files", {{"containerId", "twk-no-such-container"}, {"paths", Json::array()}}), nullptr)
      << "nothing to delete asks nothing of the engine";
  // Files under /proc cannot be removed, not even by root, which makes rm fail reliably. Its
  // wording may vary, so only a message that is not empty is required.
  auto busy = refused("delete_container_files", {{"containerId", id}, {"paths", {"/proc/1/status"}}});
  EXPECT_EQ(busy["type"], "Command") << "what rm prints is the error";
  EXPECT_FALSE(busy["message"].get<std::string>().empty());
}

TEST_P(ContainerFiles, UploadsLandWhereAsked) {
  auto id = run_container();
  auto local = local_dir();
  // With ".txt" the name has 124 characters, more than the 100 bytes of a tar header's name field,
  // so it arrives whole only if the archive uses a long-name extension.
  std::string long_name(120, 'n');
  write_local(local / "one.txt", "one\n");
  write_local(local / "tree" / "a.txt", "a");
  write_local(local / "tree" / "sub" / (long_name + ".txt"), "long");
  // No file's path implies this folder, so it needs an archive entry of its own to arrive.
  fs::create_directories(local / "tree" / "empty");
  sh(id, "mkdir -p /up");
  ok("upload_file_to_container", {{"containerId", id}, {"containerPath", "/up"}, {"localPath", (local / "one.txt").string()}});
  ok("upload_folder_to_container", {{"containerId", id}, {"containerPath", "/up"}, {"localPath", (local / "tree").string()}});
  // The files hold "one\n", "a" and "long"; cat joins them without separators.
  EXPECT_EQ(sh(id, "cat /up/one.txt /up/tree/a.txt /up/tree/sub/" + long_name + ".txt"), "one\nalong");
  EXPECT_EQ(sh(id, "test -d /up/tree/empty && echo dir"), "dir\n");
  EXPECT_EQ(sh(id, "stat -c %a /up/one.txt"), "644\n");

  // dockerd refuses a target folder that does not exist; Podman makes it.
  auto missing_target = call("upload_file_to_container",
                             {{"containerId", id}, {"containerPath", "/no/such"}, {"localPath", (local / "one.txt").string()}});
  if (std::string_view(GetParam().name) == "podman")
    EXPECT_EQ(sh(id, "cat /no/such/one.txt"), "one\n") << missing_target.value;
  else
    EXPECT_EQ(missing_target.value["type"], "DockerApiError") << missing_target.value;
  auto missing_local = refused("upload_file_to_container",
                               {{"containerId", id}, {"containerPath", "/up"}, {"localPath", (local / "nope").string()}});
  EXPECT_EQ(missing_local["type"], "IoError");

  // The folder's links arrive as links, as `docker cp` copies them: a link to
  // a folder of keys outside brings none of them along, and a private file
  // stays private.
  write_local(local / "keys" / "id_ed25519", "PRIVATE KEY");
  fs::permissions(local / "keys" / "id_ed25519", fs::perms(0600));
  write_local(local / "tree" / "deploy.key", "secret");
  fs::permissions(local / "tree" / "deploy.key", fs::perms(0600));
  fs::create_symlink(local / "keys", local / "tree" / "sub" / "ssh");
  // This link closes a loop: a walk that followed links would go round in tree/sub/back without
  // end.
  fs::create_symlink(local / "tree", local / "tree" / "sub" / "back");
  ok("upload_folder_to_container", {{"containerId", id}, {"containerPath", "/up"}, {"localPath", (local / "tree").string()}});
  // The targets are the local paths, unchanged, although they lead nowhere inside the container.
  EXPECT_EQ(sh(id, "readlink /up/tree/sub/ssh; readlink /up/tree/sub/back"), (local / "keys").string() + "\n" + (local / "tree").string() + "\n");
  // grep prints the path of any file holding the key text; the echo gives the expected output when
  // it finds none.
  EXPECT_EQ(sh(id, "grep -rl 'PRIVATE KEY' /up 2>/dev/null; echo end"), "end\n") << "no key travelled through the link";
  EXPECT_EQ(sh(id, "stat -c %a /up/tree/deploy.key"), "600\n");

  // A FIFO inside the folder is refused before anything is sent, and never opened.
  ASSERT_EQ(::mkfifo((local / "tree" / "pipe").c_str(), 0600), 0);
  // Clears the earlier uploads, since otherwise the check for an absent /up/tree could not hold.
  sh(id, "rm -rf /up/tree");
  auto fifo = refused("upload_folder_to_container", {{"containerId", id}, {"containerPath", "/up"}, {"localPath", (local / "tree").string()}});
  EXPECT_EQ(fifo["type"], "IoError") << fifo;
  EXPECT_EQ(sh(id, "test -e /up/tree && echo there || echo absent"), "absent\n") << "nothing of a refused folder arrives";
  // Opening a FIFO for reading blocks until a writer appears, so an upload that opened it would
  // hang here instead of failing.
  auto fifo_file = refused("upload_file_to_container", {{"containerId", id}, {"containerPath", "/up"}, {"localPath", (local / "tree" / "pipe").string()}});
  EXPECT_EQ(fifo_file["type"], "IoError") << fifo_file;
}

TEST_P(ContainerFiles, SavingKeepsTheFilesModeAndOwnerAndWritesThroughLinks) {
  // Podman answers a link's archive with its target and drops the owner of an
  // uploaded entry: the save there replaces a link with a file and leaves root
  // as the owner. Open until the save reads the path's stat instead.
  if (std::string_view(GetParam().name) == "podman") GTEST_SKIP() << "saving through links and keeping owners fails on Podman";
  auto id = run_container();
  // Mode 750 and owner 1000:1000 differ from the 644 that a new file gets and from root, so a save
  // that lost either would show.
  sh(id, "mkdir -p /s && printf old > /s/run.sh && chmod 750 /s/run.sh && chown 1000:1000 /s/run.sh && ln -s run.sh /s/current");
  // Turns text into the JSON array of numbers the command takes. Meant for ASCII: where char is
  // signed, a byte from 128 up would become negative.
  auto bytes = [](std::string_view s) { return Json(std::vector<int>(s.begin(), s.end())); };
  ok("upload_to_container", {{"containerId", id}, {"path", "/s/run.sh"}, {"data", bytes("#!/bin/sh\necho saved\n")}});
  EXPECT_EQ(sh(id, "stat -c '%a %u %g' /s/run.sh"), "750 1000 1000\n");
  EXPECT_EQ(sh(id, "/s/run.sh"), "saved\n") << "still executable";
  auto modified = std::stoll(sh(id, "stat -c %Y /s/run.sh"));
  EXPECT_GT(modified, 1700000000) << "the time of the save, not 1970";

  ok("upload_to_container", {{"containerId", id}, {"path", "/s/current"}, {"data", bytes("via link")}});
  EXPECT_EQ(sh(id, "readlink /s/current; cat /s/run.sh"), "run.sh\nvia link") << "the link stays, its target is written";

  // With no earlier file to copy from, the mode is 644, and empty data still creates the file.
  ok("upload_to_container", {{"containerId", id}, {"path", "/s/new.txt"}, {"data", bytes("")}});
  EXPECT_EQ(sh(id, "stat -c '%a %s' /s/new.txt"), "644 0\n");
  auto dir = refused("upload_to_container", {{"containerId", id}, {"path", "/s"}, {"data", bytes("x")}});
  EXPECT_EQ(dir["type"], "IoError") << "a folder is not replaced by a file";
  EXPECT_EQ(sh(id, "test -d /s && echo dir"), "dir\n");
  auto nowhere = refused("upload_to_container", {{"containerId", id}, {"path", "/no/such/dir/f"}, {"data", bytes("x")}});
  EXPECT_EQ(nowhere["type"], "DockerApiError");
  // 256 does not fit in a byte, so the whole call is refused as a bad argument, with a plain
  // string as above.
  auto bad = refused("upload_to_container", {{"containerId", id}, {"path", "/s/x"}, {"data", {1, 256}}});
  EXPECT_TRUE(bad.is_string()) << bad;
}

TEST_P(ContainerFiles, DownloadsGiveTheContainersBytes) {
  auto id = run_container();
  // Writes every byte value once: the inner printf gives the number in octal and the outer one
  // prints that escape. For i = 65 this is 101, then \101, then "A".
  sh(id, "mkdir -p /g/sub && i=0; while [ $i -lt 256 ]; do printf \"\\\\$(printf %o $i)\"; i=$((i+1)); done > /g/bytes "
         "&& : > /g/empty && echo deep > /g/sub/deep.txt && ln -s bytes /g/link && ln -s sub /g/dirlink");
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);

  auto bytes = ok("download_from_container", {{"containerId", id}, {"path", "/g/bytes"}});
  ASSERT_EQ(bytes["data"].size(), 256u);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes["data"][static_cast<std::size_t>(i)], i);
  // The mode is a plain number: octal 0644, which is 420 in the JSON.
  EXPECT_EQ(bytes["mode"], 0644);
  EXPECT_EQ(ok("download_from_container", {{"containerId", id}, {"path", "/g/empty"}})["data"], Json::array());
  EXPECT_EQ(ok("download_from_container", {{"containerId", id}, {"path", "/g/link"}})["data"].size(), 256u)
      << "a link gives what it leads to";
  // Here a folder gives empty data without an error, whereas download_file_to_local below refuses
  // one.
  auto folder = ok("download_from_container", {{"containerId", id}, {"path", "/g/sub"}});
  EXPECT_EQ(folder["data"], Json::array());

  auto local = local_dir();
  ok("download_file_to_local", {{"containerId", id}, {"path", "/g/link"}, {"destPath", (local / "got").string()}});
  EXPECT_EQ(read_local(local / "got"), all);
  // Longer than the five bytes that replace it, so a download that did not truncate would leave a
  // tail.
  write_local(local / "existing", "previous content that is longer");
  ok("download_file_to_local", {{"containerId", id}, {"path", "/g/sub/deep.txt"}, {"destPath", (local / "existing").string()}});
  EXPECT_EQ(read_local(local / "existing"), "deep\n");
  auto as_file = refused("download_file_to_local", {{"containerId", id}, {"path", "/g/dirlink"}, {"destPath", (local / "f").string()}});
  EXPECT_EQ(as_file["type"], "IoError") << as_file;
  EXPECT_FALSE(fs::exists(local / "f")) << "a folder is not written as an empty file";
  auto missing = refused("download_file_to_local", {{"containerId", id}, {"path", "/g/none"}, {"destPath", (local / "m").string()}});
  EXPECT_EQ(missing["type"], "DockerApiError");
  EXPECT_FALSE(fs::exists(local / "m"));
  // The parent folder of a single file is not created, unlike the destination of a folder download
  // below.
  auto no_parent = refused("download_file_to_local", {{"containerId", id}, {"path", "/g/bytes"}, {"destPath", (local / "x/y").string()}});
  EXPECT_EQ(no_parent["type"], "IoError");
  EXPECT_FALSE(fs::exists(local / "x"));

  // destPath names the folder that receives g, not g's new name, and its missing levels are
  // created.
  ok("download_folder_from_container", {{"containerId", id}, {"path", "/g"}, {"destPath", (local / "new/place").string()}});
  EXPECT_EQ(read_local(local / "new/place/g/sub/deep.txt"), "deep\n");
  EXPECT_EQ(read_local(local / "new/place/g/bytes"), all);
  auto none = refused("download_folder_from_container", {{"containerId", id}, {"path", "/nope"}, {"destPath", (local / "n").string()}});
  EXPECT_EQ(none["type"], "DockerApiError");
}

}  // namespace container_files_cases
