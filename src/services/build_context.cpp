/*
 * Packs a folder into an uncompressed tar archive in a temporary file, leaving out what the ignore
 * rules exclude. create_build_context finds the folder, parses its .dockerignore into IgnoreRules
 * and spools through write_context_archive, where a ContextWalk recurses and streams file after
 * file into one libarchive writer. Failures inside the walk are thrown as std::runtime_error
 * naming the path, and create_build_context turns them into the error text of its result. The walk
 * relies on a canonical root, since link targets are compared with it name by name.
 */
#include "services/build_context.hpp"

#include "util/log.hpp"
#include "util/utf8.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

namespace services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBuildContextLog = "tarnowick_lib::commands::build";

// Empty pieces are skipped, so "/a//b/" gives "a", "b". The loop ends because start becomes size +
// 1 after the last piece.
std::vector<std::string> split_segments(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto slash = text.find('/', start);
    if (slash == std::string_view::npos) slash = text.size();
    if (slash > start) out.emplace_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// Names reach this already split at "/", so fnmatch needs no path flag. With flags 0 a "*" also
// matches a leading dot, and a backslash escapes the next character.
bool segment_matches(const std::string& pattern, const std::string& name) {
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

// "**" takes any number of names, except at the end, where it needs one
// ("dir/**" is what is inside dir, not dir itself).
bool segments_match(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string>& path,
                    std::size_t i) {
  if (p == pattern.size()) return i == path.size();
  if (pattern[p] == "**") {
    if (p + 1 == pattern.size()) return i < path.size();
    for (std::size_t k = i; k <= path.size(); ++k)
      if (segments_match(pattern, p + 1, path, k)) return true;
    return false;
  }
  if (i == path.size() || !segment_matches(pattern[p], path[i])) return false;
  return segments_match(pattern, p + 1, path, i + 1);
}

std::string system_text(int error) { return std::strerror(error); }

struct ContextWalk {
  const IgnoreRules& rules;
  archive* out;
  fs::path root;                   // canonical context folder
  // Holds the device and inode of the folders from the root down to the current one, not of all
  // folders seen. Two sibling links to one folder are therefore both archived, while a link to an
  // ancestor is refused.
  std::set<std::pair<dev_t, ino_t>> open_dirs{};  // the folders being walked, against link cycles
  std::vector<char> buffer = std::vector<char>(256 * 1024);

  [[noreturn]] void fail(std::string text) { throw std::runtime_error(std::move(text)); }

  // Compares whole path components, so with root /ctx the target /ctx-old/f is outside although
  // the text begins alike. Both paths must be canonical, or a ".." could pass.
  bool inside_root(const fs::path& target) const {
    auto r = root.begin();
    auto t = target.begin();
    for (; r != root.end(); ++r, ++t)
      if (t == target.end() || *r != *t) return false;
    return true;
  }

  // libarchive's codes fall as severity rises, so a result of ARCHIVE_WARN itself is tolerated and
  // anything below it throws.
  void check_archive(int rc, const std::string& rel) {
    if (rc < ARCHIVE_WARN) fail(fmt::format("{}: {}", rel, archive_error_string(out) ? archive_error_string(out) : "archive write failed"));
  }

  // Opens through links, so a link to a file is stored as that file's content under the link's own
  // name. The descriptor is closed by hand before each throw, as nothing else owns it.
  void add_file(const fs::path& path, const std::string& rel) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(fmt::format("{}: {}", rel, system_text(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      // Saved first because close may overwrite errno.
      int e = errno;
      ::close(fd);
      fail(fmt::format("{}: {}", rel, system_text(e)));
    }
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, rel.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, st.st_mode & 0777);
    archive_entry_set_size(entry, st.st_size);
    archive_entry_set_mtime(entry, st.st_mtime < 0 ? 0 : st.st_mtime, 0);
    int rc = archive_write_header(out, entry);
    archive_entry_free(entry);
    if (rc < ARCHIVE_WARN) {
      ::close(fd);
      check_archive(rc, rel);
    }
    // A file that grows while it is read keeps its announced size; one that
    // shrinks is padded by the archive writer.
    std::int64_t left = st.st_size;
    // Reads no more than the announced size: with st_size 300000 the first read asks for 262144
    // bytes and, if that is filled, the next for 37856. The tar header is already written, so the
    // size can no longer change.
    while (left > 0) {
      auto n = ::read(fd, buffer.data(), std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(left)));
      if (n < 0) {
        if (errno == EINTR) continue;
        int e = errno;
        ::close(fd);
        fail(fmt::format("{}: {}", rel, system_text(e)));
      }
      if (n == 0) break;
      if (archive_write_data(out, buffer.data(), static_cast<std::size_t>(n)) < 0) {
        ::close(fd);
        // The fatal code is passed only to make check_archive throw with the writer's own message.
        check_archive(ARCHIVE_FATAL, rel);
      }
      left -= n;
    }
    ::close(fd);
    check_archive(archive_write_finish_entry(out), rel);
  }

  // Recurses depth first; prefix is the path below the root, empty for the root itself. Folders
  // get no entry of their own, so an empty one leaves no trace in the archive.
  void walk(const fs::path& dir, const std::string& prefix) {
    struct stat here {};
    if (::stat(dir.c_str(), &here) != 0) fail(fmt::format("{}: {}", prefix.empty() ? "." : prefix, system_text(errno)));
    auto key = std::pair{here.st_dev, here.st_ino};
    open_dirs.insert(key);
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) fail(fmt::format("{}: {}", prefix.empty() ? "." : prefix, ec.message()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) fail(fmt::format("{}: {}", prefix.empty() ? "." : prefix, ec.message()));
      const fs::path& entry = it->path();
      std::string name = entry.filename().string();
      std::string rel = prefix.empty() ? name : prefix + "/" + name;
      if (!util::is_valid_utf8(rel)) fail(fmt::format("{}: the name is not valid UTF-8", rel));
      std::error_code sec;
      auto link_status = fs::symlink_status(entry, sec);
      bool is_link = !sec && fs::is_symlink(link_status);
      // Follows links, unlike the call above, so a link to a folder counts as a folder for the
      // rules and for the descent.
      auto status = fs::status(entry, sec);
      bool is_dir = !sec && fs::is_directory(status);
      // Comes before the link checks, so an ignored link that dangles or leaves the context does
      // no harm. Skipping a folder here also means a "!" rule for something inside it is never
      // consulted.
      if (rules.excludes(rel, is_dir)) continue;
      if (is_link) {
        std::error_code cec;
        auto target = fs::canonical(entry, cec);
        if (cec) fail(fmt::format("{}: the link's target does not exist", rel));
        if (!inside_root(target)) fail(fmt::format("{}: the link points outside the build context", rel));
      } else if (sec) {
        fail(fmt::format("{}: {}", rel, sec.message()));
      }
      if (is_dir) {
        struct stat st {};
        // For a/loop pointing to "..", the target is the root: inside the context, yet already in
        // open_dirs. Without this check the recursion would not end by itself.
        if (::stat(entry.c_str(), &st) == 0 && open_dirs.contains({st.st_dev, st.st_ino}))
          fail(fmt::format("{}: the link leads back into a folder that contains it", rel));
        walk(entry, rel);
      } else if (fs::is_regular_file(status)) {
        add_file(entry, rel);
      }
      // Sockets, pipes and devices have no content to send.
    }
    open_dirs.erase(key);
  }
};

}  // namespace

