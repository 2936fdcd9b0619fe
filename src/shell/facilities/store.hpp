#pragma once
// The key-value store facility: JSON object files in the application data
// folder ("persist.json"), one shared instance per file for every window,
// saved shortly after each change with an atomic replace.
#include "shell/shell.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shell {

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

class StoreRegistry {
 public:
  explicit StoreRegistry(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // The store of a file name in the folder; only a plain file name ending in
  // ".json" is accepted ("persist.json"), so a page cannot write elsewhere
  // nor over the folder's other files.
  std::shared_ptr<KeyValueStore> open(const std::string& name);
  std::shared_ptr<KeyValueStore> find(const std::string& name);
  // Saves a changed store about 100 ms later, off the main thread.
  void schedule_save(std::shared_ptr<KeyValueStore> store);
  // Saves every store with unsaved changes now (at exit).
  void flush_all();

 private:
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<KeyValueStore>> stores_;
  std::map<KeyValueStore*, bool> pending_;
};

// load {path} -> rid; get_store {path} -> rid or null; get {rid, key} ->
// {value, exists}; set {rid, key, value}; has {rid, key}; delete {rid, key};
// clear, reset, keys, values, entries ([[key, value], ...]), length, reload,
// save {rid}. Every change is announced to all windows as the event
// "store://change" {path, key, value, exists}.
void register_store_facility(Shell& shell, std::shared_ptr<StoreRegistry> stores);

}  // namespace shell
