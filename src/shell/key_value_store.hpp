#pragma once
// One key-value store file: a JSON object read whole and written back with
// an atomic replace, so a write cut short leaves the previous file.
#include "util/json.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

using util::Json;

// The log target of the stores: the files and the page's store facility.
inline constexpr std::string_view kStoreLog = "tarnowick_lib::shell::store";

class KeyValueStore {
 public:
  // Reads the file. A missing or empty file gives an empty store. A file that
  // is not a JSON object also gives an empty store, is copied to
  // "<name>.unreadable", and is not saved over until clear() (the page's
  // reset) is asked for: save() fails until then.
  explicit KeyValueStore(std::filesystem::path file);

  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool remove(const std::string& key);
  bool has(const std::string& key) const;
  std::vector<std::string> keys() const;
  void clear();
  Json entries() const;  // the whole object
  // Drops unsaved changes and reads the file again.
  void reload();
  // Writes the file now when something changed since the last save.
  void save();

  const std::filesystem::path& file() const { return file_; }

 private:
  void read();
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  Json data_ = Json::object();
  std::uint64_t version_ = 0, saved_version_ = 0;
  bool unreadable_ = false;
};

}  // namespace shell
