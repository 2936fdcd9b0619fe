#pragma once
// Tar archives moved to and from the engine without holding them whole: the
// packing and unpacking (file work) run on the blocking pool, the engine's
// bytes move on the runtime, and a bounded pipe sits between the two.
#include "engine/request.hpp"
#include "engine/streams.hpp"
#include "services/tar_pack.hpp"
#include "services/tar_unpack.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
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

// A request body whose archive `pack` writes on the blocking pool while the
// request goes out; packing starts with the first piece asked for and stops
// when the request ends. A failure of `pack` aborts the request with an
// ArchiveError. `packed`, when given, is told the archive's size at its end.
engine::StreamBody packed_archive(std::function<void(TarWriter&)> pack,
                                  std::function<void(std::uint64_t bytes)> packed = {});

}  // namespace services