// "docker/Dockerfile" gives "docker". A given context_path is returned unchanged, even when empty;
// a parent folder that is not valid UTF-8 falls back to ".".
std::string resolve_context_path(std::string_view dockerfile_path, const std::optional<std::string>& context_path) {
  if (context_path) return *context_path;
  fs::path parent = fs::path(dockerfile_path).parent_path();
  std::string text = parent.string();
  if (text.empty() || !util::is_valid_utf8(text)) return ".";
  return text;
}

// Order matters here: blanks are trimmed first, then "!" or an escaped first character is taken
// off, then trailing slashes, and only then is the rule tested for a remaining "/".
void IgnoreRules::add_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Trailing blanks go unless the last one is escaped.
  while (!line.empty() && line.back() == ' ' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
    line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return;
  Rule rule;
  if (line.front() == '!') {
    rule.negated = true;
    line.remove_prefix(1);
  } else if (line.size() >= 2 && line.front() == '\\' && (line[1] == '#' || line[1] == '!')) {
    line.remove_prefix(1);
  }
  if (!line.empty() && line.back() == '/') {
    rule.dir_only = true;
    while (!line.empty() && line.back() == '/') line.remove_suffix(1);
  }
  if (line.empty()) return;
  // Tested after trailing slashes are gone, so "build/" stays unanchored and becomes "**",
  // "build", matching at any depth. "/build" keeps its slash and matches only at the root.
  bool anchored = line.find('/') != std::string_view::npos;
  rule.segments = split_segments(line);
  if (rule.segments.empty()) return;
  if (!anchored) rule.segments.insert(rule.segments.begin(), "**");
  rules_.push_back(std::move(rule));
}

