#pragma once
// The front end compiled into the executable: each file brotli-compressed,
// looked up by its absolute path ("/index.html", "/assets/...").
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

struct AssetRecord {
  const char* path;
  std::size_t offset;       // into the compressed blob
  std::size_t size;         // compressed bytes
  std::size_t raw_size;     // bytes once decompressed
  const char* script_hash;  // "'sha256-...'" for scripts, nullptr otherwise
};

// Generated at build time from the built front end.
std::span<const AssetRecord> embedded_asset_records();
const unsigned char* embedded_asset_blob();

struct Asset {
  std::string path;  // the key that was served
  std::string mime_type;
  std::string bytes;
};

class AssetProvider {
 public:
  AssetProvider(std::span<const AssetRecord> records, const unsigned char* blob);
  static AssetProvider embedded();

  // Exact key lookup; decompresses into a fresh buffer on every call.
  std::optional<std::string> get(std::string_view key) const;
  std::vector<std::pair<std::string, std::string>> list() const;
  // Script hashes of the table, the same list for any document.
  std::vector<std::string> script_hashes() const;

  // Answers a page request path: exact file, then ".html", "/index.html", and
  // finally the entry document, so every route of the page router loads.
  Asset serve(std::string_view request_path) const;

 private:
  const AssetRecord* find(std::string_view key) const;
  std::span<const AssetRecord> records_;
  const unsigned char* blob_;
};

std::string mime_type_for(std::string_view name);

}  // namespace shell
