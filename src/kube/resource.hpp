#pragma once
// REST on one kind of object: its paths, list options, and the calls (get,
// list, create, replace, patch, delete, status, scale). Names and namespaces
// go as one encoded path segment each; "", "." and ".." are refused before
// anything is sent.
#include "kube/client.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kube {

struct Kind {
  std::string group;  // "" for the core group
  std::string version;
  std::string plural;
  bool namespaced = true;
};

// Which objects of a kind: the cluster's (cluster-wide kinds), one namespace's, or every namespace's.
struct Scope {
  static Scope cluster() { return {}; }
  static Scope in(std::string ns) { return {std::move(ns), false}; }
  static Scope all() { return {{}, true}; }
  std::string ns;
  bool all_namespaces = false;
};

// Throws KubeError::request: "A non-empty name is required" for "", and a
// refusal for "." and "..", which a server would read as another path.
void check_segment(std::string_view what, std::string_view value);

// "/api/v1/namespaces/{ns}/pods", "/apis/apps/v1/deployments", …
std::string collection_path(const Kind& kind, const Scope& scope);
std::string object_path(const Kind& kind, const Scope& scope, std::string_view name);

// A selector value with "\\", "," and "=" escaped by a backslash, so a
// value cannot add terms to the selector (label and field selectors alike).
std::string escape_selector_value(std::string_view value);
// "key=value" with the value escaped.
std::string selector_term(std::string_view key, std::string_view value);

struct ListOptions {
  std::string label_selector;
  std::string field_selector;
  std::optional<std::uint32_t> limit;
  std::string continue_token;
  std::string resource_version;
  util::Query query() const;
};

enum class PatchType { merge, strategic, json, apply };

struct PatchOptions {
  PatchType type = PatchType::merge;
  bool force = false;  // apply only: take fields other managers own
  std::string field_manager = "tarnowick";
};

enum class Propagation { none, orphan, background, foreground };

struct DeleteOptions {
  Propagation propagation = Propagation::none;
  std::optional<std::int64_t> grace_period_seconds;
  std::string precondition_resource_version;
};

// One page of a list as the server sent it (an object with kind, metadata and items).
boost::asio::awaitable<util::Json> list_page(Client& client, const Kind& kind, const Scope& scope, const ListOptions& options = {});
// One page read item by item: each object goes to `on_item` as soon as it is
// read, so the page's objects never sit in memory as one tree. Returns the
// page without its items (kind, metadata with continue and resourceVersion).
// Throws KubeError::decode for a body that is no list (an exception of
// `on_item` reaches the caller as it is).
boost::asio::awaitable<util::Json> list_page_items(Client& client, const Kind& kind, const Scope& scope,
                                                   const ListOptions& options,
                                                   std::function<void(util::Json&&)> on_item);
// Every page, following the continue token; the items of all pages and the
// resourceVersion of the last.
struct Listed {
  std::vector<util::Json> items;
  std::string resource_version;
};
boost::asio::awaitable<Listed> list_all(Client& client, const Kind& kind, const Scope& scope, ListOptions options = {});

boost::asio::awaitable<util::Json> get(Client& client, const Kind& kind, const Scope& scope, std::string name);
boost::asio::awaitable<util::Json> create(Client& client, const Kind& kind, const Scope& scope, util::Json object);
boost::asio::awaitable<util::Json> replace(Client& client, const Kind& kind, const Scope& scope, std::string name, util::Json object);
// `patch` is the body as text (JSON; for apply also YAML).
boost::asio::awaitable<util::Json> patch(Client& client, const Kind& kind, const Scope& scope, std::string name,
                                         std::string body, PatchOptions options = {});
// The deleted object or the server's Status, as it answered.
boost::asio::awaitable<util::Json> remove(Client& client, const Kind& kind, const Scope& scope, std::string name,
                                          DeleteOptions options = {});

// Subresources: "status" and "scale".
boost::asio::awaitable<util::Json> get_subresource(Client& client, const Kind& kind, const Scope& scope, std::string name,
                                                   std::string subresource);
boost::asio::awaitable<util::Json> replace_subresource(Client& client, const Kind& kind, const Scope& scope, std::string name,
                                                       std::string subresource, util::Json object);
boost::asio::awaitable<util::Json> patch_subresource(Client& client, const Kind& kind, const Scope& scope, std::string name,
                                                     std::string subresource, std::string body, PatchOptions options = {});

// GET /version, read as a version document (gitVersion is required).
boost::asio::awaitable<util::Json> server_version(Client& client);

}  // namespace kube
