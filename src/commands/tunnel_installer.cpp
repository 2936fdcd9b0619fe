/*
 * Installs the cloudflared executable into the tools folder and tells whether it is there. An
 * install runs as one blocking job: it reads the latest release record, takes the expected digest
 * from the release notes, streams the asset into a partial file while hashing it, and renames that
 * file over the executable once the digests agree. Progress goes to the page's channel at each
 * stage. The HTTP callbacks and the code after the transfer share the output stream, the digest
 * and a `failure` slot, so the order of checks after the request matters.
 */
#include "commands/tunnel_installer.hpp"

#include "platform/tools.hpp"
#include "services/release_site.hpp"
#include "services/sha256.hpp"
#include "services/tool_download.hpp"
#include "util/http.hpp"
#include "util/runtime.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace commands {

namespace {

namespace fs = std::filesystem;
using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

// The two parts of the release record that the install uses. Notes may be absent, which ends in
// the same "Checksum not found" error as notes that do not name the asset.
struct GitHubRelease {
  std::string tag_name;
  std::optional<std::string> body;
};
TW_JSON_RECORD(GitHubRelease, (tag_name), (body))

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// True for an empty word as well; the caller tests for a length of 64 first.
bool is_hex(std::string_view word) {
  for (char c : word)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The asset name as a whole file name: what follows it ends the name.
bool names_asset(std::string_view line, std::string_view asset) {
  // A rejected hit does not end the search. In "cloudflared-linux-amd64.deb
  // cloudflared-linux-amd64: ..." the first hit is followed by "." and fails, the second by ":"
  // and counts.
  for (auto at = line.find(asset); at != std::string_view::npos; at = line.find(asset, at + 1)) {
    auto end = at + asset.size();
    if (end == line.size() || line[end] == ':' || is_blank(line[end])) return true;
  }
  return false;
}

// A tag goes into the download path as one segment.
bool valid_tag(std::string_view tag) {
  // "/", "?" and "#" would change the structure of the URL and ".." could climb out of the path,
  // so "a/b" and "a..b" are refused, as is an empty tag.
  return !tag.empty() && tag.find_first_of("/?#") == std::string_view::npos && tag.find("..") == std::string_view::npos;
}

void send(const dispatch::ChannelPtr& channel, std::string stage, std::uint64_t bytes, std::optional<std::uint64_t> total) {
  if (channel) channel->send(json_codec::to_json(CloudflaredDownloadProgress{std::move(stage), bytes, total}));
}

util::HttpOptions http_options(const CloudflaredInstallSettings& settings) {
  util::HttpOptions options;
  options.user_agent = "Tarnowick";
  options.ca_file = settings.ca_file;
  options.max_bytes = 4u << 20;  // the release record
  return options;
}

// Everything on the blocking pool: the managed executable is replaced only
// by a complete download whose digest matched.
Result<void> install_blocking(const dispatch::ChannelPtr& channel, const CloudflaredInstallSettings& settings) {
  std::error_code ec;
  fs::create_directories(settings.tools_dir, ec);
  if (ec) return AppError::io_error(ec);
  send(channel, "resolving", 0, std::nullopt);
  const std::string api_url = settings.api_base + "/repos/cloudflare/cloudflared/releases/latest";
  GitHubRelease release;
  try {
    auto reply = util::http_send({.url = api_url}, http_options(settings));
    release = json_codec::parse_as<GitHubRelease>(reply.body);
  } catch (const util::HttpError& e) {
    return AppError::http_request_error(fmt::format("error sending request for url ({}): {}", api_url, e.what()));
  } catch (const util::JsonError& e) {
    return AppError::http_request_error(fmt::format("error decoding response body: {}", e.what()));
  }
  // Digest and tag are settled before the transfer, so a release that cannot be verified costs no
  // download and leaves the folder's files untouched.
  auto expected = release.body ? find_release_checksum(*release.body, kCloudflaredAsset) : std::nullopt;
  if (!expected) return AppError::other(fmt::format("Checksum not found for {}", kCloudflaredAsset));
  if (!valid_tag(release.tag_name)) return AppError::other(fmt::format("Invalid release tag: {}", release.tag_name));
  const std::string url = fmt::format("{}/cloudflare/cloudflared/releases/download/{}/{}", settings.download_base,
                                      release.tag_name, kCloudflaredAsset);
  send(channel, "downloading", 0, std::nullopt);

  // Both paths lie in the same folder, which lets the final rename swap the file in one step
  // rather than copy between file systems.
  const fs::path partial = settings.tools_dir / std::string(kCloudflaredAsset);
  const fs::path target = settings.tools_dir / std::string(kCloudflaredExecutable);
  std::ofstream out;
  bool opened = false;
  // The callbacks can only return false to stop the transfer, so they leave the real reason here
  // for the code after http_send.
  std::optional<AppError> failure;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  services::Sha256 digest;
  // Opened with the first accepted piece and not earlier, so an error answer neither creates nor
  // truncates the partial file.
  auto open_file = [&] {
    out.open(partial, std::ios::binary | std::ios::trunc);
    opened = true;
    if (!out) failure = AppError::io_error(std::error_code(errno, std::generic_category()));
    return !failure;
  };
  util::HttpOptions options = http_options(settings);
  options.timeout = std::chrono::seconds(0);  // a large asset on a slow line; stalls end it instead
  options.stall_limit = settings.stall_limit;
  options.on_head = [&](long, std::optional<std::uint64_t> length) { total = length; };
  options.on_body = [&](long status, std::string_view piece) {
    if (status >= 400 && status <= 599) {
      failure = AppError::http_request_error(services::http_status_error_text(status, url));
      return false;
    }
    if (!opened && !open_file()) return false;
    received += piece.size();
    // Hashed as it arrives, so the file need not be read again for the check.
    digest.add(piece);
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (!out) {
      failure = AppError::io_error(std::error_code(errno, std::generic_category()));
      return false;
    }
    send(channel, "downloading", received, total);
    return true;
  };
  util::HttpResponse head;
  try {
    head = util::http_send({.url = url}, options);
  } catch (const util::HttpError& e) {
    // Looked at first: when a callback broke off the transfer, the exception's text would hide the
    // actual cause, such as a full disk.
    if (failure) return *failure;
    return AppError::http_request_error(fmt::format("request or response body error: {}", e.what()));
  }
  if (failure) return *failure;
  if (head.status >= 400 && head.status <= 599)  // an error answer without a body
    return AppError::http_request_error(services::http_status_error_text(head.status, url));
  // A successful answer with an empty body never reached on_body; the file is created here so that
  // the steps below have one to work on.
  if (!opened && !open_file()) return *failure;
  // Closing flushes the stream's buffer, so a write error can surface as late as this. It has to
  // be checked before the file is moved into place.
  out.close();
  if (!out) return AppError::io_error(std::error_code(errno, std::generic_category()));

  send(channel, "verifying", received, total);
  auto actual = digest.hex();
  // The comparison is exact, which is why find_release_checksum lowers its result. On a mismatch
  // the partial file goes and an executable installed earlier stays as it was.
  if (actual != *expected) {
    fs::remove(partial, ec);
    return AppError::other(fmt::format("Checksum mismatch: expected {}, got {}", *expected, actual));
  }
  send(channel, "extracting", received, total);
  // Mode 0755, set before the rename so that the executable does not appear under its final name
  // without its execute bits.
  fs::permissions(partial, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec, ec);
  if (ec) return AppError::io_error(ec);
  fs::rename(partial, target, ec);
  if (ec) return AppError::io_error(ec);
  send(channel, "complete", received, total);
  return {};
}

}  // namespace

std::optional<std::string> find_release_checksum(std::string_view body, std::string_view asset) {
  while (!body.empty()) {
    auto nl = body.find('\n');
    auto line = body.substr(0, nl);
    // The last line has no newline, and npos + 1 wraps to 0: without this case substr would return
    // the whole rest again and the loop would not end.
    body = nl == std::string_view::npos ? std::string_view() : body.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!names_asset(line, asset)) continue;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && is_blank(line[i])) ++i;
      std::size_t start = i;
      while (i < line.size() && !is_blank(line[i])) ++i;
      // For "cloudflared-linux-amd64: AB..." the first word has 24 characters and is passed over;
      // the second, if it is 64 hexadecimal digits, is the result.
      auto word = line.substr(start, i - start);
      if (word.size() == 64 && is_hex(word)) {
        std::string lower(word);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
      }
    }
    // The first line naming the asset decides. If it holds no digest the search stops, so a later
    // line cannot supply one.
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<CloudflaredInstallSettings> default_cloudflared_install_settings() {
  auto dir = platform::tools_dir();
  if (!dir) return std::nullopt;
  CloudflaredInstallSettings settings;
  settings.tools_dir = *dir;
  auto site = services::release_site();
  settings.api_base = std::move(site.api);
  settings.download_base = std::move(site.downloads);
  settings.ca_file = std::move(site.ca_file);
  return settings;
}

awaitable<Result<void>> install_cloudflared(dispatch::ChannelPtr channel, CloudflaredInstallSettings settings) {
  // The job owns the channel and the settings, because install_blocking takes both by reference
  // while it runs on another thread.
  auto work = [channel = std::move(channel), settings = std::move(settings)] { return install_blocking(channel, settings); };
  co_return co_await runtime::run_blocking(std::move(work));
}

void register_cloudflared_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("check_cloudflared_installed", params<>(), []() -> awaitable<Result<bool>> {
    auto path = platform::managed_tool_path(kCloudflaredExecutable);
    std::error_code ec;
    // Tests presence alone, without running the file or checking its digest; a missing data folder
    // reads as false.
    co_return path && fs::exists(fs::symlink_status(*path, ec));
  });
  table.add_task("install_cloudflared", params<dispatch::ChannelPtr>("channel"),
                 [](dispatch::ChannelPtr channel) -> awaitable<Result<void>> {
                   auto settings = default_cloudflared_install_settings();
                   if (!settings) co_return AppError::other("the application data folder cannot be found");
                   co_return co_await install_cloudflared(std::move(channel), std::move(*settings));
                 });
}

}  // namespace commands
