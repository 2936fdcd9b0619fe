/*
 * Keeps host keys in a text file and decides whether an offered key is new, the same or different.
 * check_host_key takes file_mutex, looks the host up through recorded_host_key and find, and
 * writes an entry only when none matched. The lookup and the write must stay under that one lock,
 * because record_host_key takes none itself and rewrites the whole file from what it read. A
 * changed key is reported with the recorded one, and the file stays as it was.
 */
#include "forward/known_hosts.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace forward {

namespace {

namespace fs = std::filesystem;

std::mutex file_mutex;

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Compares whole comma-separated entries, with no wildcards or case folding: "a,[b]:2222" matches
// "[b]:2222" but neither "b" nor "[b]".
bool names_match(std::string_view patterns, std::string_view name) {
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t comma = patterns.find(',', start);
    std::string_view one = patterns.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (one == name) return true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw KnownHostsError(fmt::format("write failed: {}", std::strerror(errno)));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::optional<HostKey> find(std::string_view text, const std::string& name) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // start moves on before the skip below, so a line that is passed over is not read again.
    start = end == std::string_view::npos ? text.size() : end + 1;
    // A carriage return from Windows line ends would stick to the last field and could make a
    // known key look changed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto f = fields(line);
    // A usable line has a name, a type and a key; later fields, such as a comment, are ignored.
    if (f.size() < 3 || f[0].starts_with('#') || f[0].starts_with('@') || f[0].starts_with('|')) continue;
    if (names_match(f[0], name)) return HostKey{std::string(f[1]), std::string(f[2])};
  }
  return std::nullopt;
}

}  // namespace

std::string known_hosts_name(std::string_view host, std::uint16_t port) {
  if (port == 22) return std::string(host);
  return fmt::format("[{}]:{}", host, port);
}

std::optional<HostKey> recorded_host_key(const fs::path& file, std::string_view host, std::uint16_t port) {
  return find(read_all(file), known_hosts_name(host, port));
}

void record_host_key(const fs::path& file, std::string_view host, std::uint16_t port, const HostKey& key) {
  std::error_code ec;
  const fs::path folder = file.parent_path();
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) throw KnownHostsError(fmt::format("cannot create {}: {}", folder.string(), ec.message()));
    ::chmod(folder.c_str(), 0700);
  }
  std::string text = read_all(file);
  // Without this the new entry would join an unfinished last line and spoil both.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += fmt::format("{} {} {}\n", known_hosts_name(host, port), key.type, key.base64);

  // Beside the target, so the rename stays within one file system and replaces the file in one
  // step. The fsync comes before the rename, so the final name is not given to data still waiting
  // to reach the disk.
  const fs::path temp = file.string() + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw KnownHostsError(fmt::format("cannot write {}: {}", temp.string(), std::strerror(errno)));
  try {
    ::fchmod(fd, 0600);
    write_all(fd, text);
    if (::fsync(fd) != 0) throw KnownHostsError(fmt::format("fsync failed: {}", std::strerror(errno)));
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    // Saved first, because unlink can overwrite errno.
    int err = errno;
    ::unlink(temp.c_str());
    throw KnownHostsError(fmt::format("cannot replace {}: {}", file.string(), std::strerror(err)));
  }
}

HostKeyCheck check_host_key(const fs::path& file, std::string_view host, std::uint16_t port, const HostKey& offered) {
  std::lock_guard lock(file_mutex);
  auto recorded = recorded_host_key(file, host, port);
  if (!recorded) {
    record_host_key(file, host, port, offered);
    return {HostKeyVerdict::recorded, std::nullopt};
  }
  if (*recorded == offered) return {HostKeyVerdict::known, std::nullopt};
  return {HostKeyVerdict::changed, std::move(recorded)};
}

}  // namespace forward
