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

// An archive packed into a temporary file on the blocking pool, sent as a
// file body: a folder larger than memory uploads too. The file goes when the
// value does.
class SpooledArchive {
 public:
  explicit SpooledArchive(std::filesystem::path path) : path_(std::move(path)) {}
  ~SpooledArchive();
  SpooledArchive(const SpooledArchive&) = delete;
  SpooledArchive& operator=(const SpooledArchive&) = delete;
  engine::Body body() const { return engine::FileBody{path_, "application/x-tar"}; }
  std::uint64_t size() const { return size_; }

 private:
  friend boost::asio::awaitable<std::shared_ptr<SpooledArchive>> spool_archive(std::function<void(TarWriter&)> pack);
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
};

// Packs with `pack` into a new temporary file. Throws ArchiveError (nothing
// is left behind then).
boost::asio::awaitable<std::shared_ptr<SpooledArchive>> spool_archive(std::function<void(TarWriter&)> pack);

}  // namespace services
