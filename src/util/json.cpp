/*
 * Turns JSON text into ordered Json trees and trees back into text. Parsing drives a StrictBuilder
 * through nlohmann's SAX events: each start pushes a frame, each key prepares the slot for the
 * value that follows, and each end pops the frame. A callback that returns false stops the parse,
 * and the text it left in error_ becomes the JsonError. Writing goes through dump_json, and the
 * sorted form first makes a reordered copy of the whole tree.
 */
#include "util/json.hpp"

#include "util/json_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace util {
namespace {

// Builds the value while it is read, refusing a key that its object already
// has (searched directly, or through a set from kIndexedKeysFrom keys on).

class StrictBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  StrictBuilder(Json& root, bool strict_keys) : root_(root), strict_keys_(strict_keys) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(number_integer_t v) { return put(v); }
  bool number_unsigned(number_unsigned_t v) { return put(v); }
  bool number_float(number_float_t v, const string_t&) { return put(v); }
  bool string(string_t& v) { return put(std::move(v)); }
  // Part of the SAX interface; JSON text has no binary values, so parsing text does not reach it.
  bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) {
    if (!deeper()) return false;
    Json* slot = place(Json::object());
    frames_.push_back(Frame{slot, {}});
    return true;
  }
  bool key(string_t& k) {
    Frame& frame = frames_.back();
    auto& members = *frame.container->get_ptr<Json::object_t*>();
    // The member keeps the place of its first appearance: {"a":1,"b":2,"a":3} ends as a=3, b=2.
    // Setting it to null drops the earlier value before the new one arrives.
    if (!strict_keys_) {
      // The last of a key given twice wins, as the engine's own reader has it.
      pending_ = &(*frame.container)[k];
      *pending_ = nullptr;
      return true;
    }
    bool taken = false;
    if (members.size() < kIndexedKeysFrom) {
      for (const auto& m : members)
        if (m.first == k) {
          taken = true;
          break;
        }
    } else {
      // The first key past the threshold copies all existing names into the set; from then on each
      // accepted key adds itself, so the set and the members stay in step.
      if (frame.keys.empty())
        for (const auto& m : members) frame.keys.insert(m.first);
      taken = !frame.keys.insert(k).second;
    }
    if (taken) {
      // The text must be built here, while k still holds the name; the append below moves it away.
      error_ = fmt::format("duplicate field `{}`", k);
      return false;
    }
    // The key is new, so it is appended without the map's own search.
    members.emplace_back(std::move(k), nullptr);
    // Appending may move the members, so this pointer holds only until the next key of this
    // object. That is enough, because the value comes before that key.
    pending_ = &members.back().second;
    return true;
  }
  bool end_object() {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (!deeper()) return false;
    Json* slot = place(Json::array());
    frames_.push_back(Frame{slot, {}});
    return true;
  }
  bool end_array() {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    std::string_view what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (what.starts_with('[')) {
      auto end = what.find("] ");
      if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    error_ = std::string(what);
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Json* container;
    std::unordered_set<std::string> keys;  // filled once the object is large
  };

  // Copying, writing and freeing a value recurse into it, so the reader
  // refuses what would nest without bound.
  bool deeper() {
    // Checked before the push, so at most kMaxJsonDepth containers are open at once.
    if (frames_.size() < kMaxJsonDepth) return true;
    error_ = fmt::format("JSON nested deeper than {} levels", kMaxJsonDepth);
    return false;
  }

  template <class V>
  bool put(V&& v) {
    place(Json(std::forward<V>(v)));
    return true;
  }
  // Stores a finished scalar or an empty container and returns its address. A container gains no
  // new element while a child of it is open, so the addresses kept in frames_ stay valid until
  // their frames are popped.
  Json* place(Json v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json* top = frames_.back().container;
    if (top->is_array()) {
      auto& items = *top->get_ptr<Json::array_t*>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *pending_ = std::move(v);
    return pending_;
  }

  Json& root_;
  bool strict_keys_;
  std::vector<Frame> frames_;
  Json* pending_ = nullptr;
  std::string error_;
};

Json sorted_copy(const Json& value) {
  if (value.is_object()) {
    // Pointers are sorted because the members themselves have const keys and cannot be swapped.
    // "B" (0x42) comes before "a" (0x61).
    std::vector<const Json::object_t::value_type*> members;
    members.reserve(value.size());
    for (const auto& m : *value.get_ptr<const Json::object_t*>()) members.push_back(&m);
    // std::string compares as unsigned bytes, which for UTF-8 is code-point order.
    std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
    Json out = Json::object();
    auto& target = *out.get_ptr<Json::object_t*>();
    target.reserve(members.size());
    for (auto* m : members) target.emplace_back(m->first, sorted_copy(m->second));
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(sorted_copy(item));
    return out;
  }
  return value;
}

}  // namespace

Json parse_json(std::string_view text) {
  Json root;
  StrictBuilder builder(root, true);
  // A half-built root is dropped with the throw, so callers never see a partial value.
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) throw JsonError(builder.error());
  return root;
}

Json parse_json_keeping_last(std::string_view text) {
  Json root;
  StrictBuilder builder(root, false);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) throw JsonError(builder.error());
  return root;
}

std::string dump_json(const Json& value, JsonLayout layout) {
  return value.dump(layout == JsonLayout::pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

std::string string_member(const Json& value, const char* key) {
  if (!value.is_object()) return {};
  auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string dump_json_sorted(const Json& value, JsonLayout layout) { return dump_json(sorted_copy(value), layout); }

}  // namespace util