bool IgnoreRules::excludes(std::string_view relative, bool is_dir) const {
  if (rules_.empty()) return false;
  auto path = split_segments(relative);
  // Goes backwards so that the last matching rule decides: after "*.log" and "!keep.log", keep.log
  // meets the negated rule first and is kept.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    // A leading "**" of an unanchored rule may also take no folder at all.
    if (segments_match(it->segments, 0, path, 0)) return !it->negated;
  }
  return false;
}

IgnoreRules read_ignore_rules(const fs::path& ignore_file) {
  IgnoreRules rules;
  std::error_code ec;
  if (!fs::exists(ignore_file, ec)) return rules;
  std::ifstream in(ignore_file);
  if (!in) {
    logging::warn(kBuildContextLog, "No .dockerignore file");
    return rules;
  }
  std::string line;
  while (std::getline(in, line)) rules.add_line(line);
  if (in.bad()) logging::warn(kBuildContextLog, "No .dockerignore file");
  return rules;
}

void write_context_archive(const fs::path& dir, const IgnoreRules& rules, int out_fd) {
  archive* out = archive_write_new();
  if (!out) throw std::runtime_error("the archive writer cannot start");
  // Frees the writer on each way out, including a throw from the walk. The descriptor stays the
  // caller's to close.
  struct Closer {
    archive* a;
    ~Closer() { archive_write_free(a); }
  } closer{out};
  archive_write_set_format_gnutar(out);
  archive_write_add_filter_none(out);
  archive_write_set_bytes_per_block(out, 64 * 1024);
  // Keeps the last block from being padded out to the full 64 KiB.
  archive_write_set_bytes_in_last_block(out, 1);
  if (archive_write_open_fd(out, out_fd) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(out) ? archive_error_string(out) : "the archive cannot be written");
  std::error_code ec;
  auto root = fs::canonical(dir, ec);
  if (ec) throw std::runtime_error(fmt::format("{}: {}", dir.string(), ec.message()));
  ContextWalk walk{rules, out, root};
  walk.walk(root, "");
  if (archive_write_close(out) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(out) ? archive_error_string(out) : "the archive cannot be finished");
}

ContextResult create_build_context(const std::string& context) {
  std::error_code ec;
  auto status = fs::status(context, ec);
  if (ec || !fs::exists(status)) return {nullptr, fmt::format("Context path does not exist: {}", context)};
  fs::path dir = context;
  if (fs::is_regular_file(status)) {
    dir = fs::path(context).parent_path();
    if (dir.empty()) dir = ".";
  }
  auto rules = read_ignore_rules(dir / ".dockerignore");

  std::string pattern = (fs::temp_directory_path(ec) / "tarnowick-context-XXXXXX").string();
  // mkstemp creates the file and writes the chosen name over the X's in pattern, so pattern must
  // be read after this call.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {nullptr, fmt::format("the context cannot be spooled: {}", system_text(errno))};
  auto archive = std::make_shared<SpooledArchive>(pattern);
  try {
    write_context_archive(dir, rules, fd);
  } catch (const std::exception& e) {
    ::close(fd);
    return {nullptr, e.what()};
  }
  // A delayed write error can first show at close, so success is reported only after it.
  if (::close(fd) != 0) return {nullptr, fmt::format("the context cannot be spooled: {}", system_text(errno))};
  return {std::move(archive), {}};
}

}  // namespace services
