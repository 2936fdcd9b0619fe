/*
 * Looks up the user's and the application's well-known folders for the page and does path
 * arithmetic. Apart from the folder lookup and `resolve`, which needs the current directory, the
 * commands work on the text alone: links are not followed and the path need not exist. Commands
 * that take one `path` share a wrapper that decodes it and answers with the result of the given
 * function.
 */
#include "platform/folders.hpp"
#include "shell/facilities/args.hpp"
#include "shell/facilities/facilities.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace shell {
namespace {

namespace fs = std::filesystem;

// GLib returns null when the user has no such folder; that becomes nullopt, which
// resolve_directory reports by name. The text belongs to GLib, so it is copied into the path.
std::optional<fs::path> special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  if (!dir) return std::nullopt;
  return fs::path(dir);
}

// The table is built on each call, but only the function of the requested name runs, so the other
// folders are not looked up. Its lambdas refer to `identifier`, which is valid because the table
// ends with the call. An unknown name throws, while a known name without a folder gives nullopt.
std::optional<fs::path> directory(const std::string& name, const std::string& identifier) {
  const std::map<std::string, std::function<std::optional<fs::path>()>> table = {
      {"home", [] { return std::optional<fs::path>(g_get_home_dir()); }},
      {"appData", [&] { return platform::app_data_dir(identifier); }},
      {"appLocalData", [&] { return platform::app_data_dir(identifier); }},
      {"appConfig", [&] { return platform::app_config_dir(identifier); }},
      {"appCache", [&] { return platform::app_cache_dir(identifier); }},
      {"appLog", [&] { return platform::app_log_dir(identifier); }},
      {"data", [] { return std::optional<fs::path>(g_get_user_data_dir()); }},
      {"localData", [] { return std::optional<fs::path>(g_get_user_data_dir()); }},
      {"config", [] { return std::optional<fs::path>(g_get_user_config_dir()); }},
      {"cache", [] { return std::optional<fs::path>(g_get_user_cache_dir()); }},
      {"temp", [] { return std::optional<fs::path>(g_get_tmp_dir()); }},
      {"desktop", [] { return special(G_USER_DIRECTORY_DESKTOP); }},
      {"document", [] { return special(G_USER_DIRECTORY_DOCUMENTS); }},
      {"download", [] { return special(G_USER_DIRECTORY_DOWNLOAD); }},
      {"picture", [] { return special(G_USER_DIRECTORY_PICTURES); }},
      {"video", [] { return special(G_USER_DIRECTORY_VIDEOS); }},
      {"audio", [] { return special(G_USER_DIRECTORY_MUSIC); }},
  };
  auto it = table.find(name);
  if (it == table.end()) throw std::invalid_argument(fmt::format("unknown directory `{}`", name));
  return it->second();
}

// Follows the rules of path appending: {"a", "b"} gives "a/b", but an absolute part discards what
// came before it, so {"a", "/b"} gives "/b". An empty list gives an empty path.
fs::path joined(const std::vector<std::string>& parts) {
  fs::path p;
  for (const auto& part : parts) p /= part;
  return p;
}

void text_of_path(Shell& shell, const char* command, std::function<Json(const fs::path&, const FacilityCall&)> f) {
  shell.register_facility(std::string("plugin:path|") + command,
                          [f](const FacilityCall& call, dispatch::CallReply reply) {
                            reply.resolve(f(fs::path(arg<std::string>(call, "path")), call));
                          });
}

}  // namespace

void register_path_facility(Shell& shell) {
  shell.register_facility("plugin:path|resolve_directory", [&shell](const FacilityCall& call, dispatch::CallReply reply) {
    auto name = arg<std::string>(call, "directory");
    auto dir = directory(name, shell.options().identifier);
    if (!dir) throw std::runtime_error(fmt::format("the {} folder cannot be resolved", name));
    // Without `path` the folder itself is the answer. Normalising then folds the dots: "/home/u"
    // with "x/../y" gives "/home/u/y".
    if (auto sub = arg<std::optional<std::string>>(call, "path")) *dir /= *sub;
    reply.resolve(dir->lexically_normal().string());
  });
  shell.register_facility("plugin:path|join", [](const FacilityCall& call, dispatch::CallReply reply) {
    reply.resolve(joined(arg<std::vector<std::string>>(call, "paths")).lexically_normal().string());
  });
  shell.register_facility("plugin:path|resolve", [](const FacilityCall& call, dispatch::CallReply reply) {
    // A relative result is placed under the process's current directory before the dots are
    // folded.
    reply.resolve(fs::absolute(joined(arg<std::vector<std::string>>(call, "paths"))).lexically_normal().string());
  });
  text_of_path(shell, "normalize", [](const fs::path& p, const FacilityCall&) { return p.lexically_normal().string(); });
  text_of_path(shell, "dirname", [](const fs::path& p, const FacilityCall&) -> Json {
    // After a trailing slash there is no file name, and parent_path only drops the slash: "/a/b/"
    // becomes "/a/b", whose parent is "/a". A bare "file" has no parent and throws.
    fs::path trimmed = p.has_filename() ? p : p.parent_path();
    if (!trimmed.has_parent_path()) throw std::runtime_error(fmt::format("`{}` has no parent folder", p.string()));
    return trimmed.parent_path().string();
  });
  text_of_path(shell, "extname", [](const fs::path& p, const FacilityCall&) -> Json {
    // The extension comes with its dot, which is cut off below: "a.tar.gz" gives "gz". A leading
    // dot does not start an extension, so ".profile" throws.
    auto ext = p.extension().string();
    if (ext.empty()) throw std::runtime_error(fmt::format("`{}` has no extension", p.string()));
    return ext.substr(1);
  });
  text_of_path(shell, "basename", [](const fs::path& p, const FacilityCall& call) -> Json {
    std::string name = (p.has_filename() ? p : p.parent_path()).filename().string();
    // The ending is compared as plain text, so the caller includes the dot: "a.txt" with ".txt"
    // gives "a". A name equal to the ending is kept whole, which avoids an empty answer.
    if (auto ext = arg<std::optional<std::string>>(call, "ext"); ext && name.ends_with(*ext) && name != *ext)
      name.resize(name.size() - ext->size());
    return name;
  });
  text_of_path(shell, "is_absolute", [](const fs::path& p, const FacilityCall&) -> Json { return p.is_absolute(); });
}

}  // namespace shell
