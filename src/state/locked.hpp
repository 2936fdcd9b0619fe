#pragma once
// The shapes of the shared state: a value behind its own coroutine lock, held
// by a shared handle so that every copy of AppState sees the same value.
#include "util/async_lock.hpp"

#include <memory>
#include <string>
#include <unordered_map>

namespace state {

template <class T>
using Locked = std::shared_ptr<util::Mutex<T>>;
template <class T>
using RwLocked = std::shared_ptr<util::RwLock<T>>;
template <class V>
using TextMap = std::unordered_map<std::string, V>;

}  // namespace state
