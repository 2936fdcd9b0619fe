// What the pages may touch: files chosen in a dialog (and everything inside a
// chosen folder), the paths a grant's scope names, nothing else — also not
// through "..", links or another spelling of the same path.
#include "shell/facilities/files.hpp"
#include "../shell_support.hpp"

#include <gtest/gtest.h>

namespace file_scope_cases {

using shell::ChosenPaths;
using shell::path_allowed;
using shell::Scope;

TEST(FileScope, OnlyChosenPathsAndScopedPathsAreAllowed) {
  shell_test::TempDir dir;
  auto app_data = dir / "appdata";
  std::filesystem::create_directories(app_data / "events");
  std::filesystem::create_directories(dir / "keys" / "inner");
  std::filesystem::create_directories(dir / "export");
  shell_test::write_file(dir / "keys" / "id_ed25519", "k");
  shell_test::write_file(dir / "secret", "s");
  std::filesystem::create_symlink(dir / "secret", dir / "export" / "link");

  ChosenPaths chosen;
  chosen.add(dir / "keys" / "id_ed25519", false);
  chosen.add(dir / "export", true);
  chosen.add(dir / "new" / "report.csv", false);  // a save dialog's file that does not exist yet
  Scope none;
  Scope events;
  events.allow_paths = {"$APPDATA/events"};
  struct Case {
    const Scope* scope;
    std::filesystem::path path;
    bool allowed;
  } cases[] = {
      {&none, dir / "keys" / "id_ed25519", true},
      {&none, dir / "keys" / "inner" / ".." / "id_ed25519", true},
      {&none, dir / "keys" / "other", false},
      {&none, dir / "keys", false},
      {&none, dir / "export" / "a" / "b.txt", true},
      {&none, dir / "export" / ".." / "secret", false},
      {&none, dir / "export" / "link", false},  // resolves to a file outside the folder
      {&none, dir / "new" / "report.csv", true},
      {&none, dir / "secret", false},
      {&events, app_data / "events", true},
      {&events, app_data / "events" / "", true},
      {&events, app_data / "events" / "events_local.jsonl", false},
      {&events, app_data, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_allowed(*c.scope, c.scope == &none ? &chosen : nullptr, c.path, app_data), c.allowed)
        << c.path;

  Scope denied = events;
  denied.deny_paths = {"$APPDATA/events"};
  EXPECT_FALSE(path_allowed(denied, nullptr, app_data / "events", app_data));
}

}  // namespace file_scope_cases
