/*
 * Finds out how far the engine's setup has come by running short commands and reading their exit
 * codes and listings. detect_wsl_environment drives the probes: answers for WSL and the service,
 * wsl_listing with the two listing_ functions for the distribution, then wsl_exec for what runs
 * inside it. A command that fails or overruns its limit counts as a plain "no", so no probe
 * reports why. The listing functions expect text already passed through decode_wsl_output.
 */
#include "platform/wsl_detect.hpp"

#include "platform/process.hpp"
#include "util/trim.hpp"

#include <cctype>

namespace platform {
namespace {

// The lines of a text split at LF, a CR before the LF dropped with it.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so its owner must outlive them. "a\r\nb\n" gives "a" and "b": the
  // LF at the end adds no empty line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts to unsigned char matter: std::tolower is undefined for the negative values a plain
  // char may hold for bytes above 127.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Lower case of the ASCII letters; the names and the state words compared are
// ASCII, and other letters can never make either of them match.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

boost::asio::awaitable<std::optional<std::string>> wsl_listing(std::string flag) {
  std::vector<std::string> args{"-l", std::move(flag)};
  std::string program = "wsl";
  auto run = co_await run_hidden_command(std::move(program), std::move(args), kWslProbeLimit);
  if (!run || run->exit_code != 0) co_return std::nullopt;
  co_return decode_wsl_output(run->out);
}

boost::asio::awaitable<bool> answers(std::string program, std::vector<std::string> args) {
  auto run = co_await run_hidden_command(std::move(program), std::move(args), kWslProbeLimit);
  co_return run && run->exit_code == 0;
}

}  // namespace

bool listing_names_distribution(std::string_view decoded_listing) {
  // The whole trimmed line must equal the name, so a distribution called "tarnowick-backend-2"
  // does not count.
  for (auto line : lines_of(decoded_listing))
    if (equal_ignoring_ascii_case(util::trim_whitespace(line), kWslDistribution)) return true;
  return false;
}

bool listing_shows_distribution_running(std::string_view decoded_listing) {
  for (auto line : lines_of(decoded_listing)) {
    auto lower = ascii_lower(line);
    // A substring search, because a verbose line holds more than the name. Only the line is
    // lowered, so kWslDistribution itself must stay in lower case or nothing would match.
    if (lower.find(kWslDistribution) != std::string::npos && lower.find("running") != std::string::npos) return true;
  }
  return false;
}

boost::asio::awaitable<bool> distro_exists() {
  std::string quiet = "-q";
  auto listing = co_await wsl_listing(std::move(quiet));
  co_return listing && listing_names_distribution(*listing);
}

boost::asio::awaitable<bool> distro_running() {
  std::string verbose = "-v";
  auto listing = co_await wsl_listing(std::move(verbose));
  co_return listing && listing_shows_distribution_running(*listing);
}

boost::asio::awaitable<WslDetectResult> detect_wsl_environment() {
  // All fields start as false, so each early return below leaves the later answers at "no". The
  // limits of the six commands add up to 3 + 3 + 3 + 3 + 10 + 10 = 32 s.
  WslDetectResult result;
  std::string wsl = "wsl", sc = "sc";
  std::vector<std::string> status{"--status"};
  result.wsl_installed = co_await answers(std::move(wsl), std::move(status));
  std::vector<std::string> query{"query", "vmcompute"};
  // Asked before the first early return, so the service's answer is filled in even when WSL itself
  // does not answer.
  result.vm_platform_enabled = co_await answers(std::move(sc), std::move(query));
  if (!result.wsl_installed) co_return result;
  result.distro_exists = co_await distro_exists();
  if (!result.distro_exists) co_return result;
  result.distro_running = co_await distro_running();
  if (!result.distro_running) co_return result;
  std::vector<std::string> pgrep{"pgrep", "-x", "dockerd"};
  // pgrep exits with 0 only when a process matched, and wsl_exec gives a value only for exit code
  // 0; the printed process ids are not used.
  result.dockerd_running = (co_await wsl_exec(std::move(pgrep))).has_value();
  if (!result.dockerd_running) co_return result;
  std::vector<std::string> version{"docker", "version", "--format", "{{.Server.Version}}"};
  auto text = co_await wsl_exec(std::move(version));
  // An empty answer leaves docker_version unset, so a version that is present is never an empty
  // string.
  if (text && !text->empty()) result.docker_version = std::move(*text);
  co_return result;
}

boost::asio::awaitable<bool> docker_cli_available(bool inside_distribution) {
  if (inside_distribution) {
    std::vector<std::string> args{"docker", "--version"};
    co_return (co_await wsl_exec(std::move(args))).has_value();
  }
  // No limit: the Part asks to wait for the host's own docker to end.
  ProcessSpec spec{"docker", {"--version"}};
  auto run = co_await run_process(std::move(spec));
  co_return run.succeeded();
}

}  // namespace platform
