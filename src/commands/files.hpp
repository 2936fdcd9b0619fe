#pragma once
// A container's file system listed and deleted from through exec runs of
// ordinary programs ("ls -la", "rm -rf"), without any agent inside it. The
// volume browser runs the same commands against its helper container.
#include "dispatch/command_table.hpp"
#include "services/file_listing.hpp"

namespace commands {

// The listing's records and its reader (services/file_listing.hpp).
using services::FileEntry;
using services::FileListResult;
using services::is_mode_text;
using services::page_of;
using services::parse_listing;
using services::parse_ls_line;

void register_files_commands(dispatch::CommandTable& table);

}  // namespace commands
