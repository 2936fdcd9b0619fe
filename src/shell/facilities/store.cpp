#include "shell/facilities/store.hpp"

#include "shell/facilities/args.hpp"
#include "shell/facilities/blocking.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>


namespace shell {
namespace {

// What a store's `rid` stands for. The name is kept beside the store because change events report
// it as `path`.
struct StoreHandle {
  std::string name;
  std::shared_ptr<KeyValueStore> store;
};

}  // namespace

std::shared_ptr<KeyValueStore> StoreRegistry::open(const std::string& name) {
  // Only JSON files: a store opened on another file of the folder (the
  // database) would replace it with JSON at its first save.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
      !name.ends_with(".json") || name == ".json")
    throw std::invalid_argument(
        fmt::format("invalid store path {}: a file name ending in .json in the application data folder is expected", name));
  std::lock_guard lock(mutex_);
  // Looking up and creating happen under one lock, so two simultaneous calls for a name get the
  // same store. If the constructor throws, the slot stays null and the next call tries again.
  auto& slot = stores_[name];
  if (!slot) slot = std::make_shared<KeyValueStore>(folder_ / name);
  return slot;
}

std::shared_ptr<KeyValueStore> StoreRegistry::find(const std::string& name) {
  // Unlike open(), this does not create a store: a name not opened before gives null.
  std::lock_guard lock(mutex_);
  auto it = stores_.find(name);
  return it == stores_.end() ? nullptr : it->second;
}

// Gathers a burst of changes into one save. The first change sets the flag and starts a 100 ms
// timer; changes 20 and 80 ms later find the flag set and return, and the save after the timer
// writes all three.
void StoreRegistry::schedule_save(std::shared_ptr<KeyValueStore> store) {
  {
    std::lock_guard lock(mutex_);
    if (pending_[store.get()]) return;
    pending_[store.get()] = true;
  }
  auto timer = std::make_shared<boost::asio::steady_timer>(runtime::io(), std::chrono::milliseconds(100));
  // The handler holds `timer` because destroying it on return would cancel the wait, and `store`
  // so that it is still alive for the save. The file is written on the blocking pool, which keeps
  // the io threads free.
  timer->async_wait([this, timer, store](const boost::system::error_code&) {
    boost::asio::post(runtime::blocking_pool(), [this, store] {
      {
        std::lock_guard lock(mutex_);
        // Cleared before saving, not after: a change made while the file is being written must be
        // able to schedule another save, or it might stay in memory only.
        pending_[store.get()] = false;
      }
      try {
        store->save();
      } catch (const std::exception& e) {
        // The page's call was answered long before, so a failure can only be logged.
        logging::error(kStoreLog, "cannot save {}: {}", store->file().string(), e.what());
      }
    });
  });
}

void StoreRegistry::flush_all() {
  std::lock_guard lock(mutex_);
  // Saves every store opened so far, whether or not a save is pending, without waiting for timers.
  // A failure is logged and the remaining stores are still saved.
  for (auto& [name, store] : stores_) {
    try {
      store->save();
    } catch (const std::exception& e) {
      logging::error(kStoreLog, "cannot save {}: {}", store->file().string(), e.what());
    }
  }
}

