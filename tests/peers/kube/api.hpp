#pragma once
// The REST surface of the stand-in server over its kinds and store: routing,
// authorisation, discovery, CRUD, patches, subresources and deletion. The
// network side (server.cpp) hands it parsed requests and streams what it
// cannot answer in one reply (watches, logs, exec, port-forward).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kinds.hpp"
#include "selectors.hpp"
#include "status.hpp"
#include "store.hpp"
#include "users.hpp"

namespace kube {

struct Request {
  std::string method;
  std::string path;  // decoded segments joined by "/"
  std::vector<std::string> segments;
  std::map<std::string, std::string> query;  // the last value of each key
  std::vector<std::pair<std::string, std::string>> query_list;  // every value (exec's command, ports)
  std::string content_type, accept, user_agent;
  std::string body;
  const User* user = nullptr;

  std::string q(const std::string& k) const {
    auto it = query.find(k);
    return it == query.end() ? "" : it->second;
  }
  bool has(const std::string& k) const { return query.count(k) > 0; }
  // A boolean parameter as the server parses one: 1, t, T, true, TRUE, True.
  bool flag(const std::string& k) const {
    auto v = q(k);
    return v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True";
  }
};

// A resource path taken apart.
struct Route {
  const Kind* kind = nullptr;
  std::string ns;  // "" for cluster scope or every namespace
  std::string name;
  std::string sub;
};

struct WatchPlan {
  const Kind* kind = nullptr;
  std::string ns, name;
  Selector labels, fields;
  std::uint64_t from = 0;
  bool bookmarks = false;
  bool initial = false;           // send the current objects as ADDED first
  bool initial_end_mark = false;  // then a bookmark marking their end
  int timeout_seconds = 0;
  bool too_old = false;           // answer with an ERROR event of 410
};

struct Options {
  std::string server_address;  // "127.0.0.1:PORT"
  std::string git_version = "v1.32.4";
  std::size_t history = 20000;
};

class Api {
 public:
  explicit Api(Options o);

  Reply handle(Request& r);
  // For GET with watch=true: a plan, or the reply that refuses it.
  std::optional<WatchPlan> watch_plan(const Request& r, Reply& refusal);
  // Routes a resource request; fills `error` on failure.
  std::optional<Route> route(const Request& r, Reply& error) const;
  bool authorize(const Request& r, const Route& rt, const std::string& verb, Reply& error) const;
  std::string watch_event(const char* type, const Kind& k, const Stored& s) const;
  std::string bookmark(const Kind& k) const;
  bool matches(const WatchPlan& p, const Stored& s) const;

  // Objects put in place without requests (the bulk loader, the controllers).
  StoredPtr create_object(const Kind& k, json object, std::string& error);
  StoredPtr update_object(const Kind& k, json object);
  void delete_object(const Kind& k, const std::string& ns, const std::string& name);
  // The end of a graceful deletion: the object goes now, its dependents after it.
  void delete_object_now(const Kind& k, const std::string& ns, const std::string& name);

  // Set by the kubelet: whether it runs this pod's containers, so a deletion waits for it to stop them.
  std::function<bool(const json& pod)> runs_pod;

  // A write other code wants to hear of (controllers wake on it).
  std::function<void(const Kind&, const Stored&)> on_change;

  KindTable kinds;
  Store store;
  Users users;
  Options options;

  json save_state() const;
  void load_state(const json& state);

 private:
  Reply dispatch(Request& r);
  Reply discovery(const Request& r);
  Reply resource_list(const std::string& group, const std::string& version) const;
  Reply openapi(const Request& r) const;
  Reply list(const Request& r, const Route& rt);
  Reply get(const Request& r, const Route& rt);
  Reply create(const Request& r, const Route& rt);
  Reply update(const Request& r, const Route& rt);
  Reply patch(const Request& r, const Route& rt);
  Reply remove(const Request& r, const Route& rt);
  Reply remove_collection(const Request& r, const Route& rt);
  Reply scale(const Request& r, const Route& rt, const json& object);

  // Writes `after` over `before` (both whole objects), the rules of an update applied.
  Reply commit_update(const Request& r, const Route& rt, json before, json after, bool apply_done);
  Reply finish_delete(const Kind& k, json object, const std::string& propagation, int grace = -1);
  void collect_garbage(const std::string& owner_uid, const std::string& propagation);
  bool namespace_exists(const std::string& ns) const;
  std::string manager_of(const Request& r) const;
  void prepare_new(const Kind& k, json& object);
  void seed();
};

std::string now_rfc3339();
std::string new_uid();
std::string percent_decode(const std::string& s);

}  // namespace kube
