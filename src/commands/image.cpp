/*
 * Binds the image commands to the engine in use. Most handlers pass an api function and its
 * arguments to with_engine, which supplies the client; the helpers here wrap the calls that need a
 * log line, a reshaped answer or work on local files. Import and export check the local file off
 * the coroutine before the engine is asked for anything, then separate file errors from engine
 * errors by the kind of the exception.
 */
#include "commands/image.hpp"

#include "engine/api/images.hpp"
#include "engine/client.hpp"
#include "platform/chosen_files.hpp"
#include "state/app_state.hpp"
#include "state/close_channel.hpp"
#include "state/with_engine.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace commands {

namespace {

namespace api = engine::api;
using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

constexpr std::string_view kImageLog = "tarnowick_lib::commands::image";

// Must be called straight after the failing operation, since any later library call may overwrite
// errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

awaitable<Result<void>> tag_image(engine::Client& client, std::string image, api::TagImageOptions options) {
  // Repo and tag are copied because options is moved into the request below. The "latest" serves
  // the log line only: with repo "app" and no tag the log says "app:latest" while the request goes
  // out with the tag still absent.
  std::string tag = options.tag.value_or("latest");
  std::string repo = options.repo;
  co_await api::tag_image(client, image, std::move(options));
  logging::info(kImageLog, "Image tagged: {} -> {}:{}", image, repo, tag);
  co_return Result<void>{};
}

awaitable<ImagePruneResult> prune_images(engine::Client& client, std::optional<api::PruneImagesOptions> options) {
  auto reply = co_await api::prune_images_with(client, std::move(options));
  // A reply that does not state the reclaimed space counts as 0 bytes freed.
  co_return ImagePruneResult{api::deleted_images(reply), reply.SpaceReclaimed.value_or(0)};
}

// The archive is opened first, so a file that cannot be read sends nothing;
// one that fails or shrinks while it is sent is an IoError, never a success.
awaitable<Result<void>> import_image(engine::Client& client, std::string source, bool quiet) {
  // Only a regular file: a FIFO would hold the reader until someone writes to it.
  auto open = [source]() -> std::optional<std::string> {
    try {
      // Opened only as a test and dropped at once; load_image is given the path, not this handle.
      // The closure returns the reason for a refusal, so nullopt means the file can be read.
      platform::ChosenFile::open(source);
    } catch (const platform::FileRefused& e) {
      return e.what();
    }
    return std::nullopt;
  };
  if (auto failed = co_await runtime::run_blocking(std::move(open)))
    co_return AppError::io_error(dispatch::WrappedError(fmt::format("Cannot read {}: {}", source, *failed)));
  try {
    co_await api::load_image(client, source, quiet);
  } catch (const engine::EngineError& e) {
    // Only errors about the local file are turned into an IoError here. All others are rethrown
    // unchanged, so that engine failures leave this function as exceptions.
    if (e.kind() != engine::ErrorKind::file) throw;
    logging::error(kImageLog, "Error reading image file: {}", e.what());
    co_return AppError::io_error(dispatch::WrappedError(e.what()));
  }
  co_return Result<void>{};
}

// The target must be creatable before anything is asked of the engine. The
// archive is written beside it and renamed into place once whole, so an
// earlier file of that name survives any failure.
awaitable<Result<ExportImageResult>> export_image(engine::Client& client, std::string image, std::string save_path) {
  // Tries out the folder by creating the neighbour file, "out.tar.part" for "out.tar", so the
  // target itself is never touched. An error code means failure, nullopt success.
  auto probe = [save_path]() -> std::optional<std::error_code> {
    std::filesystem::path beside = save_path + ".part";
    {
      std::ofstream out(beside, std::ios::binary | std::ios::app);
      // Append mode creates the file when it is absent and does not truncate one that exists. The
      // stream closes at the end of this block, before the removal, because Windows refuses to
      // delete an open file.
      if (!out) return last_error();
    }
    std::error_code ignored;
    // The test has already succeeded by now, so a failed removal does not count against it.
    std::filesystem::remove(beside, ignored);
    return std::nullopt;
  };
  auto refused = [save_path] { return platform::save_target_problem(save_path); };
  // Asked before the probe runs, so a target that is refused outright leaves no trace in its
  // folder.
  if (auto problem = co_await runtime::run_blocking(std::move(refused)))
    co_return AppError::io_error(dispatch::WrappedError(fmt::format("Cannot write {}: {}", save_path, *problem)));
  if (auto failed = co_await runtime::run_blocking(std::move(probe))) co_return AppError::io_error(*failed);
  try {
    co_await api::export_image(client, image, save_path);
  } catch (const engine::EngineError& e) {
    // As in import_image, only file errors become an IoError; the rest go on to the caller.
    if (e.kind() != engine::ErrorKind::file) throw;
    co_return AppError::io_error(dispatch::WrappedError(e.what()));
  }
  logging::info(kImageLog, "Image exported to: {}", save_path);
  co_return ExportImageResult{true, "Image exported successfully to " + save_path, save_path};
}

}  // namespace

