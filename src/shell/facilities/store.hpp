#pragma once
// The key-value store facility: JSON object files in the application data
// folder ("persist.json"), one shared instance per file for every window,
// saved shortly after each change with an atomic replace.
#include "shell/key_value_store.hpp"
#include "shell/shell.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shell {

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
