#pragma once
// The volume browser's helper container: a small container that mounts one
// named volume at /data and only sleeps, so that the container file commands
// can list and change the volume's content through it. Helpers carry the
// label below; the start-up sweep removes those an earlier run left behind.
#include "dispatch/command_table.hpp"
#include "engine/error.hpp"
#include "engine/json.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Client;
}

namespace commands {

inline constexpr std::string_view kVolumeBrowserImage = "alpine:latest";
inline constexpr std::string_view kVolumeBrowserMount = "/data";
inline constexpr std::string_view kVolumeBrowserLabel = "tarnowick.volume-browser";
inline constexpr std::string_view kVolumeNameLabel = "tarnowick.volume-name";
inline constexpr std::string_view kVolumeBrowserNamePrefix = "tarnowick-volume-browser-";

struct VolumeBrowserImageStatus {
  bool exists = false;
  std::string image;
};
TW_JSON_RECORD(VolumeBrowserImageStatus, (exists), (image))

struct VolumeBrowserProgressDetail {
  std::optional<std::int64_t> current;
  std::optional<std::int64_t> total;
};
TW_JSON_RECORD(VolumeBrowserProgressDetail, (current), (total))

// One pull progress item; every key written, null when the engine gave none.
struct VolumeBrowserPullProgress {
  std::optional<std::string> status;
  std::optional<std::string> progress;
  std::optional<VolumeBrowserProgressDetail> progress_detail;
  std::optional<std::string> id;
};
TW_JSON_RECORD(VolumeBrowserPullProgress, (status), (progress), (progress_detail), (id))

// The create body of a helper for `volume`: the volume mounted by name (a
// mount of type volume, which the engine never takes for a host path).
engine::Json volume_browser_create_body(std::string_view volume);

// Removes every container labelled as a volume browser helper on that
// engine; the answer is the listing's failure, if it failed.
boost::asio::awaitable<std::optional<engine::EngineError>> cleanup_stale_volume_browsers(engine::Client& client);

// check_volume_browser_image, pull_volume_browser_image,
// create_volume_browser, remove_volume_browser.
void register_volume_browse_commands(dispatch::CommandTable& table);

}  // namespace commands