// Inside the handlers the plain names tag_image, prune_images, import_image and export_image mean
// the helpers above, while the api:: ones go to the engine directly.
void register_image_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  using state::with_engine;

  table.add_task("list_image", params<>(), [](AppState& app) { return with_engine(app, api::list_images); });
  table.add_task("inspect_image", params<std::string>("image"), [](AppState& app, std::string image) {
    return with_engine(app, api::inspect_image_record, std::move(image));
  });
  table.add_task("image_history", params<std::string>("image"), [](AppState& app, std::string image) {
    return with_engine(app, api::image_history, std::move(image));
  });
  table.add_task("inspect_registry_image", params<std::string>("image"), [](AppState& app, std::string image) {
    return with_engine(app, api::inspect_registry_image, std::move(image));
  });
  table.add_task("search_images", params<std::string>("term"), [](AppState& app, std::string term) {
    return with_engine(app, api::search_images, std::move(term));
  });
  table.add_task("remove_image", params<std::string, std::optional<api::RemoveImageOptions>>("image", "options"),
                 [](AppState& app, std::string image, std::optional<api::RemoveImageOptions> options) {
                   // Awaits the removal and drops whatever it yields, so the command answers with
                   // no value.
                   auto body = [](engine::Client& client, std::string image,
                                  std::optional<api::RemoveImageOptions> options) -> awaitable<void> {
                     co_await api::remove_image(client, std::move(image), std::move(options));
                   };
                   return with_engine(app, body, std::move(image), std::move(options));
                 });
  table.add_task("tag_image", params<std::string, api::TagImageOptions>("image", "options"),
                 [](AppState& app, std::string image, api::TagImageOptions options) {
                   return with_engine(app, tag_image, std::move(image), std::move(options));
                 });
  table.add_task("prune_images", params<std::optional<api::PruneImagesOptions>>("options"),
                 [](AppState& app, std::optional<api::PruneImagesOptions> options) {
                   return with_engine(app, prune_images, std::move(options));
                 });
  table.add_task("import_image", params<std::string, std::optional<api::ImportImageOptions>>("source", "options"),
                 [](AppState& app, std::string source, std::optional<api::ImportImageOptions> options) {
                   // Quiet is true only when options are given and set it to true; missing options
                   // and a missing quiet field both mean false.
                   bool quiet = options && options->quiet.value_or(false);
                   return with_engine(app, import_image, std::move(source), quiet);
                 });
  table.add_task("export_image", params<std::string, api::ExportImageOptions>("image", "options"),
                 [](AppState& app, std::string image, api::ExportImageOptions options) {
                   return with_engine(app, export_image, std::move(image), std::move(options.save_path));
                 });
  // A pull that has ended, or an id never filed, is no error.
  table.add_task("cancel_pull_image", params<std::string>("taskId"),
                 [](AppState& app, std::string task_id) -> awaitable<Result<void>> {
                   // Goes through the channel filed under the task id and not through with_engine,
                   // so a pull can be cancelled without first obtaining an engine client.
                   co_return co_await state::close_channel(app, state::ChannelKind::PullImage, task_id);
                 });
}

}  // namespace commands
