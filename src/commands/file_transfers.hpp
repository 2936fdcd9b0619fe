#pragma once
// Files copied into and out of a container through the engine's tar
// archives. Downloads are unpacked on the blocking pool while the bytes
// stream in; uploads are packed into a temporary file first and sent from
// it, so a folder larger than memory moves too. An archive from a
// container is untrusted: nothing of it lands outside the chosen folder.
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// A container file's content and the mode of its archive entry.
struct FileDownload {
  std::vector<std::uint8_t> data;
  std::uint32_t mode = 0644;
};
TW_JSON_RECORD(FileDownload, (data), (mode))

void register_file_transfer_commands(dispatch::CommandTable& table);

}  // namespace commands
