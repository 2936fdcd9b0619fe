#pragma once
// The tunnel client the application installs itself: `check_cloudflared_installed`
// (is the managed copy there) and `install_cloudflared` (the latest release's
// asset, streamed, checked against the SHA-256 its release notes give, moved
// into place only when it matches).
#include "dispatch/args.hpp"
#include "dispatch/channel.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace commands {

inline constexpr std::string_view kCloudflaredAsset = "cloudflared-linux-amd64";
inline constexpr std::string_view kCloudflaredExecutable = "cloudflared";

struct CloudflaredDownloadProgress {
  std::string stage;  // resolving, downloading, verifying, extracting, complete
  std::uint64_t bytes_downloaded = 0;
  std::optional<std::uint64_t> total_bytes;
};
TW_JSON_RECORD(CloudflaredDownloadProgress, (stage), (bytes_downloaded, "bytesDownloaded"), (total_bytes, "totalBytes"))

// The checksum of `asset` in release notes: on the first line that names it
// (the name ending at ":", a blank or the line end), the first word of 64
// hexadecimal digits, in lower case.
std::optional<std::string> find_release_checksum(std::string_view body, std::string_view asset);

struct CloudflaredInstallSettings {
  std::filesystem::path tools_dir;    // receives the download and the executable
  std::string api_base;               // the release API
  std::string download_base;          // the release downloads
  std::optional<std::string> ca_file;  // trusted instead of the system's
  std::chrono::seconds stall_limit{60};  // a download receiving nothing this long fails
};
// The tools folder and the build's (or the test environment's) hosts; none
// without an application data folder.
std::optional<CloudflaredInstallSettings> default_cloudflared_install_settings();

boost::asio::awaitable<dispatch::Result<void>> install_cloudflared(dispatch::ChannelPtr channel,
                                                                   CloudflaredInstallSettings settings);

void register_cloudflared_commands(dispatch::CommandTable& table);

}  // namespace commands
