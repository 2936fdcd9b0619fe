#pragma once
// Reading tar archives that come from a container. Such an archive is
// untrusted: unpacking keeps every item below its destination folder whatever
// the entry names and links say. Everything here blocks (file writes): run it
// on the blocking pool, fed from the runtime through a BytePipe.
#include "services/tar_pack.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace services {

// The archive's bytes in order: the next piece, nothing at the end. Whatever
// it throws ends the reading and reaches the caller unchanged.
using TarSource = std::function<std::optional<std::string>()>;

// The header of an archive's first entry.
struct TarHeader {
  enum class Kind { file, directory, symlink, hardlink, other };
  Kind kind = Kind::other;
  std::string name;         // as the archive names it, lossily decoded
  std::uint32_t mode = 0;   // the permission bits with set-id and sticky bits
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint64_t size = 0;
  std::string link_target;  // links only
};

// The first entry's header; nothing when the archive holds no entry. When
// `header` says so (and the entry is a file) its content is handed to
// `content` piece by piece. Stops reading after that entry. Throws
// ArchiveError for bytes that are no tar archive, and what the callbacks throw.
std::optional<TarHeader> read_first_entry(const TarSource& source, const std::function<bool(const TarHeader&)>& header,
                                          const std::function<void(std::string_view)>& content);

// Unpacks the whole archive below `dest`, which must exist:
// - an entry goes to `dest` joined with its name's components; a leading "/"
//   and "." components are dropped, and an entry with a ".." component in its
//   name (or, for a hard link, in its target) is skipped;
// - nothing is written through a link: an entry whose folder holds a link on
//   its way fails the unpacking, and a file entry replaces a link of its name;
// - device nodes, pipes and sockets are skipped; owners, extended attributes
//   and set-id bits are not applied; modification times are.
// The first failure ends it; what was written stays. Throws ArchiveError, or
// whatever the source throws.
void unpack_tar(const TarSource& source, const std::filesystem::path& dest);

// The entry name with a leading root and "." components dropped; nothing when
// it holds a ".." component or nothing is left.
std::optional<std::string> contained_name(std::string_view name);

}  // namespace services
