#pragma once
// The application context: the fixed configuration the shell is built from,
// with the embedded front end. Built once at start, read-only afterwards.
#include "shell/asset_table.hpp"
#include "util/json.hpp"

#include <string>
#include <vector>

namespace app {

struct SemVer {
  int major = 0, minor = 0, patch = 0;
  static SemVer parse(const std::string& text);  // throws on anything but N.N.N
  std::string str() const;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;
  std::string dev_url;
  std::vector<std::string> icons;
  // Facility settings: "sql" {preload} and "updater" {endpoints, pubkey}.
  util::Json plugins;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  shell::AssetProvider assets;
};

AppContext build_app_context(shell::AssetProvider assets);

}  // namespace app
