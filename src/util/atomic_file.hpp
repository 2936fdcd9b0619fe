#pragma once
// Replaces a file as one step: the bytes go to a temporary file beside it,
// are flushed to disk, and the temporary file is renamed over the target. A
// reader sees the old content or the new one, never a part.
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace util {

// Throws std::system_error naming the file when any step fails; the target
// is then unchanged.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0600);

}  // namespace util
