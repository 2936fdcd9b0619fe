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

constexpr std::string_view kFilesLog = "tarnowick_lib::commands::files";

// The output of a program run in the container: standard output and error in
// the order they came, decoded once at the end so that a character split
// between two frames stays whole. The exit code plays no part.
awaitable<std::string> run_collecting(engine::Client& client, std::string container, std::vector<std::string> argv) {
  engine::ExecCreateBody body{.AttachStdout = true, .AttachStderr = true, .Cmd = std::move(argv)};
  auto id = co_await engine::api::create_exec(client, std::move(container), std::move(body));
  auto connection = co_await engine::api::start_exec(client, std::move(id), false);
  auto output = engine::api::exec_output(std::move(connection), false);
  std::string bytes;
  // No `continue` after the co_await: GCC 12 destroys the loop's locals twice then.
  for (bool more = true; more;) {
    std::optional<engine::Output> piece;
    bool skipped = false;
    try {
      piece = co_await output.next();
    } catch (const engine::EngineError& e) {
      skipped = e.kind() == engine::ErrorKind::stream;  // the engine's own error frame: skipped
      more = skipped;
    }
    if (more && !skipped) {
      if (piece) bytes += piece->bytes;
      else more = false;
    }
  }
  co_return util::utf8_lossy(bytes);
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
  // "--" ends the options: a path such as "-R" is a name, never an option.
  // Names are asked for escaped, so that a name holding a line feed cannot
  // forge entries; an ls without that option (BusyBox) is asked again plainly.
  std::vector<std::string> argv{"ls", "-la", "--quoting-style=escape", "--", path};
  auto output = co_await run_collecting(client, container, std::move(argv));
  auto names = services::ListingNames::escaped;
  if (services::refuses_quoting_style(output)) {
    std::vector<std::string> plain{"ls", "-la", "--", path};
    output = co_await run_collecting(client, std::move(container), std::move(plain));
    names = services::ListingNames::plain;
  }
  auto entries = parse_listing(output, names);
  if (!entries) co_return std::move(entries.error());
  co_return page_of(std::move(entries.value()), offset, limit);
}

awaitable<Result<void>> delete_files(engine::Client& client, std::string container, std::vector<std::string> paths) {
  logging::info(kFilesLog, "Deleting from container: {} paths: {}", container, debug_list(paths));
  std::vector<std::string> argv{"rm", "-rf", "--"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  auto output = co_await run_collecting(client, std::move(container), std::move(argv));
  if (!output.empty()) {
    logging::warn(kFilesLog, "Delete command output: {}", output);
    co_return AppError::command(output);
  }
  logging::info(kFilesLog, "Deleted {} path(s) successfully", paths.size());
  co_return Result<void>{};
}

}  // namespace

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
