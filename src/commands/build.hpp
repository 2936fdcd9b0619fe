#pragma once
// Image builds: `build_image` packs the build context (services/build_context)
// and streams the engine's build output to the page.
#include "dispatch/command_table.hpp"
#include "engine/request.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// The build page's request: the local paths that find the context, and the
// engine's build options by their query names.
struct BuildImageRequestData {
  std::string dockerfile_path;
  std::optional<std::string> context_path;
  std::string dockerfile;
  std::string t;
  std::optional<std::string> extrahosts;
  std::string remote;
  bool q = false;
  bool nocache = false;
  std::vector<std::string> cachefrom;
  bool pull = false;
  bool rm = false;
  bool forcerm = false;
  std::optional<std::uint64_t> memory;
  std::optional<std::int64_t> memswap;
  std::optional<std::uint64_t> cpushares;
  std::string cpusetcpus;
  std::optional<std::uint64_t> cpuperiod;
  std::optional<std::uint64_t> cpuquota;
  std::map<std::string, std::string> buildargs;
  std::optional<std::uint64_t> shmsize;
  bool squash = false;
  std::map<std::string, std::string> labels;
  std::string networkmode;
  std::string platform;
  std::string target;
  json_codec::Defaulted<std::string> version;  // read and dropped: the classic builder is always asked for
};
TW_JSON_RECORD(BuildImageRequestData, (dockerfile_path), (context_path), (dockerfile), (t), (extrahosts), (remote), (q),
               (nocache), (cachefrom), (pull), (rm), (forcerm), (memory), (memswap), (cpushares), (cpusetcpus),
               (cpuperiod), (cpuquota), (buildargs), (shmsize), (squash), (labels), (networkmode), (platform),
               (target), (version))

// One channel message per item of the engine's build output.
struct BuildProgress {
  std::optional<std::string> stream;
  std::optional<std::string> status;
  std::optional<std::string> progress;
  std::optional<std::string> error;
};
TW_JSON_RECORD(BuildProgress, (stream), (status), (progress), (error))

// The Dockerfile's path inside the context as the engine reads it: always
// with "/", also when the page worked it out with Windows separators.
#ifdef _WIN32
inline constexpr bool kBackslashSeparates = true;
#else
inline constexpr bool kBackslashSeparates = false;
#endif
std::string engine_dockerfile_path(std::string_view dockerfile, bool backslash_separates = kBackslashSeparates);

// POST /build with the context archive as body and the request's options
// in their fixed order (version always "1").
engine::Request build_image_request(const BuildImageRequestData& request, std::filesystem::path archive);

// build_image.
void register_build_commands(dispatch::CommandTable& table);

}  // namespace commands
