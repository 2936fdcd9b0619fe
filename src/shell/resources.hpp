#pragma once
// Objects a facility keeps for the pages under a number (`rid`): an open
// key-value store, an available update, downloaded bytes. A page releases one
// with "plugin:resources|close". Safe from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace shell {

class ResourceTable {
 public:
  template <class T>
  std::uint32_t add(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    std::uint32_t rid = next_++;
    entries_[rid] = Entry{std::move(object), typeid(T)};
    return rid;
  }
  // Empty when there is no such resource, or it holds another type.
  template <class T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    if (it == entries_.end() || it->second.type != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(it->second.object);
  }
  // Removes the resource; false when there was none.
  bool close(std::uint32_t rid) {
    std::lock_guard lock(mutex_);
    return entries_.erase(rid) > 0;
  }

 private:
  struct Entry {
    std::shared_ptr<void> object;
    std::type_index type = typeid(void);
  };
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> entries_;
  std::uint32_t next_ = 1;
};

}  // namespace shell
