#include "store.hpp"

namespace kube {

std::string object_key(const std::string& ns, const std::string& name) { return ns + "/" + name; }

namespace {

std::string field_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) return v.dump();
  return "";
}

const json* at_path(const json& o, const std::string& path) {
  const json* cur = &o;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    auto dot = path.find('.', pos);
    auto part = path.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    if (!cur->is_object()) return nullptr;
    auto it = cur->find(part);
    if (it == cur->end()) return nullptr;
    cur = &*it;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return cur;
}

}  // namespace

StoredPtr Store::index(const Kind& kind, const json& object, std::string text) {
  auto s = std::make_shared<Stored>();
  s->text = std::move(text);
  const auto& md = object.value("metadata", json::object());
  s->ns = md.value("namespace", "");
  s->name = md.value("name", "");
  s->uid = md.value("uid", "");
  if (auto rv = md.find("resourceVersion"); rv != md.end() && rv->is_string())
    s->rv = std::strtoull(rv->get<std::string>().c_str(), nullptr, 10);
  if (auto o = md.find("ownerReferences"); o != md.end() && o->is_array())
    for (const auto& ref : *o)
      if (ref.is_object() && ref.contains("uid") && ref["uid"].is_string()) s->owners.push_back(ref["uid"].get<std::string>());
  if (auto l = md.find("labels"); l != md.end() && l->is_object())
    for (auto& [k, v] : l->items())
      if (v.is_string()) s->labels[k] = v.get<std::string>();
  s->fields["metadata.name"] = s->name;
  if (kind.namespaced) s->fields["metadata.namespace"] = s->ns;
  for (const auto& f : kind.fields) {
    const json* v = at_path(object, f);
    if (f == "source" && v && v->is_object()) v = at_path(*v, "component");
    // Absent fields select as empty text, as the server's field sets give them.
    s->fields[f] = v ? field_text(*v) : (f == "spec.unschedulable" || f == "spec.hostNetwork" ? "false" : "");
  }
  return s;
}

void Store::set_history_limit(std::size_t n) {
  history_limit_ = n;
  while (history_.size() > history_limit_) {
    floor_ = history_.front().rv;
    history_.pop_front();
  }
}

StoredPtr Store::get(const std::string& storage, const std::string& ns, const std::string& name) const {
  auto s = objects_.find(storage);
  if (s == objects_.end()) return nullptr;
  auto o = s->second.find(object_key(ns, name));
  return o == s->second.end() ? nullptr : o->second;
}

const std::map<std::string, StoredPtr>* Store::objects(const std::string& storage) const {
  auto s = objects_.find(storage);
  return s == objects_.end() ? nullptr : &s->second;
}

StoredPtr Store::put(const Kind& kind, json object, bool added) {
  auto rv = next_rv();
  object["metadata"]["resourceVersion"] = std::to_string(rv);
  auto s = index(kind, object, object.dump());
  auto previous = get(kind.storage_key(), s->ns, s->name);
  place(kind.storage_key(), s);
  record({rv, kind.storage_key(), added ? "ADDED" : "MODIFIED", s, previous});
  return s;
}

StoredPtr Store::remove(const Kind& kind, const std::string& ns, const std::string& name, json last) {
  auto& m = objects_[kind.storage_key()];
  auto it = m.find(object_key(ns, name));
  if (it == m.end()) return nullptr;
  for (const auto& o : it->second->owners) {
    auto d = dependents_.find(o);
    if (d != dependents_.end()) {
      d->second.erase({kind.storage_key(), it->first});
      if (d->second.empty()) dependents_.erase(d);
    }
  }
  m.erase(it);
  // The DELETED event carries the last state under a version of its own.
  auto rv = next_rv();
  last["metadata"]["resourceVersion"] = std::to_string(rv);
  auto s = index(kind, last, last.dump());
  record({rv, kind.storage_key(), "DELETED", s, nullptr});
  if (on_remove) on_remove(kind, *s);
  return s;
}

void Store::load(const std::string& storage, StoredPtr s) {
  set_rv(s->rv);
  place(storage, std::move(s));
}

void Store::place(const std::string& storage, StoredPtr s) {
  auto key = object_key(s->ns, s->name);
  auto& slot = objects_[storage][key];
  if (slot)
    for (const auto& o : slot->owners) {
      auto d = dependents_.find(o);
      if (d != dependents_.end()) {
        d->second.erase({storage, key});
        if (d->second.empty()) dependents_.erase(d);
      }
    }
  for (const auto& o : s->owners) dependents_[o].insert({storage, key});
  slot = std::move(s);
}

std::vector<std::pair<std::string, std::string>> Store::dependents(const std::string& uid) const {
  auto d = dependents_.find(uid);
  if (d == dependents_.end()) return {};
  return {d->second.begin(), d->second.end()};
}

void Store::record(Change c) {
  history_.push_back(std::move(c));
  while (history_.size() > history_limit_) {
    floor_ = history_.front().rv;
    history_.pop_front();
  }
  wake_all();
}

void Store::wake_all() {
  // A waker may unsubscribe itself; walk a copy of the ids.
  std::vector<std::uint64_t> ids;
  ids.reserve(wakers_.size());
  for (auto& [id, w] : wakers_) ids.push_back(id);
  for (auto id : ids)
    if (auto it = wakers_.find(id); it != wakers_.end()) it->second();
}

std::uint64_t Store::loaded_since(const std::string& storage, const std::string& ns) const {
  std::uint64_t since = 0;
  for (auto it = loaded_.lower_bound({storage, ""}); it != loaded_.end() && it->first.first == storage; ++it)
    if (ns.empty() || it->first.second.empty() || it->first.second == ns) since = std::max(since, it->second);
  return since;
}

std::uint64_t Store::oldest_rv(const std::string& storage, const std::string& ns) const {
  return std::max(floor_, loaded_since(storage, ns));
}

std::uint64_t Store::compacted_rv(const std::string& storage, const std::string& ns) const {
  return std::max(compacted_, loaded_since(storage, ns));
}

void Store::mark_loaded(const std::string& storage, const std::string& ns) {
  loaded_[{storage, ns}] = rv_;
  wake_all();
}

void Store::compact() {
  history_.clear();
  floor_ = rv_;
  compacted_ = rv_;
}

std::uint64_t Store::subscribe(Waker w) {
  auto id = next_waker_++;
  wakers_[id] = std::move(w);
  return id;
}

void Store::unsubscribe(std::uint64_t id) { wakers_.erase(id); }

}  // namespace kube
