#include "commands/files.hpp"

#include "engine/api/exec.hpp"
#include "engine/client.hpp"
#include "engine/error.hpp"
#include "services/container_path.hpp"
#include "state/app_state.hpp"
#include "state/with_engine.hpp"
#include "util/log.hpp"
#include "util/trim.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

constexpr std::string_view kTarget = "tarnowick_lib::commands::files";

// The output of a program run in the container: standard output and error in
// the order they came, decoded once at the end so that a character split
// between two frames stays whole. The exit code plays no part.
awaitable<std::string> run_collecting(engine::Client& client, std::string container, std::vector<std::string> argv) {
  engine::ExecCreateBody body{.AttachStdout = true, .AttachStderr = true, .Cmd = std::move(argv)};
  auto id = co_await engine::api::create_exec(client, std::move(container), std::move(body));
  auto connection = co_await engine::api::start_exec(client, std::move(id), false);
  auto output = engine::api::exec_output(std::move(connection), false);
  std::string bytes;
  for (;;) {
    std::optional<engine::Output> piece;
    try {
      piece = co_await output.next();
    } catch (const engine::EngineError& e) {
      if (e.kind() == engine::ErrorKind::stream) continue;  // the engine's own error frame: skipped
      break;
    }
    if (!piece) break;
    bytes += piece->bytes;
  }
  co_return util::utf8_lossy(bytes);
}

struct Word {
  std::size_t start;
  std::string_view text;
};

std::vector<Word> words_of(std::string_view line) {
  std::vector<Word> out;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && !space(line[i])) ++i;
    out.push_back({start, line.substr(start, i - start)});
  }
  return out;
}

std::uint64_t size_of(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty()) return 0;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc{} || end != word.data() + word.size()) return 0;
  return v;
}

// ["/a", "b \"c\""] as the paths are logged.
std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

awaitable<Result<FileListResult>> list_files(engine::Client& client, std::string container, std::string path,
                                             std::uint64_t offset, std::uint64_t limit) {
  std::vector<std::string> argv{"ls", "-la", std::move(path)};
  auto output = co_await run_collecting(client, std::move(container), std::move(argv));
  auto entries = parse_listing(output);
  if (!entries) co_return std::move(entries.error());
  co_return page_of(std::move(entries.value()), offset, limit);
}

awaitable<Result<void>> delete_files(engine::Client& client, std::string container, std::vector<std::string> paths) {
  logging::info(kTarget, "Deleting from container: {} paths: {}", container, debug_list(paths));
  std::vector<std::string> argv{"rm", "-rf"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  auto output = co_await run_collecting(client, std::move(container), std::move(argv));
  if (!output.empty()) {
    logging::warn(kTarget, "Delete command output: {}", output);
    co_return AppError::command(output);
  }
  logging::info(kTarget, "Deleted {} path(s) successfully", paths.size());
  co_return Result<void>{};
}

}  // namespace

bool is_mode_text(std::string_view w) {
  if (w.size() < 10 || w.size() > 11) return false;
  if (std::string_view("-dlcbpsD").find(w[0]) == std::string_view::npos) return false;
  for (std::size_t i = 1; i < 10; ++i)
    if (std::string_view("rwxsStTlL-").find(w[i]) == std::string_view::npos) return false;
  return w.size() == 10 || w[10] == '+' || w[10] == '.' || w[10] == '@';
}

std::optional<FileEntry> parse_ls_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  auto words = words_of(line);
  if (words.empty() || !is_mode_text(words[0].text)) return std::nullopt;
  const std::string_view mode = words[0].text;
  bool device = mode[0] == 'c' || mode[0] == 'b';
  // mode, links, owner, group, size (a device's "major, minor"), month, day, time or year, then the name.
  std::size_t name_word = 8;
  if (device && words.size() > 4 && words[4].text.ends_with(',')) name_word = 9;
  if (words.size() <= name_word) return std::nullopt;
  std::string name(line.substr(words[name_word].start));
  if (name == "." || name == "..") return std::nullopt;
  FileEntry e;
  e.permissions = std::string(mode);
  e.is_dir = mode[0] == 'd';
  e.size = device ? 0 : size_of(words[4].text);
  if (mode[0] == 'l') {
    auto arrow = name.find(" -> ");
    if (arrow != std::string::npos) {
      e.symlink = name.substr(arrow + 4);
      name.resize(arrow);
    }
  }
  e.name = std::move(name);
  return e;
}

Result<std::vector<FileEntry>> parse_listing(std::string_view output) {
  std::vector<FileEntry> out;
  bool listing = false;
  std::size_t start = 0;
  while (start <= output.size()) {
    auto nl = output.find('\n', start);
    auto line = output.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto words = words_of(line);
    if (!words.empty() && is_mode_text(words[0].text)) {
      listing = true;
      if (auto e = parse_ls_line(line)) out.push_back(std::move(*e));
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (!listing) {
    auto text = util::trim_whitespace(output);
    if (!text.empty()) return AppError::command(std::string(text));
  }
  return out;
}

FileListResult page_of(std::vector<FileEntry> entries, std::uint64_t offset, std::uint64_t limit) {
  FileListResult r;
  r.total = entries.size();
  auto from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, entries.size()));
  auto to = static_cast<std::size_t>(std::min<std::uint64_t>(entries.size(), from + std::min<std::uint64_t>(limit, entries.size())));
  r.files.assign(std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(from)),
                 std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(to)));
  r.has_more = offset + r.files.size() < r.total;
  return r;
}

void register_files_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  using Count = std::optional<std::uint64_t>;

  table.add_task("list_container_files", params<std::string, std::string, Count, Count>("containerId", "path", "offset", "limit"),
                 [](AppState& app, std::string container, std::string path, Count offset, Count limit) {
                   return state::with_engine(app, list_files, std::move(container), std::move(path), offset.value_or(0),
                                             limit.value_or(50));
                 });
  table.add_task("delete_container_files", params<std::string, std::vector<std::string>>("containerId", "paths"),
                 [](AppState& app, std::string container, std::vector<std::string> paths) -> awaitable<Result<void>> {
                   if (paths.empty()) co_return Result<void>{};
                   // "//", "/." or "/tmp/.." name the root as well: rm -rf on them empties the container.
                   for (auto& p : paths) {
                     p = services::clean_container_path(p);
                     if (p == "/") co_return AppError::command("Cannot delete root directory");
                   }
                   co_return co_await state::with_engine(app, delete_files, std::move(container), std::move(paths));
                 });
}

}  // namespace commands
