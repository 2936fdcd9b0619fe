// "persist.json": what the core reads of it at start, and the key-value store
// the pages write it through. Bad files give the defaults and lose nothing.
#include "app/persisted_shortcut.hpp"
#include "shell/facilities/store.hpp"
#include "../shell_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace settings_file_cases {

using shell_test::read_file;
using shell_test::TempDir;
using shell_test::write_file;

// Runs the shortcut reader and the key-value store on real files, with a new folder for each case.
// The reader only looks at the file and falls back to a fixed shortcut, while the store works on
// values in memory that reach the disk through save. Both use the same "persist.json", so one test
// saves through the store and reads the result back through the reader. The registry hands out
// stores by file name within one folder.
TEST(PersistedShortcut, BadOrMissingSettingsGiveTheDefaultAndTheFileStaysAsItWas) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    const char* expected;
  } cases[] = {
      {"no file", std::nullopt, "Ctrl+;"},
      {"empty file", "", "Ctrl+;"},
      {"not JSON", "{persist: ", "Ctrl+;"},
      {"a list", "[1, 2]", "Ctrl+;"},
      {"no persist", R"({"other": {"spotlightShortcut": "Alt+Space"}})", "Ctrl+;"},
      {"persist not an object", R"({"persist": "Alt+Space"})", "Ctrl+;"},
      {"no field", R"({"persist": {"language": "en"}})", "Ctrl+;"},
      {"a number", R"({"persist": {"spotlightShortcut": 42}})", "Ctrl+;"},
      {"a key given twice", R"({"persist": {"spotlightShortcut": "Alt+Space", "spotlightShortcut": "F1"}})", "Ctrl+;"},
      {"stored", R"({"persist": {"language": "zh", "spotlightShortcut": "Alt+Space"}})", "Alt+Space"},
      // What the text means is for the shortcut parser; an unknown key still comes back as stored.
      {"unknown key", R"({"persist": {"spotlightShortcut": "Ctrl+Nope"}})", "Ctrl+Nope"},
  };
  for (const auto& c : cases) {
    // A new folder in each pass, so the file of one case cannot be found by the next.
    TempDir dir;
    auto file = dir / "persist.json";
    if (c.content) write_file(file, *c.content);
    EXPECT_EQ(app::stored_spotlight_shortcut(dir.path()), c.expected) << c.name;
    if (c.content) EXPECT_EQ(read_file(file), *c.content) << c.name;
    else EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
  }
  // Without a settings folder at all, the answer is the default too.
  EXPECT_EQ(app::stored_spotlight_shortcut(std::nullopt), "Ctrl+;");
}

TEST(KeyValueStore, KeepsValuesAcrossReopeningAndReplacesTheFileWhole) {
  TempDir dir;
  auto file = dir / "persist.json";
  {
    shell::KeyValueStore store(file);
    EXPECT_FALSE(store.get("persist"));
    store.set("persist", {{"language", "ja"}, {"spotlightShortcut", "Alt+Space"}});
    store.set("gone", 1);
    EXPECT_TRUE(store.remove("gone"));
    EXPECT_FALSE(store.remove("gone"));
    store.save();
  }
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask keeps the permission bits: 0600 lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  shell::KeyValueStore again(file);
  // "gone" was removed before the save, so it must not come back.
  EXPECT_EQ(again.keys(), (std::vector<std::string>{"persist"}));
  EXPECT_EQ(again.get("persist")->at("language"), "ja");
  EXPECT_EQ(app::stored_spotlight_shortcut(dir.path()), "Alt+Space");
}

TEST(KeyValueStore, AnUnreadableFileStartsEmptyAndIsKeptAside) {
  // The first text is not JSON; the other two are valid JSON but not objects, which a store cannot
  // use either.
  for (std::string bad : {"{persist: ", "[1, 2, 3]", "\"text\""}) {
    TempDir dir;
    auto file = dir / "persist.json";
    write_file(file, bad);
    shell::KeyValueStore store(file);
    EXPECT_TRUE(store.keys().empty()) << bad;
    EXPECT_EQ(read_file(file), bad) << "reading changed the file";
    EXPECT_EQ(read_file(dir / "persist.json.unreadable"), bad);
    // Saving leaves the file alone, also after a change; a reset lets the next save replace it.
    store.save();
    EXPECT_EQ(read_file(file), bad);
    store.set("persist", shell::Json::object());
    // The refusal has to be an error here: the store now holds a change that would otherwise be
    // lost in silence.
    EXPECT_THROW(store.save(), std::runtime_error);
    EXPECT_EQ(read_file(file), bad);
    store.clear();
    store.set("persist", shell::Json::object());
    store.save();
    EXPECT_EQ(read_file(dir / "persist.json.unreadable"), bad);
    // Compared as exact text, so the two-space indent and the missing final line break are part of
    // the check.
    EXPECT_EQ(read_file(file), "{\n  \"persist\": {}\n}");
    // Read again, it is a store like any other.
    shell::KeyValueStore again(file);
    again.set("x", 1);
    again.save();
  }
  TempDir dir;
  // A file of white space counts as empty rather than unreadable, so no copy is put aside.
  write_file(dir / "persist.json", "  \n");
  shell::KeyValueStore blank(dir / "persist.json");
  EXPECT_TRUE(blank.keys().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "persist.json.unreadable"));
}

TEST(StoreRegistry, OneStorePerFileNameAndNoPathOutsideTheFolder) {
  TempDir dir;
  shell::StoreRegistry stores(dir.path());
  EXPECT_EQ(stores.open("persist.json"), stores.open("persist.json"));
  // find does not create a store: "other.json" is known only after the open at the end.
  EXPECT_EQ(stores.find("other.json"), nullptr);
  for (const char* bad : {"../persist.json", "/etc/passwd", "a/b.json", "", "..", "tarnowick.db", ".json",
                          "persist.json.unreadable", "settings.JSON"})
    EXPECT_THROW(stores.open(bad), std::invalid_argument) << bad;
  EXPECT_NE(stores.open("other.json"), nullptr);
}

}  // namespace settings_file_cases
