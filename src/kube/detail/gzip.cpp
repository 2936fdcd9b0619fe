#include "kube/detail/gzip.hpp"

#include "kube/error.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace kube::detail {

namespace {
struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

[[noreturn]] void refuse(archive* a, std::string_view what) {
  const char* why = a ? archive_error_string(a) : nullptr;
  throw KubeError::decode(why ? fmt::format("{}: {}", what, why) : std::string(what));
}
}  // namespace

std::string gunzip(std::string_view compressed, std::size_t limit) {
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  if (!a) throw KubeError::decode("the gzip reader could not start");
  archive_read_support_filter_gzip(a.get());
  // "raw": the one stream inside the filter is the body itself, not an archive of entries.
  archive_read_support_format_raw(a.get());
  if (archive_read_open_memory(a.get(), compressed.data(), compressed.size()) != ARCHIVE_OK)
    refuse(a.get(), "the gzip-compressed body cannot be read");
  archive_entry* entry = nullptr;
  if (archive_read_next_header(a.get(), &entry) != ARCHIVE_OK) refuse(a.get(), "the gzip-compressed body cannot be read");
  // Without a gzip header libarchive passes the bytes through unfiltered.
  if (archive_filter_count(a.get()) < 2 || archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP)
    throw KubeError::decode("the body is marked gzip-compressed but is not gzip");
  std::string out;
  // The trailer's last four bytes give the size (modulo 2^32): room made once
  // instead of doubling, which would hold up to twice a long list's bytes.
  if (compressed.size() >= 18) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(compressed[compressed.size() - 4 + i])); };
    std::size_t told = b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
    // Deflate expands at most about 1032 times: a larger claim is a lie, and not believed.
    if (told <= compressed.size() * 1032) out.reserve(std::min(told, limit));
  }
  char piece[64 * 1024];
  for (;;) {
    auto n = archive_read_data(a.get(), piece, sizeof piece);
    if (n < 0) refuse(a.get(), "the gzip-compressed body is damaged");
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit)
      throw KubeError::decode(fmt::format("the gzip-compressed body expands beyond {} bytes", limit));
    out.append(piece, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace kube::detail
