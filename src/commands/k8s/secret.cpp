#include "commands/k8s/secret.hpp"

#include "commands/k8s/get_command.hpp"
#include "commands/k8s/list_command.hpp"
#include "commands/k8s/object_writes.hpp"
#include "kube/error.hpp"
#include "kube/resource.hpp"
#include "kube/secret_views.hpp"
#include "kube/typed_list.hpp"
#include "state/app_state.hpp"
#include "state/with_kube.hpp"
#include "util/base64.hpp"

#include <fmt/format.h>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace commands::k8s {

namespace {

// The text values a save sends: an object of strings, read as the argument
// reader reads any map of strings, except that a refusal names the kind of the
// value and never the value, which may be a secret typed into the page.
struct SecretTexts {
  std::map<std::string, std::string> entries;
};

}  // namespace

}  // namespace commands::k8s

namespace json_codec {

template <>
struct Codec<commands::k8s::SecretTexts> {
  static commands::k8s::SecretTexts read(const Json& v) {
    if (!v.is_object()) throw json_diag::invalid_type_text(json_diag::kind_of(v), json_diag::a_map);
    commands::k8s::SecretTexts out;
    for (const auto& [key, value] : v.items()) {
      if (!value.is_string()) throw json_diag::invalid_type_text(json_diag::kind_of(value), json_diag::a_string);
      out.entries.insert_or_assign(key, value.get<std::string>());
    }
    return out;
  }
  static Json write(const commands::k8s::SecretTexts& v) { return Json(v.entries); }
  static Shape describe(TypeCatalog&) { return Shape::of(Shape::Kind::map, {Shape::of(Shape::Kind::string)}); }
};

}  // namespace json_codec

namespace commands::k8s {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;
using kube::Kind;
using kube::Scope;
using kube::models::Secret;
using namespace kube::views;

const Kind kSecrets{"", "v1", "secrets", true};

// The values that are not text stay, the given texts replace the rest; the
// type, stringData, `immutable` and the metadata go back as they were read.
void write_texts(util::Json& secret, const std::map<std::string, std::string>& texts) {
  kube::models::SecretData old;
  if (auto it = secret.find("data"); it != secret.end()) {
    try {
      old = json_codec::from_json<kube::models::SecretData>(*it);
    } catch (const util::JsonError& e) {
      throw kube::KubeError::decode(e.what());
    }
  }
  util::Json data = util::Json::object();
  for (const auto& [key, bytes] : secret_data_to_write(old, texts)) data[key] = util::base64_encode(bytes);
  secret["data"] = std::move(data);
}

awaitable<Result<std::string>> update_secret_data(kube::Client& client, std::string ns, std::string name, SecretTexts texts,
                                                  std::string expected) {
  std::function<void(util::Json&)> change = [&texts](util::Json& secret) { write_texts(secret, texts.entries); };
  co_return co_await replace_unless_changed(client, kSecrets, std::move(ns), std::move(name), std::move(expected),
                                            std::move(change));
}

// The raw bytes of one value, in padded standard base64; the key compared byte for byte.
awaitable<Result<std::string>> download_secret_value(kube::Client& client, std::string ns, std::string name, std::string key) {
  auto secret = co_await kube::get_typed<Secret>(client, kSecrets, Scope::in(std::move(ns)), std::move(name));
  if (secret.data)
    if (auto it = secret.data->entries.find(key); it != secret.data->entries.end()) co_return util::base64_encode(it->second);
  co_return AppError::not_found(fmt::format("Key '{}' not found in secret", key));
}

}  // namespace

void register_secret_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  const auto named = params<std::string, std::string, std::string>("clusterId", "namespace", "name");
  add_list_command<to_secret_info>(table, "k8s_list_secrets", kSecrets);
  add_get_command<to_secret_detail>(table, "k8s_get_secret", kSecrets);
  table.add_task("k8s_update_secret_data",
                 params<std::string, std::string, std::string, SecretTexts, std::string>("clusterId", "namespace", "name", "data",
                                                                                         "expectedResourceVersion"),
                 [](AppState& app, std::string cluster_id, std::string ns, std::string name, SecretTexts texts,
                    std::string expected) {
                   return state::with_kube(app, std::move(cluster_id), update_secret_data, std::move(ns), std::move(name),
                                           std::move(texts), std::move(expected));
                 });
  table.add_task("k8s_download_secret_value",
                 params<std::string, std::string, std::string, std::string>("clusterId", "namespace", "name", "key"),
                 [](AppState& app, std::string cluster_id, std::string ns, std::string name, std::string key) {
                   return state::with_kube(app, std::move(cluster_id), download_secret_value, std::move(ns), std::move(name),
                                           std::move(key));
                 });
  add_delete_command(table, "k8s_delete_secret", kSecrets);
}

}  // namespace commands::k8s
