#include "api.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <regex>

#include "certs.hpp"
#include "fields.hpp"
#include "patch.hpp"

namespace kube {

std::string now_rfc3339() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string new_uid() {
  unsigned char b[16];
  RAND_bytes(b, sizeof b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::string percent_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

namespace {

const char* kSubdomainHelp =
    "a lowercase RFC 1123 subdomain must consist of lower case alphanumeric characters, '-' or '.', and must start and "
    "end with an alphanumeric character (e.g. 'example.com', regex used for validation is "
    "'[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*')";
const char* kLabelHelp =
    "a lowercase RFC 1123 label must consist of lower case alphanumeric characters or '-', and must start and end with "
    "an alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is "
    "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')";

bool is_label_kind(const Kind& k) { return k.group.empty() && (k.plural == "namespaces" || k.plural == "services"); }

// The validation text for a name, or "" when it is valid.
std::string name_problem(const Kind& k, const std::string& name) {
  static const std::regex subdomain("[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*");
  static const std::regex label("[a-z0-9]([-a-z0-9]*[a-z0-9])?");
  if (is_label_kind(k)) {
    if (name.size() > 63) return "must be no more than 63 characters";
    if (!std::regex_match(name, label)) return kLabelHelp;
    return "";
  }
  if (name.size() > 253) return "must be no more than 253 characters";
  if (!std::regex_match(name, subdomain)) return kSubdomainHelp;
  return "";
}

std::string generate_suffix() {
  static const char* alphabet = "bcdfghjklmnpqrstvwxz2456789";
  unsigned char b[5];
  RAND_bytes(b, sizeof b);
  std::string out;
  for (unsigned char c : b) out += alphabet[c % 27];
  return out;
}

json parse_body(const std::string& body, std::string& error) {
  try {
    return json::parse(body);
  } catch (const std::exception& e) {
    error = std::string("couldn't get version/kind; json parse error: ") + e.what();
    return nullptr;
  }
}

const std::string kContinueVersion = "meta.k8s.io/v1";

std::string encode_continue(std::uint64_t rv, const std::string& start) {
  json t = {{"v", kContinueVersion}, {"rv", rv}, {"start", start}};
  return base64(t.dump());
}

bool decode_continue(const std::string& token, std::uint64_t& rv, std::string& start) {
  try {
    json t = json::parse(unbase64(token));
    if (t.value("v", "") != kContinueVersion) return false;
    rv = t.at("rv").get<std::uint64_t>();
    start = t.at("start").get<std::string>();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool has_status_sub(const Kind& k) { return k.has_sub("status"); }

json subresource_entry(const Kind& k, const std::string& sub) {
  json e = {{"name", k.plural + "/" + sub}, {"singularName", ""}, {"namespaced", k.namespaced}};
  std::string kind = k.kind;
  std::vector<std::string> verbs = {"get", "patch", "update"};
  if (sub == "scale") {
    e["group"] = "autoscaling";
    e["version"] = "v1";
    kind = "Scale";
  } else if (sub == "log") {
    verbs = {"get"};
  } else if (sub == "exec") {
    kind = "PodExecOptions";
    verbs = {"create", "get"};
  } else if (sub == "attach") {
    kind = "PodAttachOptions";
    verbs = {"create", "get"};
  } else if (sub == "portforward") {
    kind = "PodPortForwardOptions";
    verbs = {"create", "get"};
  } else if (sub == "proxy") {
    kind = k.kind == "Pod" ? "PodProxyOptions" : k.kind == "Node" ? "NodeProxyOptions" : "ServiceProxyOptions";
    verbs = {"create", "delete", "get", "patch", "update"};
  } else if (sub == "binding") {
    kind = "Binding";
    verbs = {"create"};
  } else if (sub == "eviction") {
    e["group"] = "policy";
    e["version"] = "v1";
    kind = "Eviction";
    verbs = {"create"};
  } else if (sub == "finalize") {
    verbs = {"update"};
  } else if (sub == "token") {
    e["group"] = "authentication.k8s.io";
    e["version"] = "v1";
    kind = "TokenRequest";
    verbs = {"create"};
  }
  e["kind"] = kind;
  e["verbs"] = verbs;
  return e;
}

}  // namespace

Api::Api(Options o) : store(o.history), options(std::move(o)) { seed(); }

void Api::seed() {
  const Kind* ns = kinds.find("", "v1", "namespaces");
  for (const char* name : {"default", "kube-system", "kube-public", "kube-node-lease"}) {
    json n = {{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", name}}}};
    std::string err;
    create_object(*ns, n, err);
  }
  // The one service every cluster has.
  const Kind* svc = kinds.find("", "v1", "services");
  json kube_svc = {{"apiVersion", "v1"},
                   {"kind", "Service"},
                   {"metadata",
                    {{"name", "kubernetes"},
                     {"namespace", "default"},
                     {"labels", {{"component", "apiserver"}, {"provider", "kubernetes"}}}}},
                   {"spec",
                    {{"clusterIP", "10.43.0.1"},
                     {"clusterIPs", {"10.43.0.1"}},
                     {"ports", {{{"name", "https"}, {"port", 443}, {"protocol", "TCP"}, {"targetPort", 6443}}}},
                     {"type", "ClusterIP"},
                     {"sessionAffinity", "None"}}}};
  std::string err;
  create_object(*svc, kube_svc, err);
}

bool Api::namespace_exists(const std::string& ns) const { return store.get("/namespaces", "", ns) != nullptr; }

std::string Api::manager_of(const Request& r) const {
  if (r.has("fieldManager")) return r.q("fieldManager");
  auto ua = r.user_agent.substr(0, r.user_agent.find('/'));
  return ua.empty() ? "unknown" : ua.substr(0, 128);
}

void Api::prepare_new(const Kind& k, json& object) {
  auto& md = object["metadata"];
  md["uid"] = new_uid();
  md["creationTimestamp"] = now_rfc3339();
  if (k.has_generation) md["generation"] = 1;
  md.erase("deletionTimestamp");
  md.erase("resourceVersion");
  if (k.group.empty() && k.plural == "namespaces") {
    if (!md.contains("labels")) md["labels"] = json::object();
    md["labels"]["kubernetes.io/metadata.name"] = md["name"];
    object["spec"] = {{"finalizers", {"kubernetes"}}};
    object["status"] = {{"phase", "Active"}};
  }
  if (k.group.empty() && k.plural == "pods") {
    if (!object.contains("status") || !object["status"].is_object() || object["status"].empty())
      object["status"] = {{"phase", "Pending"}, {"qosClass", "BestEffort"}};
  }
  if (k.group.empty() && k.plural == "services") {
    auto& spec = object["spec"];
    if (!spec.is_object()) spec = json::object();
    if (!spec.contains("type")) spec["type"] = "ClusterIP";
    if (!spec.contains("clusterIP") && spec.value("type", "") != "ExternalName") {
      auto rv = store.rv();
      std::string ip = "10.43." + std::to_string((rv / 250) % 250) + "." + std::to_string(rv % 250 + 2);
      spec["clusterIP"] = ip;
      spec["clusterIPs"] = {ip};
    }
    if (!spec.contains("sessionAffinity")) spec["sessionAffinity"] = "None";
    if (spec.contains("ports"))
      for (auto& p : spec["ports"]) {
        if (!p.contains("protocol")) p["protocol"] = "TCP";
        if (!p.contains("targetPort") && p.contains("port")) p["targetPort"] = p["port"];
      }
  }
  if (k.group.empty() && k.plural == "secrets" && !object.contains("type")) object["type"] = "Opaque";
}

StoredPtr Api::create_object(const Kind& k, json object, std::string& error) {
  object["apiVersion"] = k.api_version();
  object["kind"] = k.kind;
  prepare_new(k, object);
  auto& md = object["metadata"];
  std::string name = md.value("name", "");
  std::string ns = k.namespaced ? md.value("namespace", "default") : "";
  if (k.namespaced) md["namespace"] = ns;
  if (store.get(k.storage_key(), ns, name)) {
    error = "exists";
    return nullptr;
  }
  auto s = store.put(k, std::move(object), true);
  if (on_change) on_change(k, *s);
  return s;
}

StoredPtr Api::update_object(const Kind& k, json object) {
  auto s = store.put(k, std::move(object), false);
  if (on_change) on_change(k, *s);
  return s;
}

void Api::delete_object(const Kind& k, const std::string& ns, const std::string& name) {
  auto cur = store.get(k.storage_key(), ns, name);
  if (!cur) return;
  finish_delete(k, json::parse(cur->text), "Background");
}

// ---------------------------------------------------------------- routing

std::optional<Route> Api::route(const Request& r, Reply& error) const {
  const auto& s = r.segments;
  std::size_t i;
  std::string group, version;
  if (s.size() >= 2 && s[0] == "api") {
    version = s[1];
    i = 2;
  } else if (s.size() >= 3 && s[0] == "apis") {
    group = s[1];
    version = s[2];
    i = 3;
  } else {
    error = failure(404, "NotFound", "the server could not find the requested resource");
    return std::nullopt;
  }
  Route rt;
  if (i + 1 < s.size() + 1 && i < s.size() && s[i] == "namespaces" && i + 2 < s.size()) {
    rt.ns = s[i + 1];
    i += 2;
  }
  if (i >= s.size()) {
    error = failure(404, "NotFound", "the server could not find the requested resource");
    return std::nullopt;
  }
  rt.kind = kinds.find(group, version, s[i]);
  if (!rt.kind) {
    error = failure(404, "NotFound", "the server could not find the requested resource");
    return std::nullopt;
  }
  if (i + 1 < s.size()) rt.name = s[i + 1];
  if (i + 2 < s.size()) rt.sub = s[i + 2];
  if (i + 3 < s.size() && !(rt.sub == "proxy")) {
    error = failure(404, "NotFound", "the server could not find the requested resource");
    return std::nullopt;
  }
  // /api/v1/namespaces/{name}: the namespace object itself.
  if (!rt.ns.empty() && rt.kind->plural == "namespaces" && group.empty() && rt.name.empty()) {
    // "namespaces/x/namespaces" is not a thing.
    error = failure(404, "NotFound", "the server could not find the requested resource");
    return std::nullopt;
  }
  if (rt.kind->plural == "namespaces" && group.empty() && rt.ns.empty() && s.size() > i + 1) {
    // handled as a cluster-scoped object below
  }
  if (!rt.ns.empty() && !rt.kind->namespaced) {
    error = failure(404, "NotFound", "the server could not find the requested resource");
    return std::nullopt;
  }
  if (!rt.sub.empty() && !rt.kind->has_sub(rt.sub)) {
    error = failure(404, "NotFound", "the server could not find the requested resource");
    return std::nullopt;
  }
  return rt;
}

bool Api::authorize(const Request& r, const Route& rt, const std::string& verb, Reply& error) const {
  if (!r.user) return true;
  Access a{verb, rt.kind->group, rt.kind->plural, rt.sub, rt.ns, rt.name};
  if (users.allowed(*r.user, a)) return true;
  json d = {{"name", rt.name}};
  if (!rt.kind->group.empty()) d["group"] = rt.kind->group;
  d["kind"] = rt.kind->plural;
  if (rt.name.empty()) d.erase("name");
  error = failure(403, "Forbidden", forbidden_message(a, r.user->name, rt.kind->qualified()), d);
  return false;
}

// ---------------------------------------------------------------- dispatch

Reply Api::handle(Request& r) {
  try {
    return dispatch(r);
  } catch (const std::exception& e) {
    // A body the handlers did not expect (a number where an object goes): the server's own 500.
    return failure(500, "InternalError", std::string("Internal error occurred: ") + e.what());
  }
}

Reply Api::dispatch(Request& r) {
  const auto& s = r.segments;
  if (s.empty() || s[0] == "api" || s[0] == "apis") {
    if (s.size() <= 1 || (s[0] == "api" && s.size() == 2) || (s[0] == "apis" && s.size() <= 3))
      if (r.method == "GET") return discovery(r);
  }
  if (!s.empty() && s[0] == "version" && s.size() == 1) {
    auto minor = options.git_version.substr(3, options.git_version.find('.', 3) - 3);
    json v = {{"major", "1"},
              {"minor", minor},
              {"gitVersion", options.git_version},
              {"gitCommit", "0000000000000000000000000000000000000000"},
              {"gitTreeState", "clean"},
              {"buildDate", "2026-01-01T00:00:00Z"},
              {"goVersion", "go1.23.6"},
              {"compiler", "gc"},
              {"platform", "linux/amd64"}};
    return {200, v.dump(2)};
  }
  if (!s.empty() && (s[0] == "healthz" || s[0] == "livez" || s[0] == "readyz")) return {200, "ok", "text/plain; charset=utf-8"};
  if (!s.empty() && s[0] == "openapi") return openapi(r);

  Reply err;
  auto rt = route(r, err);
  if (!rt) return err;
  const Kind& k = *rt->kind;
  bool collection = rt->name.empty();
  std::string verb;
  if (r.method == "GET") verb = collection ? (r.flag("watch") ? "watch" : "list") : "get";
  else if (r.method == "POST") verb = "create";
  else if (r.method == "PUT") verb = "update";
  else if (r.method == "PATCH") verb = "patch";
  else if (r.method == "DELETE") verb = collection ? "deletecollection" : "delete";
  else return failure(405, "MethodNotAllowed", "the server does not allow this method on the requested resource");
  if (!rt->sub.empty() && (rt->sub == "exec" || rt->sub == "attach" || rt->sub == "portforward")) verb = "create";
  if (!authorize(r, *rt, verb, err)) return err;
  if (r.content_type.rfind("application/vnd.kubernetes.protobuf", 0) == 0 && !r.body.empty())
    return failure(415, "UnsupportedMediaType",
                   "the body of the request was in an unknown format - accepted media types include: "
                   "application/json, application/yaml");
  if (!collection && rt->sub.empty() && verb != "get" && verb != "delete" && verb != "update" && verb != "patch")
    return failure(405, "MethodNotAllowed", "the server does not allow this method on the requested resource");
  if (k.namespaced && rt->ns.empty() && !collection)
    return failure(404, "NotFound", "the server could not find the requested resource");
  if (verb != "create" && std::find(k.verbs.begin(), k.verbs.end(), verb) == k.verbs.end() && rt->sub.empty())
    return failure(405, "MethodNotAllowed", "the server does not allow this method on the requested resource");

  if (rt->sub == "scale") {
    auto cur = store.get(k.storage_key(), rt->ns, rt->name);
    if (!cur) return not_found(k, rt->name);
    return scale(r, *rt, json::parse(cur->text));
  }
  if (verb == "list") return list(r, *rt);
  if (verb == "get") return get(r, *rt);
  if (verb == "create") {
    if (!rt->sub.empty()) return failure(404, "NotFound", "the server could not find the requested resource");
    return create(r, *rt);
  }
  if (verb == "update") return update(r, *rt);
  if (verb == "patch") return patch(r, *rt);
  if (verb == "delete") return remove(r, *rt);
  if (verb == "deletecollection") return remove_collection(r, *rt);
  return failure(405, "MethodNotAllowed", "the server does not allow this method on the requested resource");
}

// ---------------------------------------------------------------- discovery

Reply Api::resource_list(const std::string& group, const std::string& version) const {
  json resources = json::array();
  bool any = false;
  for (const auto& k : kinds.all()) {
    if (k.group != group || k.version != version) continue;
    any = true;
    json e = {{"name", k.plural}, {"singularName", k.singular()}, {"namespaced", k.namespaced}, {"kind", k.kind},
              {"verbs", k.verbs}};
    if (!k.short_names.empty()) e["shortNames"] = k.short_names;
    if (!k.categories.empty()) e["categories"] = k.categories;
    resources.push_back(e);
    for (const auto& sub : k.subresources) resources.push_back(subresource_entry(k, sub));
  }
  if (!any) return failure(404, "NotFound", "the server could not find the requested resource");
  json out = {{"kind", "APIResourceList"},
              {"apiVersion", "v1"},
              {"groupVersion", group.empty() ? version : group + "/" + version},
              {"resources", resources}};
  return {200, out.dump()};
}

Reply Api::discovery(const Request& r) {
  const auto& s = r.segments;
  if (s.size() == 1 && s[0] == "api") {
    json v = {{"kind", "APIVersions"},
              {"versions", {"v1"}},
              {"serverAddressByClientCIDRs", {{{"clientCIDR", "0.0.0.0/0"}, {"serverAddress", options.server_address}}}}};
    return {200, v.dump()};
  }
  auto group_entry = [&](const std::string& g, const std::vector<std::string>& versions) {
    json vs = json::array();
    for (const auto& v : versions) vs.push_back({{"groupVersion", g + "/" + v}, {"version", v}});
    return json{{"name", g}, {"versions", vs}, {"preferredVersion", vs[0]}};
  };
  if (s.size() == 1 && s[0] == "apis") {
    json groups = json::array();
    for (const auto& [g, versions] : kinds.groups()) groups.push_back(group_entry(g, versions));
    json out = {{"kind", "APIGroupList"}, {"apiVersion", "v1"}, {"groups", groups}};
    return {200, out.dump()};
  }
  if (s.size() == 2 && s[0] == "api") return resource_list("", s[1]);
  if (s.size() == 2 && s[0] == "apis") {
    for (const auto& [g, versions] : kinds.groups())
      if (g == s[1]) {
        json out = group_entry(g, versions);
        out["kind"] = "APIGroup";
        out["apiVersion"] = "v1";
        return {200, out.dump()};
      }
    return failure(404, "NotFound", "the server could not find the requested resource");
  }
  if (s.size() == 3 && s[0] == "apis") return resource_list(s[1], s[2]);
  return failure(404, "NotFound", "the server could not find the requested resource");
}

Reply Api::openapi(const Request& r) const {
  const auto& s = r.segments;
  auto gv_path = [](const Kind& k) { return k.group.empty() ? "api/" + k.version : "apis/" + k.group + "/" + k.version; };
  if (s.size() == 2 && s[1] == "v2") {
    // kubectl asks for protobuf; the smallest valid document is `swagger: "2.0"`.
    if (r.accept.find("protobuf") != std::string::npos)
      return {200, std::string("\x0a\x03" "2.0", 5), "application/com.github.proto-openapi.spec.v2@v1.0+protobuf"};
    json doc = {{"swagger", "2.0"},
                {"info", {{"title", "Kubernetes"}, {"version", options.git_version}}},
                {"paths", json::object()},
                {"definitions", json::object()}};
    return {200, doc.dump()};
  }
  if (s.size() == 2 && s[1] == "v3") {
    json paths = json::object();
    for (const auto& k : kinds.all())
      paths[gv_path(k)] = {{"serverRelativeURL", "/openapi/v3/" + gv_path(k) + "?hash=" + options.git_version}};
    return {200, json{{"paths", paths}}.dump()};
  }
  if (s.size() >= 4 && s[1] == "v3") {
    std::string want;
    for (std::size_t i = 2; i < s.size(); ++i) want += (i > 2 ? "/" : "") + s[i];
    json paths = json::object(), schemas = json::object();
    bool any = false;
    for (const auto& k : kinds.all()) {
      if (gv_path(k) != want) continue;
      any = true;
      json gvk = {{"group", k.group}, {"version", k.version}, {"kind", k.kind}};
      json params = json::array({{{"name", "fieldValidation"}, {"in", "query"}, {"schema", {{"type", "string"}}}},
                                 {{"name", "fieldManager"}, {"in", "query"}, {"schema", {{"type", "string"}}}},
                                 {{"name", "dryRun"}, {"in", "query"}, {"schema", {{"type", "string"}}}}});
      json op = {{"x-kubernetes-group-version-kind", gvk}, {"parameters", params}, {"responses", json::object()}};
      std::string base = "/" + want + (k.namespaced ? "/namespaces/{namespace}/" : "/") + k.plural;
      paths[base] = {{"post", op}};
      paths[base + "/{name}"] = {{"put", op}, {"patch", op}};
      std::string schema_group = k.group.empty() ? "core" : k.group.substr(0, k.group.find('.'));
      schemas["io.k8s.api." + schema_group + "." + k.version + "." + k.kind] = {
          {"type", "object"},
          {"x-kubernetes-group-version-kind", json::array({gvk})},
          {"x-kubernetes-preserve-unknown-fields", true}};
    }
    if (!any) return failure(404, "NotFound", "the server could not find the requested resource");
    json doc = {{"openapi", "3.0.0"},
                {"info", {{"title", "Kubernetes"}, {"version", options.git_version}}},
                {"paths", paths},
                {"components", {{"schemas", schemas}}}};
    return {200, doc.dump()};
  }
  return failure(404, "NotFound", "the server could not find the requested resource");
}

// ---------------------------------------------------------------- reads

Reply Api::get(const Request& r, const Route& rt) {
  const Kind& k = *rt.kind;
  auto cur = store.get(k.storage_key(), rt.ns, rt.name);
  if (!cur) return not_found(k, rt.name);
  if (rt.sub == "status" || rt.sub.empty()) {
    if (k.storage.empty()) return {200, cur->text};
    json o = json::parse(cur->text);
    o["apiVersion"] = k.api_version();
    return {200, o.dump()};
  }
  return failure(404, "NotFound", "the server could not find the requested resource");
}

Reply Api::list(const Request& r, const Route& rt) {
  const Kind& k = *rt.kind;
  std::string error;
  auto labels = parse_label_selector(r.q("labelSelector"), error);
  if (!labels) return bad_request("unable to parse requirement: " + error);
  auto fields = parse_field_selector(r.q("fieldSelector"), error);
  if (!fields) return bad_request(error);
  for (const auto& req : fields->requirements)
    if (req.key != "metadata.name" && !(k.namespaced && req.key == "metadata.namespace") &&
        std::find(k.fields.begin(), k.fields.end(), req.key) == k.fields.end())
      return bad_request("field label not supported: " + req.key);
  long limit = 0;
  if (r.has("limit")) limit = std::strtol(r.q("limit").c_str(), nullptr, 10);
  std::uint64_t list_rv = store.rv();
  std::string start;
  if (r.has("continue") && !r.q("continue").empty()) {
    if (!decode_continue(r.q("continue"), list_rv, start)) return bad_request("continue key is not valid: illegal base64 data at input byte 0");
    if (list_rv < store.compacted_rv(k.storage_key(), rt.ns))
      return failure(410, "Expired",
                     "The provided continue parameter is too old to display a consistent list result. You can start a "
                     "new list without the continue parameter, or use the continue token in this response to retrieve "
                     "the remainder of the results. Continuing with the provided token results in an inconsistent list "
                     "- objects that were created, modified, or deleted between the time the first chunk was returned "
                     "and now may show up in the list.");
  } else if (r.has("resourceVersion") && !r.q("resourceVersion").empty() && r.q("resourceVersion") != "0") {
    auto want = std::strtoull(r.q("resourceVersion").c_str(), nullptr, 10);
    if (want > store.rv())
      return failure(504, "Timeout", "Too large resource version: " + r.q("resourceVersion") + ", current resource version: " + std::to_string(store.rv()),
                     json{{"causes", json::array({{{"reason", "ResourceVersionTooLarge"}, {"message", "Too large resource version"}}})}, {"retryAfterSeconds", 1}});
  }

  std::string items;
  items.reserve(1 << 16);
  long count = 0;
  long remaining = 0;
  std::string last_key;
  bool more = false;
  bool converted = !k.storage.empty();
  if (const auto* objs = store.objects(k.storage_key())) {
    auto it = start.empty() ? (rt.ns.empty() ? objs->begin() : objs->lower_bound(rt.ns + "/"))
                            : objs->lower_bound(start);
    for (; it != objs->end(); ++it) {
      const Stored& s = *it->second;
      if (!rt.ns.empty() && s.ns != rt.ns) break;
      if (!labels->matches(s.labels) || !fields->matches(s.fields)) continue;
      if (limit > 0 && count >= limit) {
        more = true;
        ++remaining;
        continue;
      }
      if (count > 0) items += ',';
      if (converted) {
        json o = json::parse(s.text);
        o["apiVersion"] = k.api_version();
        items += o.dump();
      } else {
        items += s.text;
      }
      ++count;
      last_key = it->first;
    }
  }
  std::string md = "{\"resourceVersion\":\"" + std::to_string(list_rv) + "\"";
  if (more) {
    md += ",\"continue\":\"" + encode_continue(list_rv, last_key + std::string(1, '\0')) + "\"";
    if (labels->empty() && fields->empty()) md += ",\"remainingItemCount\":" + std::to_string(remaining);
  }
  md += "}";
  std::string out = "{\"kind\":\"" + k.kind + "List\",\"apiVersion\":\"" + k.api_version() + "\",\"metadata\":" + md +
                    ",\"items\":[" + items + "]}";
  return {200, std::move(out)};
}

std::optional<WatchPlan> Api::watch_plan(const Request& r, Reply& refusal) {
  Request copy = r;
  auto rt = route(r, refusal);
  if (!rt) return std::nullopt;
  if (!authorize(r, *rt, "watch", refusal)) return std::nullopt;
  WatchPlan p;
  p.kind = rt->kind;
  p.ns = rt->ns;
  p.name = rt->name;
  std::string error;
  auto labels = parse_label_selector(r.q("labelSelector"), error);
  if (!labels) {
    refusal = bad_request("unable to parse requirement: " + error);
    return std::nullopt;
  }
  auto fields = parse_field_selector(r.q("fieldSelector"), error);
  if (!fields) {
    refusal = bad_request(error);
    return std::nullopt;
  }
  for (const auto& req : fields->requirements)
    if (req.key != "metadata.name" && !(p.kind->namespaced && req.key == "metadata.namespace") &&
        std::find(p.kind->fields.begin(), p.kind->fields.end(), req.key) == p.kind->fields.end()) {
      refusal = bad_request("field label not supported: " + req.key);
      return std::nullopt;
    }
  p.labels = *labels;
  p.fields = *fields;
  p.bookmarks = r.flag("allowWatchBookmarks");
  if (r.has("timeoutSeconds")) p.timeout_seconds = std::atoi(r.q("timeoutSeconds").c_str());
  auto rv = r.q("resourceVersion");
  bool send_initial = r.flag("sendInitialEvents");
  if (send_initial) {
    p.initial = true;
    p.initial_end_mark = true;
    p.from = store.rv();
  } else if (rv.empty() || rv == "0") {
    p.initial = true;
    p.from = store.rv();
  } else {
    p.from = std::strtoull(rv.c_str(), nullptr, 10);
    if (p.from < store.oldest_rv(p.kind->storage_key(), p.ns)) p.too_old = true;
  }
  return p;
}

bool Api::matches(const WatchPlan& p, const Stored& s) const {
  if (!p.ns.empty() && s.ns != p.ns) return false;
  if (!p.name.empty() && s.name != p.name) return false;
  return p.labels.matches(s.labels) && p.fields.matches(s.fields);
}

std::string Api::watch_event(const char* type, const Kind& k, const Stored& s) const {
  std::string out = "{\"type\":\"";
  out += type;
  out += "\",\"object\":";
  if (k.storage.empty()) {
    out += s.text;
  } else {
    json o = json::parse(s.text);
    o["apiVersion"] = k.api_version();
    out += o.dump();
  }
  out += "}\n";
  return out;
}

std::string Api::bookmark(const Kind& k) const {
  return "{\"type\":\"BOOKMARK\",\"object\":{\"kind\":\"" + k.kind + "\",\"apiVersion\":\"" + k.api_version() +
         "\",\"metadata\":{\"resourceVersion\":\"" + std::to_string(store.rv()) + "\",\"creationTimestamp\":null}}}\n";
}

// ---------------------------------------------------------------- writes

Reply Api::create(const Request& r, const Route& rt) {
  const Kind& k = *rt.kind;
  std::string error;
  json body = parse_body(r.body, error);
  if (!error.empty()) return bad_request(error);
  if (!body.is_object()) return bad_request("couldn't get version/kind; json parse error: object expected");
  if (body.contains("apiVersion") && body["apiVersion"] != k.api_version())
    return bad_request("the API version in the data (" + body["apiVersion"].get<std::string>() +
                       ") does not match the expected API version (" + k.api_version() + ")");
  if (body.contains("kind") && body["kind"] != k.kind)
    return bad_request("the kind in the data (" + body["kind"].get<std::string>() +
                       ") does not match the expected kind (" + k.kind + ")");
  if (!body.contains("metadata") || !body["metadata"].is_object()) body["metadata"] = json::object();
  auto& md = body["metadata"];
  if (k.namespaced) {
    std::string in_body = md.value("namespace", "");
    if (!in_body.empty() && in_body != rt.ns)
      return bad_request("the namespace of the provided object does not match the namespace sent on the request");
    md["namespace"] = rt.ns;
    if (!namespace_exists(rt.ns)) {
      const Kind* nsk = kinds.find("", "v1", "namespaces");
      return not_found(*nsk, rt.ns);
    }
  }
  std::string name = md.value("name", "");
  if (name.empty() && md.contains("generateName")) {
    name = md["generateName"].get<std::string>() + generate_suffix();
    md["name"] = name;
  }
  if (name.empty())
    return invalid(k, "", "metadata.name", "FieldValueRequired", "Required value: name or generateName is required");
  if (auto problem = name_problem(k, name); !problem.empty())
    return invalid(k, name, "metadata.name", "FieldValueInvalid", "Invalid value: \"" + name + "\": " + problem);
  if (store.get(k.storage_key(), rt.ns, name)) return already_exists(k, name);
  if (has_status_sub(k) && !(k.group.empty() && k.plural == "pods")) body.erase("status");
  md.erase("managedFields");
  body["apiVersion"] = k.api_version();
  body["kind"] = k.kind;
  prepare_new(k, body);
  record_update(body, json(), manager_of(r), k.api_version(), "", now_rfc3339());
  if (r.q("dryRun") == "All") return {201, body.dump()};
  auto s = store.put(k, std::move(body), true);
  if (on_change) on_change(k, *s);
  return {201, s->text};
}

Reply Api::update(const Request& r, const Route& rt) {
  const Kind& k = *rt.kind;
  std::string error;
  json body = parse_body(r.body, error);
  if (!error.empty()) return bad_request(error);
  if (!body.is_object()) return bad_request("couldn't get version/kind; json parse error: object expected");
  auto cur = store.get(k.storage_key(), rt.ns, rt.name);
  if (!cur) return not_found(k, rt.name);
  std::string body_name = body.value("metadata", json::object()).value("name", "");
  if (body_name != rt.name)
    return bad_request("the name of the object (" + body_name + ") does not match the name on the URL (" + rt.name + ")");
  json before = json::parse(cur->text);
  auto want_rv = body["metadata"].value("resourceVersion", "");
  if (!want_rv.empty() && want_rv != std::to_string(cur->rv)) return conflict(k, rt.name);
  return commit_update(r, rt, std::move(before), std::move(body), false);
}

Reply Api::commit_update(const Request& r, const Route& rt, json before, json after, bool apply_done) {
  const Kind& k = *rt.kind;
  after["apiVersion"] = k.api_version();
  after["kind"] = k.kind;
  auto& md = after["metadata"];
  const auto& old_md = before["metadata"];
  // What the server owns comes from the stored object, whatever the request said.
  for (const char* f : {"uid", "creationTimestamp", "deletionTimestamp", "deletionGracePeriodSeconds", "generation"}) {
    if (old_md.contains(f))
      md[f] = old_md[f];
    else
      md.erase(f);
  }
  if (k.namespaced) md["namespace"] = rt.ns;
  md["name"] = rt.name;
  bool status_only = rt.sub == "status";
  if (status_only) {
    // The status subresource changes status only.
    json merged = before;
    if (after.contains("status"))
      merged["status"] = after["status"];
    else
      merged.erase("status");
    if (apply_done) merged["metadata"]["managedFields"] = after["metadata"].value("managedFields", json::array());
    after = std::move(merged);
  } else if (has_status_sub(k)) {
    if (before.contains("status"))
      after["status"] = before["status"];
    else
      after.erase("status");
  }
  // Immutable fields.
  if (!status_only) {
    if (k.group.empty() && (k.plural == "configmaps" || k.plural == "secrets") && before.value("immutable", false)) {
      for (const char* f : {"data", "binaryData", "stringData"})
        if (before.value(f, json()) != after.value(f, json()))
          return invalid(k, rt.name, f, "FieldValueForbidden", "Forbidden: field is immutable when `immutable` is set");
    }
    if (k.group.empty() && k.plural == "secrets" && before.value("type", "Opaque") != after.value("type", "Opaque"))
      return invalid(k, rt.name, "type", "FieldValueInvalid",
                     "Invalid value: \"" + after.value("type", "") + "\": field is immutable");
    if (k.group == "apps" && before.contains("spec") && after.contains("spec") &&
        before["spec"].value("selector", json()) != after["spec"].value("selector", json()))
      return invalid(k, rt.name, "spec.selector", "FieldValueInvalid", "Invalid value: " + after["spec"].value("selector", json()).dump() + ": field is immutable");
    if (k.group.empty() && k.plural == "services" && before.contains("spec")) {
      auto ip = before["spec"].value("clusterIP", "");
      if (!after["spec"].contains("clusterIP") || after["spec"]["clusterIP"].is_null() ||
          after["spec"]["clusterIP"] == "") {
        after["spec"]["clusterIP"] = ip;
        if (before["spec"].contains("clusterIPs")) after["spec"]["clusterIPs"] = before["spec"]["clusterIPs"];
      } else if (after["spec"]["clusterIP"] != ip) {
        return invalid(k, rt.name, "spec.clusterIPs[0]", "FieldValueInvalid",
                       "Invalid value: []string{\"" + after["spec"]["clusterIP"].get<std::string>() + "\"}: may not change once set");
      }
    }
  }
  // A change outside metadata and status is a new generation.
  if (k.has_generation && !status_only) {
    json a = after, b = before;
    for (json* o : {&a, &b}) {
      o->erase("metadata");
      o->erase("status");
    }
    if (a != b) md["generation"] = old_md.value("generation", 1) + 1;
  }
  if (!apply_done) record_update(after, before, manager_of(r), k.api_version(), rt.sub, now_rfc3339());
  if (r.q("dryRun") == "All") return {200, after.dump()};
  // The last finalizer of a deleted object gone: the object goes.
  if (after["metadata"].contains("deletionTimestamp") &&
      after["metadata"].value("finalizers", json::array()).empty()) {
    auto out = after.dump();
    store.remove(k, rt.ns, rt.name, after);
    collect_garbage(after["metadata"].value("uid", ""), "Background");
    return {200, out};
  }
  // Nothing changed: no new version, no event.
  {
    json a = after, b = before;
    // Only a new time on a manager's entry is no change.
    for (json* o : {&a, &b})
      if (auto mf = (*o)["metadata"].find("managedFields"); mf != (*o)["metadata"].end() && mf->is_array())
        for (auto& e : *mf)
          if (e.is_object()) e.erase("time");
    a["metadata"].erase("resourceVersion");
    b["metadata"].erase("resourceVersion");
    if (a == b) return {200, store.get(k.storage_key(), rt.ns, rt.name)->text};
  }
  auto s = store.put(k, std::move(after), false);
  if (on_change) on_change(k, *s);
  return {200, s->text};
}

Reply Api::patch(const Request& r, const Route& rt) {
  const Kind& k = *rt.kind;
  std::string ct = r.content_type.substr(0, r.content_type.find(';'));
  std::string error;
  json body = parse_body(r.body, error);
  if (!error.empty()) return bad_request(error);
  auto cur = store.get(k.storage_key(), rt.ns, rt.name);
  if (ct == "application/apply-patch+yaml") {
    auto manager = r.q("fieldManager");
    if (manager.empty())
      return invalid(Kind{.group = "meta.k8s.io", .kind = "PatchOptions"}, "", "fieldManager", "FieldValueRequired",
                     "Required value: is required for apply patch");
    bool force = r.flag("force");
    json live = cur ? json::parse(cur->text) : json();
    json result;
    json applied = body;
    applied.erase("status");
    if (rt.sub == "status") applied = json{{"status", body.value("status", json::object())}};
    if (rt.sub == "status" && body.contains("metadata")) applied["metadata"] = body["metadata"];
    auto conflicts =
        server_side_apply(live, applied, manager, k.api_version(), rt.sub, force, now_rfc3339(), result);
    if (!conflicts.empty()) {
      json causes = json::array();
      for (const auto& c : conflicts)
        causes.push_back({{"reason", "FieldManagerConflict"},
                          {"message", "conflict with \"" + c.manager + "\" using " + c.api_version},
                          {"field", display_path(c.path)}});
      return failure(409, "Conflict", conflict_message(conflicts), json{{"causes", causes}});
    }
    if (!cur) {
      // Apply creates what is not there.
      if (k.namespaced && !namespace_exists(rt.ns)) return not_found(*kinds.find("", "v1", "namespaces"), rt.ns);
      if (auto problem = name_problem(k, rt.name); !problem.empty())
        return invalid(k, rt.name, "metadata.name", "FieldValueInvalid", "Invalid value: \"" + rt.name + "\": " + problem);
      result["apiVersion"] = k.api_version();
      result["kind"] = k.kind;
      result["metadata"]["name"] = rt.name;
      if (k.namespaced) result["metadata"]["namespace"] = rt.ns;
      auto mf = result["metadata"].value("managedFields", json::array());
      prepare_new(k, result);
      result["metadata"]["managedFields"] = mf;
      if (r.q("dryRun") == "All") return {201, result.dump()};
      auto s = store.put(k, std::move(result), true);
      if (on_change) on_change(k, *s);
      return {201, s->text};
    }
    return commit_update(r, rt, std::move(live), std::move(result), true);
  }
  if (!cur) return not_found(k, rt.name);
  json before = json::parse(cur->text);
  json after = before;
  try {
    if (ct == "application/merge-patch+json")
      merge_patch(after, body);
    else if (ct == "application/strategic-merge-patch+json") {
      if (k.group.find('.') != std::string::npos && k.group.find("k8s.io") == std::string::npos)
        return failure(415, "UnsupportedMediaType",
                       "strategic merge patch is not supported for " + k.kind + "." + k.group + "/" + k.version);
      strategic_merge_patch(after, body);
    } else if (ct == "application/json-patch+json")
      after = json_patch(before, body);
    else
      return failure(415, "UnsupportedMediaType", "the body of the request was in an unknown format - accepted media "
                     "types include: application/json-patch+json, application/merge-patch+json, "
                     "application/apply-patch+yaml, application/strategic-merge-patch+json");
  } catch (const std::exception& e) {
    return failure(422, "Invalid", std::string("the server rejected our request due to an error in our request: ") + e.what());
  }
  auto want_rv = after.value("metadata", json::object()).value("resourceVersion", "");
  if (!want_rv.empty() && want_rv != std::to_string(cur->rv)) return conflict(k, rt.name);
  return commit_update(r, rt, std::move(before), std::move(after), false);
}

Reply Api::scale(const Request& r, const Route& rt, const json& object) {
  const Kind& k = *rt.kind;
  auto to_scale = [&](const json& o) {
    json sel = o.value("spec", json::object()).value("selector", json::object());
    std::string selector;
    json match = sel.value("matchLabels", json::object());  // items() needs the object to outlive the loop
    for (auto& [key, v] : match.items())
      selector += (selector.empty() ? "" : ",") + key + "=" + v.get<std::string>();
    return json{{"kind", "Scale"},
                {"apiVersion", "autoscaling/v1"},
                {"metadata",
                 {{"name", o["metadata"]["name"]},
                  {"namespace", o["metadata"]["namespace"]},
                  {"uid", o["metadata"]["uid"]},
                  {"resourceVersion", o["metadata"]["resourceVersion"]},
                  {"creationTimestamp", o["metadata"]["creationTimestamp"]}}},
                {"spec", {{"replicas", o.value("spec", json::object()).value("replicas", 1)}}},
                {"status",
                 {{"replicas", o.value("status", json::object()).value("replicas", 0)}, {"selector", selector}}}};
  };
  if (r.method == "GET") return {200, to_scale(object).dump()};
  std::string error;
  json body = parse_body(r.body, error);
  if (!error.empty()) return bad_request(error);
  json scale_now = to_scale(object);
  json wanted = scale_now;
  std::string ct = r.content_type.substr(0, r.content_type.find(';'));
  if (r.method == "PUT")
    wanted = body;
  else if (ct == "application/json-patch+json")
    wanted = json_patch(scale_now, body);
  else
    merge_patch(wanted, body);
  auto want_rv = wanted.value("metadata", json::object()).value("resourceVersion", "");
  if (!want_rv.empty() && want_rv != object["metadata"].value("resourceVersion", "")) return conflict(k, rt.name);
  auto replicas = wanted.value("spec", json::object()).value("replicas", json());
  if (!replicas.is_number_integer() || replicas.get<long>() < 0)
    return invalid(Kind{.group = "autoscaling", .kind = "Scale"}, rt.name, "spec.replicas", "FieldValueInvalid",
                   "Invalid value: " + replicas.dump() + ": must be greater than or equal to 0");
  json after = object;
  after["spec"]["replicas"] = replicas;
  Route main = rt;
  main.sub = "";
  Request copy = r;
  auto reply = commit_update(copy, main, object, after, false);
  if (reply.status != 200) return reply;
  return {200, to_scale(json::parse(reply.body)).dump()};
}

// ---------------------------------------------------------------- deletion

Reply Api::remove(const Request& r, const Route& rt) {
  const Kind& k = *rt.kind;
  auto cur = store.get(k.storage_key(), rt.ns, rt.name);
  if (!cur) return not_found(k, rt.name);
  json options = json::object();
  if (!r.body.empty()) {
    std::string error;
    options = parse_body(r.body, error);
    if (!error.empty()) return bad_request(error);
    if (!options.is_object()) options = json::object();
  }
  std::string propagation = r.q("propagationPolicy");
  if (propagation.empty()) propagation = options.value("propagationPolicy", "");
  if (propagation.empty() && options.value("orphanDependents", false)) propagation = "Orphan";
  if (propagation.empty()) propagation = "Background";
  if (propagation != "Background" && propagation != "Foreground" && propagation != "Orphan")
    return invalid(Kind{.group = "meta.k8s.io", .kind = "DeleteOptions"}, "", "propagationPolicy", "FieldValueNotSupported",
                   "Unsupported value: \"" + propagation + "\": supported values: \"Foreground\", \"Background\", \"Orphan\", \"nil\"");
  if (auto pre = options.find("preconditions"); pre != options.end() && pre->is_object()) {
    if (pre->contains("uid") && (*pre)["uid"] != cur->uid)
      return failure(409, "Conflict",
                     "Operation cannot be fulfilled on " + k.qualified() + " \"" + rt.name +
                         "\": Precondition failed: UID in precondition: " + (*pre)["uid"].get<std::string>() +
                         ", UID in object meta: " + cur->uid,
                     name_details(k, rt.name));
    if (pre->contains("resourceVersion") && (*pre)["resourceVersion"] != std::to_string(cur->rv))
      return failure(409, "Conflict",
                     "Operation cannot be fulfilled on " + k.qualified() + " \"" + rt.name +
                         "\": Precondition failed: ResourceVersion in precondition: " +
                         (*pre)["resourceVersion"].get<std::string>() + ", ResourceVersion in object meta: " +
                         std::to_string(cur->rv),
                     name_details(k, rt.name));
  }
  json object = json::parse(cur->text);
  if (r.q("dryRun") == "All") return {200, object.dump()};
  int grace = -1;
  if (r.has("gracePeriodSeconds")) grace = std::atoi(r.q("gracePeriodSeconds").c_str());
  if (options.contains("gracePeriodSeconds") && options["gracePeriodSeconds"].is_number_integer())
    grace = options["gracePeriodSeconds"].get<int>();
  return finish_delete(k, std::move(object), propagation, grace);
}

void Api::delete_object_now(const Kind& k, const std::string& ns, const std::string& name) {
  auto cur = store.get(k.storage_key(), ns, name);
  if (!cur) return;
  json last = json::parse(cur->text);
  store.remove(k, ns, name, last);
  collect_garbage(last["metadata"].value("uid", ""), "Background");
}

Reply Api::finish_delete(const Kind& k, json object, const std::string& propagation, int grace) {
  auto& md = object["metadata"];
  std::string ns = md.value("namespace", ""), name = md.value("name", ""), uid = md.value("uid", "");
  // A pod whose containers run is deleted gracefully: the kubelet stops them, then removes it.
  if (k.group.empty() && k.plural == "pods" && runs_pod && runs_pod(object)) {
    if (md.contains("deletionTimestamp")) return {200, object.dump()};
    if (grace < 0) grace = object.value("spec", json::object()).value("terminationGracePeriodSeconds", 30);
    md["deletionTimestamp"] = now_rfc3339();
    md["deletionGracePeriodSeconds"] = grace;
    auto s = store.put(k, object, false);
    if (on_change) on_change(k, *s);
    return {200, s->text};
  }
  bool is_namespace = k.group.empty() && k.plural == "namespaces";
  if (is_namespace) {
    // Terminating, then everything in it goes, then the namespace.
    md["deletionTimestamp"] = now_rfc3339();
    object["status"]["phase"] = "Terminating";
    auto terminating = store.put(k, object, false);
    std::string reply_text = terminating->text;
    for (const auto& kind : kinds.all()) {
      if (!kind.namespaced || !kind.storage.empty()) continue;
      const auto* objs = store.objects(kind.storage_key());
      if (!objs) continue;
      std::vector<std::string> names;
      for (auto it = objs->lower_bound(name + "/"); it != objs->end() && it->second->ns == name; ++it)
        names.push_back(it->second->name);
      for (const auto& n : names) {
        auto cur = store.get(kind.storage_key(), name, n);
        if (!cur) continue;
        json o = json::parse(cur->text);
        o["metadata"]["finalizers"] = json::array();
        o["metadata"]["deletionTimestamp"] = now_rfc3339();
        store.remove(kind, name, n, o);
      }
    }
    json last = json::parse(terminating->text);
    store.remove(k, "", name, last);
    return {200, reply_text};
  }
  auto finalizers = md.value("finalizers", json::array());
  if (propagation == "Foreground" || propagation == "Orphan") {
    std::string f = propagation == "Foreground" ? "foregroundDeletion" : "orphan";
    if (std::find(finalizers.begin(), finalizers.end(), f) == finalizers.end()) finalizers.push_back(f);
    md["finalizers"] = finalizers;
  }
  if (!finalizers.empty()) {
    if (!md.contains("deletionTimestamp")) {
      md["deletionTimestamp"] = now_rfc3339();
      md["deletionGracePeriodSeconds"] = 0;
    }
    auto s = store.put(k, object, false);
    std::string reply_text = s->text;
    if (on_change) on_change(k, *s);
    // The collector's part: handle its own finalizers at once.
    if (propagation == "Orphan") {
      for (const auto& [storage, key] : store.dependents(uid)) {
        const Kind* dk = nullptr;
        for (const auto& kk : kinds.all())
          if (kk.storage_key() == storage && kk.storage.empty()) dk = &kk;
        auto d = store.objects(storage);
        if (!dk || !d || !d->count(key)) continue;
        json dep = json::parse(d->at(key)->text);
        auto refs = dep["metadata"].value("ownerReferences", json::array());
        json kept = json::array();
        for (const auto& ref : refs)
          if (ref.value("uid", "") != uid) kept.push_back(ref);
        if (kept.empty())
          dep["metadata"].erase("ownerReferences");
        else
          dep["metadata"]["ownerReferences"] = kept;
        store.put(*dk, dep, false);
      }
    } else if (propagation == "Foreground") {
      collect_garbage(uid, "Background");
    }
    if (propagation == "Foreground" || propagation == "Orphan") {
      auto latest = store.get(k.storage_key(), ns, name);
      if (latest) {
        json o = json::parse(latest->text);
        json rest = json::array();
        std::string f = propagation == "Foreground" ? "foregroundDeletion" : "orphan";
        for (const auto& x : o["metadata"].value("finalizers", json::array()))
          if (x != f) rest.push_back(x);
        o["metadata"]["finalizers"] = rest;
        if (rest.empty()) {
          o["metadata"].erase("finalizers");
          store.remove(k, ns, name, o);
        } else {
          store.put(k, o, false);
        }
      }
    }
    return {200, reply_text};
  }
  auto last = object.dump();
  store.remove(k, ns, name, object);
  if (propagation == "Background") collect_garbage(uid, "Background");
  // Pods and namespaces answer with the object; the rest with a Status.
  if (k.group.empty() && k.plural == "pods") return {200, last};
  json details = {{"name", name}};
  if (!k.group.empty()) details["group"] = k.group;
  details["kind"] = k.plural;
  details["uid"] = uid;
  json st = {{"kind", "Status"}, {"apiVersion", "v1"}, {"metadata", json::object()}, {"status", "Success"},
             {"details", details}};
  return {200, st.dump()};
}

void Api::collect_garbage(const std::string& owner_uid, const std::string& propagation) {
  if (owner_uid.empty()) return;
  for (const auto& [storage, key] : store.dependents(owner_uid)) {
    const Kind* dk = nullptr;
    for (const auto& kk : kinds.all())
      if (kk.storage_key() == storage && kk.storage.empty()) dk = &kk;
    const auto* objs = store.objects(storage);
    if (!dk || !objs) continue;
    auto it = objs->find(key);
    if (it == objs->end()) continue;
    json dep = json::parse(it->second->text);
    // Only when every owner is gone.
    bool other_owner = false;
    for (const auto& ref : dep["metadata"].value("ownerReferences", json::array())) {
      auto ou = ref.value("uid", "");
      if (ou == owner_uid) continue;
      for (const auto& [st, objects] : store.all())
        for (const auto& [kk, o] : objects)
          if (o->uid == ou) other_owner = true;
    }
    if (other_owner) continue;
    finish_delete(*dk, std::move(dep), propagation);
  }
}

Reply Api::remove_collection(const Request& r, const Route& rt) {
  const Kind& k = *rt.kind;
  std::string error;
  auto labels = parse_label_selector(r.q("labelSelector"), error);
  if (!labels) return bad_request("unable to parse requirement: " + error);
  auto fields = parse_field_selector(r.q("fieldSelector"), error);
  if (!fields) return bad_request(error);
  std::vector<std::pair<std::string, std::string>> doomed;
  json items = json::array();
  if (const auto* objs = store.objects(k.storage_key()))
    for (const auto& [key, s] : *objs)
      if ((rt.ns.empty() || s->ns == rt.ns) && labels->matches(s->labels) && fields->matches(s->fields))
        doomed.push_back({s->ns, s->name});
  for (const auto& [ns, name] : doomed) {
    auto cur = store.get(k.storage_key(), ns, name);
    if (!cur) continue;
    json o = json::parse(cur->text);
    items.push_back(o);
    if (r.q("dryRun") != "All") finish_delete(k, std::move(o), "Background");
  }
  json out = {{"kind", k.kind + "List"}, {"apiVersion", k.api_version()},
              {"metadata", {{"resourceVersion", std::to_string(store.rv())}}}, {"items", items}};
  return {200, out.dump()};
}

// ---------------------------------------------------------------- state file

json Api::save_state() const {
  json objects = json::array();
  for (const auto& [storage, objs] : store.all())
    for (const auto& [key, s] : objs) objects.push_back({{"storage", storage}, {"text", s->text}});
  return {{"rv", store.rv()}, {"objects", objects}};
}

void Api::load_state(const json& state) {
  for (const auto& e : state.value("objects", json::array())) {
    std::string storage = e.value("storage", "");
    const Kind* kind = nullptr;
    for (const auto& k : kinds.all())
      if (k.storage_key() == storage && k.storage.empty()) kind = &k;
    std::string text = e.value("text", "");
    json object = json::parse(text);
    // Objects of a custom kind come back before their definition makes the kind again.
    Kind custom;
    custom.namespaced = object.value("metadata", json::object()).contains("namespace");
    store.load(storage, Store::index(kind ? *kind : custom, object, text));
  }
  store.set_rv(state.value("rv", std::uint64_t{1}));
}

}  // namespace kube