void register_store_facility(Shell& shell, std::shared_ptr<StoreRegistry> stores) {
  // Commands call this before touching a store, so an unknown `rid` throws with nothing changed.
  auto handle_of = [&shell](const FacilityCall& call) {
    auto rid = arg<std::uint32_t>(call, "rid");
    auto handle = shell.resources().get<StoreHandle>(rid);
    if (!handle) throw std::runtime_error(fmt::format("store resource {} not found", rid));
    return handle;
  };
  // An empty `value` means the key was removed: the event carries null with `exists` false,
  // whereas a stored null has `exists` true.
  auto announce = [&shell](const StoreHandle& h, const std::string& key, std::optional<Json> value) {
    shell.emit("store://change", {{"path", h.name}, {"key", key}, {"value", value.value_or(nullptr)},
                                  {"exists", value.has_value()}});
  };
  auto on = [&shell](const char* command, Facility f) {
    shell.register_facility(std::string("plugin:store|") + command, std::move(f));
  };

  on("load", [&shell, stores](const FacilityCall& call, dispatch::CallReply reply) {
    auto name = arg<std::string>(call, "path");
    answer_off_main(reply, [&shell, stores, name]() -> Json {
      auto store = stores->open(name);
      // Each load adds a handle of its own: loading one name twice gives two numbers for the same
      // store.
      return shell.resources().add(std::make_shared<StoreHandle>(StoreHandle{name, store}));
    });
  });
  on("get_store", [&shell, stores](const FacilityCall& call, dispatch::CallReply reply) {
    auto name = arg<std::string>(call, "path");
    auto store = stores->find(name);
    // A name that was not opened yet is answered with null, not an error.
    if (!store) return reply.resolve(nullptr);
    reply.resolve(shell.resources().add(std::make_shared<StoreHandle>(StoreHandle{name, store})));
  });
  on("get", [handle_of](const FacilityCall& call, dispatch::CallReply reply) {
    auto value = handle_of(call)->store->get(arg<std::string>(call, "key"));
    // `exists` tells a stored null from a missing key, as both have the value null.
    reply.resolve({{"value", value.value_or(nullptr)}, {"exists", value.has_value()}});
  });
  on("has", [handle_of](const FacilityCall& call, dispatch::CallReply reply) {
    reply.resolve(handle_of(call)->store->has(arg<std::string>(call, "key")));
  });
  on("set", [handle_of, stores, announce](const FacilityCall& call, dispatch::CallReply reply) {
    auto h = handle_of(call);
    auto key = arg<std::string>(call, "key");
    auto value = arg<std::optional<Json>>(call, "value").value_or(nullptr);
    // The store changes before the event goes out, so a listener that reads the key back finds the
    // new value. A call without `value` stores null.
    h->store->set(key, value);
    stores->schedule_save(h->store);
    announce(*h, key, value);
    reply.resolve(nullptr);
  });
  on("delete", [handle_of, stores, announce](const FacilityCall& call, dispatch::CallReply reply) {
    auto h = handle_of(call);
    auto key = arg<std::string>(call, "key");
    bool removed = h->store->remove(key);
    // Removing a missing key changes nothing, so it causes neither a save nor an event.
    if (removed) {
      stores->schedule_save(h->store);
      announce(*h, key, std::nullopt);
    }
    reply.resolve(removed);
  });
  auto clear = [handle_of, stores, announce](const FacilityCall& call, dispatch::CallReply reply) {
    auto h = handle_of(call);
    // Taken before clearing, since afterwards no keys are left to announce one by one.
    auto keys = h->store->keys();
    h->store->clear();
    stores->schedule_save(h->store);
    for (const auto& key : keys) announce(*h, key, std::nullopt);
    reply.resolve(nullptr);
  };
  on("clear", clear);
  on("reset", clear);  // a store here has no defaults to go back to
  on("keys", [handle_of](const FacilityCall& call, dispatch::CallReply reply) {
    reply.resolve(handle_of(call)->store->keys());
  });
  // The copy of the entries is named: a loop over items() of the temporary
  // itself would read it after it is gone.
  on("values", [handle_of](const FacilityCall& call, dispatch::CallReply reply) {
    Json values = Json::array();
    const Json all = handle_of(call)->store->entries();
    for (const auto& [k, v] : all.items()) values.push_back(v);
    reply.resolve(values);
  });
  on("entries", [handle_of](const FacilityCall& call, dispatch::CallReply reply) {
    Json pairs = Json::array();
    const Json all = handle_of(call)->store->entries();
    for (const auto& [k, v] : all.items()) pairs.push_back(Json::array({k, v}));
    reply.resolve(pairs);
  });
  on("length", [handle_of](const FacilityCall& call, dispatch::CallReply reply) {
    reply.resolve(handle_of(call)->store->keys().size());
  });
  // Makes a command from a member function of the store. The handle is looked up before the job
  // starts, and the job holds it, so the store stays alive even if the page closes the resource
  // meanwhile.
  auto blocking = [handle_of](void (KeyValueStore::*op)()) {
    return [handle_of, op](const FacilityCall& call, dispatch::CallReply reply) {
      auto h = handle_of(call);
      answer_off_main(reply, [h, op]() -> Json {
        ((*h->store).*op)();
        return nullptr;
      });
    };
  };
  on("reload", blocking(&KeyValueStore::reload));
  on("save", blocking(&KeyValueStore::save));
}

}  // namespace shell
