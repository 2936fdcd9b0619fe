#pragma once
// Self-update from a signed manifest. The manifest at the endpoint is a JSON
// object {version, notes?, pub_date?, platforms: {"linux-x86_64": {url,
// signature}}}; the endpoint followed by ".minisig" holds the manifest's own
// minisign signature, and each platform's `signature` is the minisign
// signature of its package (the new executable). Nothing is downloaded from
// a manifest that does not verify, and nothing is installed that does not.
// Blocking: run on the blocking pool.
#include "shell/minisign.hpp"
#include "util/json.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace shell {

class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UpdaterSettings {
  std::string endpoint;         // build setting; empty: the updater is off
  std::string public_key;       // build setting: base64 of the minisign key file
  std::string current_version;  // "5.1.0"
  std::filesystem::path executable;  // what an install replaces
  std::string target = "linux-x86_64";
};

struct AvailableUpdate {
  std::string current_version, version, date, body;
  std::string url, signature;
  util::Json raw;  // the platform's manifest entry
};

// -1, 0 or 1; "v" prefixes are ignored, a pre-release sorts before its release.
// Throws UpdateError for a text that is not a version.
int compare_versions(std::string_view a, std::string_view b);

class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // The update the manifest offers when it is newer than the running version.
  std::optional<AvailableUpdate> check() const;
  // The package bytes, once their signature verifies. `progress(chunk, total)`
  // reports each piece as it arrives.
  std::string download(const AvailableUpdate& update,
                       const std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>& progress) const;
  // Replaces the executable in one step. Refused, with nothing changed, when
  // its folder is not writable (a system-wide installation updates through
  // its package manager).
  void install(const std::string& package) const;

 private:
  MinisignKey key() const;
  UpdaterSettings settings_;
};

}  // namespace shell
