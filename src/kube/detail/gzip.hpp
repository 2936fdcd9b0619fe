#pragma once
// Reply bodies the server sent gzip-compressed (Content-Encoding: gzip), read
// back through libarchive's gzip filter.
#include <cstddef>
#include <string>
#include <string_view>

namespace kube::detail {

// The decompressed bytes. Throws KubeError::decode for anything that is not
// one whole gzip stream (garbage, a truncated body) and for output beyond
// `limit` bytes, so a small body cannot expand without bound.
std::string gunzip(std::string_view compressed, std::size_t limit);

}  // namespace kube::detail
