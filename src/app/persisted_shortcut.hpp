#pragma once
// The palette shortcut the user chose, as the front end keeps it in
// "persist.json" (object "persist", field "spotlightShortcut").
#include <filesystem>
#include <optional>
#include <string>

namespace app {

inline constexpr const char* default_spotlight_shortcut = "Ctrl+;";

// The stored text; "Ctrl+;" when the folder is unknown, the file is missing,
// unreadable or not JSON, or the field is missing or not a text. Only reads.
std::string stored_spotlight_shortcut(const std::optional<std::filesystem::path>& data_dir);

}  // namespace app
