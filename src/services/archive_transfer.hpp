#pragma once
// Tar archives moved to and from the engine without holding them whole: the
// packing and unpacking (file work) run on the blocking pool, the engine's
// bytes move on the runtime, and a bounded pipe sits between the two.
#include "engine/request.hpp"
#include "engine/streams.hpp"
#include "services/spooled_archive.hpp"
#include "services/tar_pack.hpp"
#include "services/tar_unpack.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace services {

// At most this much of an archive waits between the two sides.
inline constexpr std::size_t kArchivePipeBytes = 4 * 1024 * 1024;

// Feeds the archive of `body` to `work` as a TarSource on the blocking pool.
// When `work` returns before the end, the rest is not read. Throws what
// `work` throws, or the engine client's error when the reply broke off
// (`work` then sees the source fail).
boost::asio::awaitable<void> read_archive(std::shared_ptr<engine::ReplyStream> body,
                                          std::function<void(const TarSource&)> work);

// The file body that sends a spooled archive.
inline engine::Body archive_body(const SpooledArchive& archive) {
  return engine::FileBody{archive.path(), "application/x-tar"};
}

// Packs with `pack` into a new temporary file on the blocking pool. Throws ArchiveError (nothing
// is left behind then).
boost::asio::awaitable<std::shared_ptr<SpooledArchive>> spool_archive(std::function<void(TarWriter&)> pack);

}  // namespace services
