/*
 * Keeps a JSON object in memory under one mutex and writes it whole to its file. Changes raise
 * version_, and a save or reload brings saved_version_ level with it, so the two differ while
 * something is unsaved. Content that is not a JSON object sets unreadable_, which blocks writing
 * until clear.
 */
#include "shell/key_value_store.hpp"

#include "util/atomic_file.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace shell {
namespace {

std::optional<std::string> read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

KeyValueStore::KeyValueStore(std::filesystem::path file) : file_(std::move(file)) { read(); }

// Takes no lock: reload already holds the mutex, which is not recursive, and the constructor runs
// before the object is shared.
void KeyValueStore::read() {
  data_ = Json::object();
  unreadable_ = false;
  auto text = read_all(file_);
  if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) return;
  try {
    Json parsed = util::parse_json(*text);
    if (parsed.is_object()) {
      data_ = std::move(parsed);
      return;
    }
  } catch (const std::exception&) {
  }
  // Whatever the file holds stays until a reset is asked for: it may be
  // another program's file, or settings a later version can read.
  unreadable_ = true;
  auto kept = file_;
  // += appends to the name itself, so "persist.json" becomes "persist.json.unreadable" in the same
  // folder.
  kept += ".unreadable";
  try {
    util::write_file_atomically(kept, *text);
    logging::warn(kStoreLog, "{} is not a JSON object; it starts empty and the old content is kept in {}",
                  file_.string(), kept.string());
  } catch (const std::exception& e) {
    logging::warn(kStoreLog, "{} is not a JSON object and cannot be kept aside: {}", file_.string(), e.what());
  }
}

std::optional<Json> KeyValueStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void KeyValueStore::set(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  // Counts as a change even when the value is the same as before.
  data_[key] = std::move(value);
  ++version_;
}

bool KeyValueStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  bool removed = data_.erase(key) > 0;
  if (removed) ++version_;
  return removed;
}

bool KeyValueStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return data_.contains(key);
}

std::vector<std::string> KeyValueStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [k, v] : data_.items()) out.push_back(k);
  return out;
}

void KeyValueStore::clear() {
  std::lock_guard lock(mutex_);
  // An unreadable store is empty in memory too, but its reset must still count as a change, or
  // save would skip replacing the file.
  if (data_.empty() && !unreadable_) return;
  data_ = Json::object();
  unreadable_ = false;
  ++version_;
}

Json KeyValueStore::entries() const {
  std::lock_guard lock(mutex_);
  return data_;
}

void KeyValueStore::reload() {
  std::lock_guard lock(mutex_);
  read();
  saved_version_ = version_;
}

void KeyValueStore::save() {
  std::lock_guard lock(mutex_);
  // An unchanged store is still written if its file has gone missing. This test comes before the
  // unreadable one, so an untouched unreadable store returns quietly.
  if (version_ == saved_version_ && std::filesystem::exists(file_)) return;
  if (unreadable_)
    throw std::runtime_error(fmt::format("{} could not be read and is left as it is until the store is reset",
                                         file_.string()));
  std::error_code ec;
  // The error code is ignored here; if the folder is missing, the write below is what fails.
  std::filesystem::create_directories(file_.parent_path(), ec);
  util::write_file_atomically(file_, util::dump_json(data_, util::JsonLayout::pretty));
  // Reached once the write has succeeded; a throw leaves the versions apart, so the next save
  // tries again.
  saved_version_ = version_;
}

}  // namespace shell
