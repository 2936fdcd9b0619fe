#pragma once
// Command-line tools the application can install itself (k3d, Helm): the
// managed copy in the tools folder "bin" of the application data folder, used
// whenever it exists, else the first executable of that name on PATH.
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The tools folder; empty when the application data folder cannot be found.
std::optional<std::filesystem::path> tools_dir();
// The managed copy's path (the disk is not looked at); empty as tools_dir().
std::optional<std::filesystem::path> managed_tool_path(std::string_view name);
// The managed copy when a file-system entry exists there, else the first
// executable regular file of that name in the folders of PATH; looked up
// afresh at every call.
std::optional<std::filesystem::path> find_tool(std::string_view name);

}  // namespace platform
