// "persist.json" as anything may have left it: the store opened on those
// bytes never changes the file by reading it; an object is kept as it was
// read and comes back the same after a change, a save and a new start;
// anything else is kept aside and not saved over until a reset. The palette
// shortcut read at start is the stored text or the default.
#include "app/persisted_shortcut.hpp"
#include "shell/key_value_store.hpp"
#include "util/json.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("tarnowick-fuzz-store-" + std::to_string(getpid()));
    fs::create_directories(d);
    std::atexit([] { fs::remove_all(folder()); });
    return d;
  }();
  return dir;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path());
  const auto file = folder() / "persist.json";
  std::ofstream(file, std::ios::binary) << bytes;

  std::optional<util::Json> parsed;
  try {
    parsed = util::parse_json(bytes);
  } catch (const std::exception&) {
  }
  const bool blank = bytes.find_first_not_of(" \t\r\n") == std::string::npos;
  const bool object = parsed && parsed->is_object();

  // The shortcut: a text stored under persist.spotlightShortcut, else the default.
  std::string want_shortcut = app::default_spotlight_shortcut;
  if (object) {
    auto p = parsed->find("persist");
    if (p != parsed->end() && p->is_object()) {
      auto s = p->find("spotlightShortcut");
      if (s != p->end() && s->is_string()) want_shortcut = s->get<std::string>();
    }
  }
  if (app::stored_spotlight_shortcut(folder()) != want_shortcut) std::abort();

  shell::KeyValueStore store(file);
  if (read(file) != bytes) std::abort();  // reading never writes the file
  if (object) {
    if (store.entries() != *parsed) std::abort();
  } else if (!store.keys().empty()) {
    std::abort();
  }
  const bool kept_aside = fs::exists(folder() / "persist.json.unreadable");
  if (kept_aside != (!blank && !object)) std::abort();
  if (kept_aside && read(folder() / "persist.json.unreadable") != bytes) std::abort();

  store.set("fuzz", util::Json::array({1, "two"}));
  bool saved = true;
  try {
    store.save();
  } catch (const std::runtime_error&) {
    saved = false;
  }
  if (saved != (blank || object)) std::abort();
  if (!saved) {
    if (read(file) != bytes) std::abort();  // not saved over before a reset
    store.clear();
    store.set("fuzz", util::Json::array({1, "two"}));
    store.save();
  }
  shell::KeyValueStore again(file);
  util::Json want = object ? *parsed : util::Json::object();
  want["fuzz"] = util::Json::array({1, "two"});
  if (again.entries() != want) std::abort();
  if (fs::exists(folder() / "persist.json.unreadable") != kept_aside) std::abort();
  return 0;
}
