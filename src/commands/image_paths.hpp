#pragma once
// Relative paths between two paths of one flavour, and the synchronous
// command `calculate_relative_path` built on it.
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"

#include <string>
#include <string_view>

namespace commands {

enum class PathFlavour {
  posix,    // "/" separates; absolute = starts with "/"
  windows,  // "\" and "/" separate; absolute = drive + root ("C:\") or UNC ("\\server\share")
#ifdef _WIN32
  native = windows,
#else
  native = posix,
#endif
};

// The path that leads from `base` to `path`, worked out on their components
// (no file system access). An absolute path against a relative base comes back
// unchanged. Fails with "Cannot compute relative path from '{base}' to
// '{path}'" for a relative path against an absolute base, or when base climbs
// with ".." where the walk cannot follow it; with "Failed to convert path to
// string" when the result is not valid text.
dispatch::Result<std::string, dispatch::TextError> relative_path_of(std::string_view path, std::string_view base,
                                                                    PathFlavour flavour = PathFlavour::native);

// "calculate_relative_path" {path, base}: synchronous; resolves with the text
// or rejects with the error text.
void register_relative_path_command(dispatch::CommandTable& table);

}  // namespace commands
