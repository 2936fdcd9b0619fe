#include "commands/backup.hpp"

#include "build_settings.hpp"
#include "engine/api/archive.hpp"
#include "engine/api/containers.hpp"
#include "engine/api/images.hpp"
#include "engine/client.hpp"
#include "engine/models/common.hpp"
#include "platform/chosen_files.hpp"
#include "platform/folders.hpp"
#include "registry/image_pull.hpp"
#include "services/archive_transfer.hpp"
#include "services/backup_helpers.hpp"
#include "state/client_registry.hpp"
#include "state/close_channel.hpp"
#include "util/oneshot.hpp"
#include "util/rfc3339.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>

namespace commands {

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using asio::awaitable;
using dispatch::AppError;
using dispatch::ChannelPtr;
using dispatch::Result;
using dispatch::WrappedError;
using engine::EngineError;
using engine::Json;
using namespace services::backup;

constexpr std::string_view kBackupCancelled = "Backup cancelled";
constexpr std::string_view kRestoreCancelled = "Restore cancelled";

AppError io_failure(std::string text) { return AppError::io_error(WrappedError(std::move(text))); }

// ---------------------------------------------------------------- shared pieces

// A fresh owner-only folder ".tmpXXXXXX" in "staging" of the application's
// data folder (the system's temporary folder when there is none), deleted
// with its content when the holder goes. Not the temporary folder first: it
// is often a small file system in memory, and an image or a volume staged
// there takes the machine's memory with it.
class WorkingFolder {
 public:
  static Result<std::unique_ptr<WorkingFolder>> create() {
    std::error_code ec;
    fs::path base;
    if (auto data = platform::app_data_dir(build_settings::identifier)) {
      base = *data / "staging";
      fs::create_directories(base, ec);
      if (!ec) fs::permissions(base, fs::perms::owner_all, ec);
      if (ec) base.clear();
    }
    if (base.empty()) base = fs::temp_directory_path(ec);
    if (ec) return AppError::io_error(ec);
    std::string name = (base / ".tmpXXXXXX").string();
    if (!::mkdtemp(name.data())) return AppError::io_error(std::error_code(errno, std::generic_category()));
    return std::unique_ptr<WorkingFolder>(new WorkingFolder(name));
  }
  ~WorkingFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit WorkingFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// The body of a run that must not throw: the race against the cancel signal
// waits for the first side that succeeds, so a throwing run would leave it
// waiting for a cancel that never comes.
template <class T>
awaitable<Result<T>> guarded(awaitable<Result<T>> run) {
  try {
    co_return co_await std::move(run);
  } catch (const AppError& e) {
    co_return e;
  } catch (const EngineError& e) {
    co_return engine_failure(e);
  } catch (const std::exception& e) {
    co_return AppError::other(e.what());
  }
}

// The run, or nothing when the cancel signal came first (the run is then
// dropped at the wait it was in).
template <class T>
awaitable<std::optional<Result<T>>> race(awaitable<Result<T>> run, util::OneshotReceiver& cancel) {
  using namespace asio::experimental::awaitable_operators;
  auto working = guarded(std::move(run));
  auto waiting = cancel.wait();
  auto first = co_await (std::move(working) || std::move(waiting));
  if (first.index() == 1) co_return std::nullopt;
  co_return std::move(std::get<0>(first));
}

// Requests the engine carries out whole once it has them, whatever becomes
// of the run that sent them. Each goes out on a task of its own, so a cancel
// that drops the run while it waits for the answer leaves the request
// running; the clean-up waits for it to end before it undoes what the
// request made. Otherwise an undo that came first would find nothing to
// remove (the commit or the volume not made yet), and the object would
// appear a moment later and stay.
class Flights {
 public:
  // The engine's answer, or its error thrown, as client.request() gives them.
  awaitable<engine::Reply> send(engine::Client& client, engine::Request request) {
    co_return co_await run(client, client.request(std::move(request)));
  }
  // Any work on `client` carried the same way: its result, or its exception
  // thrown. The task keeps the client alive until the work has ended.
  template <class T>
  awaitable<T> run(engine::Client& client, awaitable<T> work) {
    auto flight = std::make_shared<Flight>();
    auto [done, ended] = util::make_oneshot();
    flight->ended = std::move(ended);
    flights_.push_back(flight);
    auto result = std::make_shared<std::optional<T>>();
    asio::co_spawn(co_await asio::this_coro::executor,
                   carry(client.shared_from_this(), std::move(work), result, flight, std::move(done)), asio::detached);
    co_await flight->ended.wait();
    if (flight->failure) std::rethrow_exception(flight->failure);
    co_return std::move(**result);
  }
  // Waits until every request sent has ended, or `limit` has passed.
  awaitable<void> settle(std::chrono::milliseconds limit) {
    using namespace asio::experimental::awaitable_operators;
    auto executor = co_await asio::this_coro::executor;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (auto& flight : flights_) {
      if (flight->ended.done()) continue;
      asio::steady_timer timer(executor, until);
      auto ended = flight->ended.wait();
      auto timeout = timer.async_wait(asio::use_awaitable);
      co_await (std::move(ended) || std::move(timeout));
    }
  }

 private:
  struct Flight {
    util::OneshotReceiver ended;
    std::exception_ptr failure;
  };
  // `keep` comes first so that it outlives the work's frame, which refers to
  // the client.
  template <class T>
  static awaitable<void> carry(std::shared_ptr<engine::Client> keep, awaitable<T> work,
                               std::shared_ptr<std::optional<T>> result, std::shared_ptr<Flight> flight,
                               util::OneshotSender done) {
    try {
      result->emplace(co_await std::move(work));
    } catch (...) {
      flight->failure = std::current_exception();
    }
    done.fire();
  }
  std::vector<std::shared_ptr<Flight>> flights_;
};

// How long a clean-up waits for the requests of a dropped run.
constexpr std::chrono::seconds kSettleLimit{60};

awaitable<void> attempt(engine::Client& client, engine::Request request) {
  try {
    co_await client.request(std::move(request));
  } catch (const EngineError&) {
  }
}

awaitable<bool> exists(engine::Client& client, engine::Request request) {
  try {
    co_await client.json(std::move(request));
    co_return true;
  } catch (const EngineError&) {
    co_return false;
  }
}

// The id of the image a reference names; nothing when there is none.
awaitable<std::optional<std::string>> image_id(engine::Client& client, std::string reference) {
  try {
    auto record = co_await client.json(engine::api::inspect_image_request(reference));
    if (record.is_object() && record.contains("Id") && record["Id"].is_string()) co_return record["Id"].get<std::string>();
  } catch (const EngineError&) {
  }
  co_return std::nullopt;
}

engine::Request volume_request(std::string_view name) { return engine::Request{.path = engine::path({"volumes", name})}; }
engine::Request network_request(std::string_view name) {
  return engine::Request{.path = engine::path({"networks", name})};
}

const Json* member(const Json& value, const char* pointer) {
  Json::json_pointer p(pointer);
  if (!value.contains(p)) return nullptr;
  return &value.at(p);
}

std::string text_at(const Json& value, const char* pointer, std::string fallback) {
  const Json* found = member(value, pointer);
  return found && found->is_string() ? found->get<std::string>() : std::move(fallback);
}

awaitable<void> ensure_helper_image(engine::Client& client, std::uint32_t current, std::uint32_t total,
                                    ChannelPtr channel) {
  auto inspect = engine::api::inspect_image_request(kHelperImage);
  if (co_await exists(client, std::move(inspect))) co_return;
  send_stage(channel, "Pulling helper image", current, total);
  std::string image(kHelperImage);
  std::optional<engine::DockerCredentials> anonymous;
  auto lines = co_await engine::api::pull_image(client, std::move(image), std::move(anonymous));
  while (auto document = co_await lines.next()) {
    registry::PullItem item = [&]() -> registry::PullItem {
      try {
        return engine::read_model<engine::CreateImageInfo>(*document);
      } catch (const EngineError& e) {
        return e;
      }
    }();
    item = registry::pull_error_to_result(std::move(item));
    if (!item) throw item.error();
  }
}

// The helper a run had under way when it stopped: its name from before the
// create request, its id once the engine answered.
struct HelperInUse {
  std::string ref;
  bool made = false;
};

// Removes the helper of a run that was dropped. The engine may still be
// working on the request the run left (a create, a start), so the removal is
// tried until the helper is gone, and a helper known only by name is waited
// for a moment in case its create is still on its way.
awaitable<void> remove_abandoned_helper(engine::Client& client, HelperInUse helper) {
  constexpr int kTries = 30;
  constexpr std::chrono::milliseconds kPause{100};
  auto executor = co_await asio::this_coro::executor;
  for (int i = 0; i < kTries; ++i) {
    co_await remove_helper_container(client, helper.ref);
    auto inspect = engine::Request{.path = engine::path({"containers", helper.ref, "json"})};
    bool still = co_await exists(client, std::move(inspect));
    if (!still && (helper.made || i >= 10)) co_return;
    asio::steady_timer pause(executor, kPause);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

// ---------------------------------------------------------------- backup

// What the run leaves for the command's clean-up to undo. Each is recorded
// before its request goes out, and the request is sent through `flights`.
struct BackupUndo {
  bool paused = false;
  std::optional<std::string> committed;
  std::optional<HelperInUse> helper;
  Flights flights;
};

std::string utc_stamp() {
  std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
  return stamp;
}

Result<void> write_file(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return io_failure(fmt::format("Cannot write {}: {}", file.string(), std::strerror(errno)));
  return {};
}

// One volume through a read-only helper into "volumes/{name}.tar.gz"; the
// uncompressed size. The helper is removed whatever happens.
awaitable<Result<std::uint64_t>> back_up_volume(engine::Client& client, const std::string& volume,
                                                const fs::path& staging, std::optional<HelperInUse>& in_use) {
  std::vector<std::string> sleep{"sleep", "infinity"};
  std::string helper;
  try {
    std::string mode = "ro";
    auto note = [&in_use](const std::string& ref) { in_use = HelperInUse{ref, in_use.has_value()}; };
    std::function<void(const std::string&)> created = note;
    helper = co_await create_helper_container(client, volume, std::move(mode), std::move(sleep), false, std::move(created));
  } catch (const EngineError& e) {
    co_return engine_failure(e);
  }
  in_use = HelperInUse{helper, true};
  auto size = std::make_shared<std::uint64_t>(0);
  std::optional<AppError> failure;
  try {
    auto body = co_await client.stream(engine::api::get_archive_request(helper, kHelperMount));
    fs::path file = staging / volume_entry_name(volume);
    // Compression is CPU work: it runs on the blocking pool while the engine's bytes come in.
    auto work = [file, size](const services::TarSource& source) {
      GzipFileWriter gz(file);
      while (auto piece = source()) {
        gz.write(*piece);
        *size += piece->size();
      }
      gz.finish();
    };
    co_await services::read_archive(std::move(body), std::move(work));
  } catch (const AppError& e) {
    failure = e;
  } catch (const EngineError& e) {
    failure = engine_failure(e);
  } catch (const std::exception& e) {
    failure = io_failure(e.what());
  }
  co_await remove_helper_container(client, helper);
  in_use.reset();
  if (failure) co_return std::move(*failure);
  co_return *size;
}

awaitable<Result<void>> backup_run(engine::Client& client, std::string container_id, fs::path save_path, bool pause,
                                   ChannelPtr channel, fs::path staging, BackupUndo& undo) {
  send_stage(channel, "Inspecting container", 1, 5);
  Json record;
  try {
    record = co_await client.json(engine::api::inspect_container_request(container_id));
  } catch (const EngineError&) {
    co_return AppError::container_not_found();
  }
  std::string name = engine::api::strip_leading_slashes(text_at(record, "/Name", container_id));
  std::string image = text_at(record, "/Config/Image", "unknown");

  BackupConfig config;
  config.container = normalised_record(record);
  if (const Json* networks = member(record, "/NetworkSettings/Networks"); networks && networks->is_object()) {
    for (auto it = networks->begin(); it != networks->end(); ++it) {
      const std::string& network = it.key();
      if (network == "host" || network == "none" || network == "bridge") continue;
      try {
        auto found = co_await client.json(network_request(network));
        config.networks[network] = normalised_record(std::move(found));
      } catch (const EngineError&) {
        // A network that cannot be read is left out of the backup.
      }
    }
  }
  if (auto written = write_file(staging / kConfigEntry, config_text(config)); !written) co_return written.error();

  std::vector<std::string> volumes;
  if (const Json* mounts = member(record, "/Mounts"); mounts && mounts->is_array())
    for (const auto& mount : *mounts)
      if (mount.is_object() && mount.value("Type", "") == "volume" && mount.contains("Name") &&
          mount["Name"].is_string() && !mount["Name"].get<std::string>().empty())
        volumes.push_back(mount["Name"].get<std::string>());
  const auto total = static_cast<std::uint32_t>(volumes.size() + 5);

  if (!volumes.empty()) co_await ensure_helper_image(client, 2, total, channel);

  if (pause && text_at(record, "/State/Status", "") == "running") {
    undo.paused = true;
    co_await undo.flights.send(client, engine::api::pause_container_request(container_id));
  }

  send_stage(channel, "Committing container", 2, total);
  std::string repository = "tarnowick-backup/" + commit_repository_name(name);
  std::string tag = utc_stamp();
  engine::api::CommitContainerParams commit{repository, tag, "", "", false};
  undo.committed = repository + ":" + tag;
  co_await undo.flights.send(client, engine::api::commit_container_request(container_id, commit));

  send_stage(channel, "Exporting image", 3, total);
  {
    fs::path file = staging / kImageEntry;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) co_return io_failure(fmt::format("Cannot write {}: {}", file.string(), std::strerror(errno)));
    auto body = co_await client.stream(engine::api::export_image_request(*undo.committed));
    std::string piece(256 * 1024, '\0');
    std::uint64_t written = 0;
    for (;;) {
      auto n = co_await body->read_some(piece);
      if (n == 0) break;
      out.write(piece.data(), static_cast<std::streamsize>(n));
      if (!out) co_return io_failure(fmt::format("Cannot write {}: {}", file.string(), std::strerror(errno)));
      written += n;
      send_progress(channel, BackupProgress{ProgressBytes{written}});
    }
    out.close();
    if (!out) co_return io_failure(fmt::format("Cannot write {}: {}", file.string(), std::strerror(errno)));
  }

  std::error_code ec;
  fs::create_directories(staging / kVolumesEntry, ec);
  if (ec) co_return AppError::io_error(ec);

  std::vector<VolumeBackupInfo> infos;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    send_stage(channel, fmt::format("Backing up volume: {}", volumes[i]), static_cast<std::uint32_t>(i + 4), total);
    auto size = co_await back_up_volume(client, volumes[i], staging, undo.helper);
    if (!size) co_return std::move(size.error());
    infos.push_back(VolumeBackupInfo{volumes[i], "ok", size.value()});
  }

  const bool paused_during_backup = undo.paused;
  if (undo.paused) {
    co_await client.request(engine::api::unpause_container_request(container_id));
    undo.paused = false;
  }

  BackupManifest manifest{.version = kFormatVersion,
                          .tarnowick_version = build_settings::version,
                          .created_at = util::format_rfc3339_utc(util::now_utc()),
                          .container_name = name,
                          .container_id = container_id,
                          .image = image,
                          .paused_during_backup = paused_during_backup,
                          .volumes = std::move(infos)};
  if (auto written = write_file(staging / kManifestEntry, manifest_text(manifest)); !written) co_return written.error();

  send_stage(channel, "Packing archive", total - 1, total);
  auto pack = [staging, save_path] { return pack_backup(staging, save_path); };
  auto size = co_await runtime::run_blocking(std::move(pack));
  if (!size) co_return std::move(size.error());
  send_progress(channel, BackupProgress{ProgressCompleted{save_path.string(), size.value()}});
  co_return Result<void>{};
}

awaitable<Result<void>> backup_container(state::AppState app, std::string container_id, std::string save_path,
                                         BackupContainerOptions options, ChannelPtr channel) {
  auto [sender, cancel] = util::make_oneshot();
  auto mine = co_await state::register_channel(app, state::ChannelKind::Backup, container_id, std::move(sender));
  auto client = co_await state::get_docker_client(app);
  if (!client) co_return std::move(client.error());
  // A target that cannot take the archive fails before the container is touched.
  auto look = [path = fs::path(save_path)] { return platform::save_target_problem(path); };
  if (auto problem = co_await runtime::run_blocking(std::move(look)))
    co_return io_failure(fmt::format("Cannot write {}: {}", save_path, *problem));
  auto staging = WorkingFolder::create();
  if (!staging) co_return std::move(staging.error());

  BackupUndo undo;
  auto run = backup_run(*client.value(), container_id, save_path, options.pause, channel, staging.value()->path(), undo);
  auto outcome = co_await race(std::move(run), cancel);
  // The archive is only ever renamed into place at the very end, a stretch
  // that sees no cancel: a cancelled run has written nothing at save_path.
  Result<void> result = outcome ? std::move(*outcome) : Result<void>(AppError::other(std::string(kBackupCancelled)));

  engine::Client& engine = *client.value();
  // A pause or a commit the engine was still carrying out ends first.
  co_await undo.flights.settle(kSettleLimit);
  // A cancel drops the run in the middle of a volume: its helper goes here rather than at the next start.
  if (undo.helper) co_await remove_abandoned_helper(engine, *undo.helper);
  if (undo.paused) co_await attempt(engine, engine::api::unpause_container_request(container_id));
  if (undo.committed) {
    engine::api::RemoveImageOptions remove{true, false};
    co_await attempt(engine, engine::api::remove_image_request(*undo.committed, remove));
  }
  // Only this run's own entry: a newer run of the same id keeps its registration.
  co_await state::close_channel(app, state::ChannelKind::Backup, container_id, mine);
  co_return result;
}

// ---------------------------------------------------------------- preview

// The preview's engine checks do not depend on each other: they go out
// together, so the preview takes about as long as its longest check rather
// than their sum (one request more per volume or network otherwise).

struct NameCheck {
  bool conflict = false;
  std::string suggested;
};

// The saved name, or the first of "<name>-restored", "<name>-restored-2", ... that no container has.
awaitable<NameCheck> free_container_name(engine::Client& client, std::string name) {
  auto container_request = [](std::string_view candidate) {
    return engine::Request{.path = engine::path({"containers", candidate, "json"})};
  };
  // No co_await inside an initialiser or a loop condition: GCC 12 destroys such
  // temporaries twice.
  NameCheck out;
  out.conflict = co_await exists(client, container_request(name));
  out.suggested = name;
  if (!out.conflict) co_return out;
  std::string candidate = name + "-restored";
  std::uint64_t counter = 2;
  for (;;) {
    bool taken = co_await exists(client, container_request(candidate));
    if (!taken) break;
    candidate = fmt::format("{}-restored-{}", name, counter++);
  }
  out.suggested = std::move(candidate);
  co_return out;
}

// The saved volumes that exist already, in the manifest's order.
awaitable<std::vector<std::string>> existing_volumes(engine::Client& client, std::vector<std::string> names) {
  std::vector<std::string> found;
  for (auto& name : names)
    if (co_await exists(client, volume_request(name))) found.push_back(std::move(name));
  co_return found;
}

// The saved networks that exist with other settings; a missing one is created by the restore.
awaitable<std::vector<NetworkMismatch>> network_mismatches(engine::Client& client, std::map<std::string, Json> saved) {
  std::vector<NetworkMismatch> warnings;
  for (const auto& [name, saved_network] : saved) {
    Json current;
    try {
      current = normalised_record(co_await client.json(network_request(name)));
    } catch (const EngineError&) {
      continue;
    }
    auto fields = network_mismatch(saved_network, current);
    if (!fields.empty()) warnings.push_back(NetworkMismatch{name, std::move(fields)});
  }
  co_return warnings;
}

// The host ports that running containers publish; none when the list cannot be read.
awaitable<std::set<std::int64_t>> published_ports(engine::Client& client) {
  std::set<std::int64_t> published;
  try {
    auto running = co_await client.json(engine::api::running_containers_request());
    if (running.is_array())
      for (const auto& container : running)
        if (const Json* ports = member(container, "/Ports"); ports && ports->is_array())
          for (const auto& port : *ports)
            if (port.is_object() && port.contains("PublicPort") && port["PublicPort"].is_number_integer())
              published.insert(port["PublicPort"].get<std::int64_t>());
  } catch (const EngineError&) {
  }
  co_return published;
}

awaitable<Result<RestorePreview>> preview_backup(state::AppState app, std::string save_path) {
  using namespace asio::experimental::awaitable_operators;
  auto got = co_await state::get_docker_client(app);
  if (!got) co_return std::move(got.error());
  engine::Client& client = *got.value();

  auto scan = [file = fs::path(save_path)] { return scan_backup(file); };
  auto records = co_await runtime::run_blocking(std::move(scan));
  if (!records) co_return std::move(records.error());
  if (!records->manifest) co_return AppError::other("Invalid backup: missing manifest.json");
  if (auto checked = check_manifest(*records->manifest); !checked) co_return checked.error();
  if (!records->config) co_return AppError::other("Invalid backup: missing config.json");
  const BackupManifest& manifest = *records->manifest;
  const Json& saved = records->config->container;

  RestorePreview preview;
  preview.manifest = manifest;
  std::set<std::string> volume_names;
  std::vector<std::string> volume_order;
  for (const auto& volume : manifest.volumes) {
    volume_names.insert(volume.name);
    volume_order.push_back(volume.name);
  }
  preview.bind_mounts = recorded_bind_mounts(saved, volume_names);
  preview.host_access_settings = host_access_settings(saved);
  preview.port_bindings = saved_port_bindings(saved);

  auto checks = free_container_name(client, manifest.container_name) && existing_volumes(client, std::move(volume_order)) &&
                network_mismatches(client, records->config->networks) && published_ports(client);
  auto found = co_await std::move(checks);
  auto& [name, volumes, networks, published] = found;
  preview.container_name_conflict = name.conflict;
  preview.suggested_name = std::move(name.suggested);
  preview.volume_conflicts = std::move(volumes);
  preview.network_warnings = std::move(networks);
  for (const auto& mapping : preview.port_bindings)
    if (published.count(mapping.host_port)) preview.port_conflicts.push_back(mapping.host_port);
  if (auto split = split_image_reference(manifest.image)) {
    std::string reference = split->first + ":" + split->second;
    auto current = co_await image_id(client, std::move(reference));
    preview.image_conflict = current.has_value();
  }
  co_return preview;
}

// ---------------------------------------------------------------- restore

// The named volumes a create body mounts: bind sources without a "/" and
// the sources of volume mounts.
std::vector<std::string> mounted_volumes(const engine::Body& body) {
  std::vector<std::string> out;
  const Json* request = std::get_if<Json>(&body);
  if (!request) return out;
  auto add = [&out](std::string name) {
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  };
  if (const Json* binds = member(*request, "/HostConfig/Binds"); binds && binds->is_array())
    for (const auto& bind : *binds)
      if (bind.is_string()) {
        std::string source = bind.get<std::string>().substr(0, bind.get<std::string>().find(':'));
        if (source.find('/') == std::string::npos) add(std::move(source));
      }
  if (const Json* mounts = member(*request, "/HostConfig/Mounts"); mounts && mounts->is_array())
    for (const auto& mount : *mounts)
      if (mount.is_object() && mount.value("Type", "") == "volume" && mount.contains("Source") && mount["Source"].is_string())
        add(mount["Source"].get<std::string>());
  return out;
}

// What the restore created, for the clean-up after a cancel; each is
// recorded before its request goes out, and the request is sent through
// `flights`.
struct RestoreUndo {
  std::optional<std::string> container;  // the create's name until its id is known
  std::vector<std::string> images;        // names this restore gave (the load's and the saved name)
  std::vector<std::string> volumes;  // made by this restore
  std::optional<HelperInUse> helper;
  Flights flights;
};


// The image reference the engine reports after a load; nothing when it named none.
awaitable<Result<std::string>> read_load(engine::Client& client, fs::path archive) {
  auto lines = co_await client.json_lines(engine::api::load_image_request(std::move(archive), false));
  std::string loaded;
  while (auto document = co_await lines.next()) {
    if (!document->is_object()) continue;
    if (document->contains("error") && (*document)["error"].is_string())
      co_return engine_failure(EngineError::stream_item((*document)["error"].get<std::string>()));
    if (!document->contains("stream") || !(*document)["stream"].is_string()) continue;
    std::string_view text = (*document)["stream"].get_ref<const std::string&>();
    auto trimmed = [](std::string_view s) {
      while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
      while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
      return std::string(s);
    };
    if (text.starts_with("Loaded image: ")) loaded = trimmed(text.substr(14));
    else if (text.starts_with("Loaded image ID: ")) loaded = trimmed(text.substr(17));
  }
  if (loaded.empty()) co_return AppError::other("Failed to determine loaded image ID");
  co_return loaded;
}

// The load goes out through `flights`: a cancel while the engine loads leaves
// it running, and the clean-up waits for its answer to end before it removes
// the names the load gives.
awaitable<Result<std::string>> load_image(engine::Client& client, fs::path archive, Flights& flights) {
  co_return co_await flights.run(client, read_load(client, std::move(archive)));
}

// One volume's saved data into its planned target through a read-write helper.
awaitable<Result<void>> restore_volume(engine::Client& client, const VolumePlan& plan, const fs::path& folder,
                                       RestoreUndo& undo) {
  std::optional<HelperInUse>& in_use = undo.helper;
  fs::path archive = folder / volume_entry_name(plan.name);
  if (co_await exists(client, volume_request(plan.target)) == false) {
    Json body = Json::object({{"Name", plan.target}, {"Driver", ""}, {"DriverOpts", Json::object()}, {"Labels", Json::object()}});
    engine::Request create{.method = engine::Method::post, .path = "/volumes/create", .body = std::move(body)};
    if (std::find(undo.volumes.begin(), undo.volumes.end(), plan.target) == undo.volumes.end())
      undo.volumes.push_back(plan.target);
    co_await undo.flights.send(client, std::move(create));
  }
  std::vector<std::string> sleep{"sleep", "infinity"};
  std::string mode = "rw";
  auto note = [&in_use](const std::string& ref) { in_use = HelperInUse{ref, in_use.has_value()}; };
  std::function<void(const std::string&)> created = note;
  std::string helper =
      co_await create_helper_container(client, plan.target, std::move(mode), std::move(sleep), true, std::move(created));
  in_use = HelperInUse{helper, true};
  std::optional<AppError> failure;
  // The decompressed stream is spooled beside its archive and sent as a file
  // body: memory stays flat however large the volume is.
  fs::path spooled = folder / (std::string(kVolumesEntry) + "/." + plan.name + ".tar");
  try {
    if (plan.clear) {
      // The emptying ends before any data goes in, however long it takes.
      std::vector<std::string> empty{"sh", "-c",
                                     "rm -rf /data/* /data/.[!.]* /data/..?*; [ -z \"$(ls -A /data)\" ]"};
      co_await run_in_helper(client, helper, std::move(empty));
    }
    auto unpack = [archive, spooled, name = plan.name]() -> Result<void> {
      std::ofstream out(spooled, std::ios::binary | std::ios::trunc);
      if (!out) return io_failure(fmt::format("Cannot write {}: {}", spooled.string(), std::strerror(errno)));
      // A small archive can expand to far more than the disk holds: the room
      // left is looked at as the data comes out.
      constexpr std::uint64_t kLookEvery = 16ull * 1024 * 1024;
      std::uint64_t since_look = kLookEvery;
      std::optional<std::string> no_room;
      auto done = gunzip_file(archive, [&](std::string_view bytes) {
        if ((since_look += bytes.size()) >= kLookEvery) {
          since_look = 0;
          no_room = room_for(UnpackRoom{}, spooled.parent_path(), kLookEvery);
          if (no_room) return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
      });
      if (!done) return done;
      if (no_room) return io_failure(fmt::format("Cannot restore the volume {}: {}", name, *no_room));
      if (!out) return io_failure(fmt::format("Cannot write {}: {}", spooled.string(), std::strerror(errno)));
      out.close();
      if (!out) return io_failure(fmt::format("Cannot write {}: {}", spooled.string(), std::strerror(errno)));
      return {};
    };
    auto unpacked = co_await runtime::run_blocking(std::move(unpack));
    if (!unpacked) {
      failure = std::move(unpacked.error());
    } else {
      engine::Request put{.method = engine::Method::put,
                          .path = engine::path({"containers", helper, "archive"}),
                          .query = {{"path", "/"}, {"noOverwriteDirNonDir", ""}},
                          .body = engine::FileBody{spooled, "application/x-tar"}};
      co_await client.request(std::move(put));
    }
  } catch (const EngineError& e) {
    failure = engine_failure(e);
  }
  std::error_code ignored;
  fs::remove(spooled, ignored);
  co_await remove_helper_container(client, helper);
  in_use.reset();
  if (failure) co_return std::move(*failure);
  co_return Result<void>{};
}

awaitable<Result<std::string>> restore_run(engine::Client& client, std::string backup_path, fs::path folder,
                                           RestoreContainerOptions options, ChannelPtr channel, RestoreUndo& undo) {
  send_stage(channel, "Extracting archive", 1, 6);
  auto unpack = [file = fs::path(backup_path), folder] { return unpack_backup(file, folder); };
  auto unpacked = co_await runtime::run_blocking(std::move(unpack));
  if (!unpacked) co_return std::move(unpacked.error());
  auto manifest = read_manifest_file(folder);
  if (!manifest) co_return std::move(manifest.error());
  if (auto checked = check_manifest(manifest.value()); !checked) co_return checked.error();
  auto config = read_config_file(folder);
  if (!config) co_return std::move(config.error());
  const Json& saved = config->container;

  if (!manifest->volumes.empty()) co_await ensure_helper_image(client, 2, 6, channel);

  send_stage(channel, "Loading image", 2, 6);
  // A load moves every name the image archive gives to the image it loads:
  // a name that names another image here stays where it is, so such an
  // archive is refused before it is loaded.
  auto read_tags = [file = folder / kImageEntry] { return image_archive_tags(file); };
  auto tags = co_await runtime::run_blocking(std::move(read_tags));
  if (!tags) co_return std::move(tags.error());
  std::vector<std::string> new_names;
  for (const auto& tag : tags.value()) {
    auto current = co_await image_id(client, tag.name);
    if (current && *current != tag.id)
      co_return AppError::other(fmt::format("Invalid backup: its image would take the name {} from an image on the engine", tag.name));
    if (!current) new_names.push_back(tag.name);
  }
  // The names the load creates are the restore's to remove on a cancel, from
  // the moment it is sent; a name that was there before stays.
  undo.images.insert(undo.images.end(), new_names.begin(), new_names.end());
  auto loaded = co_await load_image(client, folder / kImageEntry, undo.flights);
  if (!loaded) co_return std::move(loaded.error());
  std::string image = loaded.value();
  const bool snapshot = loaded->find("tarnowick-backup") != std::string::npos;
  if (auto split = split_image_reference(manifest->image)) {
    std::string reference = split->first + ":" + split->second;
    // The saved name may name another image on this engine already (the
    // container's base image, or the helper image every backup runs as
    // root): that name is never moved. The container then runs the loaded
    // image under the name the load gave it, and the preview said so.
    auto current = co_await image_id(client, reference);
    auto loaded_id = co_await image_id(client, loaded.value());
    const bool taken = current && (!loaded_id || *current != *loaded_id);
    if (!taken) {
      bool tagged = true;
      if (!current) undo.images.push_back(reference);  // a new name, the restore's to remove on a cancel
      try {
        engine::api::TagImageOptions tag{split->first, split->second};
        co_await undo.flights.send(client, engine::api::tag_image_request(loaded.value(), tag));
      } catch (const EngineError&) {
        tagged = false;
        if (!current) undo.images.pop_back();
      }
      if (snapshot && tagged) {
        engine::api::RemoveImageOptions remove{false, true};
        co_await attempt(client, engine::api::remove_image_request(loaded.value(), remove));
      }
      image = reference;
    }
  }
  // Otherwise (a digest reference cannot be given as a tag) the container is
  // made from the loaded image, under the name the load created.

  send_stage(channel, "Preparing networks", 3, 6);
  for (const auto& [name, record] : config->networks) {
    if (co_await exists(client, network_request(name))) continue;
    engine::Request create{.method = engine::Method::post, .path = "/networks/create", .body = network_create_body(name, record)};
    co_await client.request(std::move(create));
  }

  send_stage(channel, "Creating container", 4, 6);
  std::vector<std::string> names;
  std::set<std::string> existing;
  for (const auto& volume : manifest->volumes) {
    names.push_back(volume.name);
    if (co_await exists(client, volume_request(volume.name))) existing.insert(volume.name);
  }
  auto plans = plan_volumes(names, options.volume_strategy, existing);
  std::set<std::string> others;
  if (options.volume_strategy == VolumeConflictStrategy::Rename)
    for (const auto& other : rename_lookups(saved, plans))
      if (co_await exists(client, volume_request(other))) others.insert(other);
  auto create = restored_create(saved, image, plans, options.volume_strategy, options.port_bindings, others);
  std::string name = options.container_name.value_or(manifest->container_name);
  engine::Request request{.method = engine::Method::post,
                          .path = "/containers/create",
                          .query = {{"name", name}},
                          .body = std::move(create.body)};
  // The volumes it mounts that do not exist yet are made by the create (or
  // by the volume step after it): they are the restore's to remove on a cancel.
  auto mounted = mounted_volumes(request.body);
  for (auto& volume : mounted)
    if (!co_await exists(client, volume_request(volume))) undo.volumes.push_back(std::move(volume));
  // Known by its name until the engine answers, so that a cancel while it is
  // made still removes it.
  undo.container = name;
  auto reply = co_await undo.flights.send(client, std::move(request));
  Json created = engine::parse_json(reply.body);
  if (!created.is_object() || !created.contains("Id") || !created["Id"].is_string())
    co_return engine_failure(EngineError::protocol("the create reply names no container Id"));
  std::string id = created["Id"].get<std::string>();
  undo.container = id;
  for (auto& [network, endpoint] : create.extra) {
    Json body = Json::object({{"Container", id}, {"EndpointConfig", endpoint}});
    engine::Request connect{.method = engine::Method::post,
                            .path = engine::path({"networks", network, "connect"}),
                            .body = std::move(body)};
    co_await client.request(std::move(connect));
  }

  send_stage(channel, "Restoring volumes", 5, 6);
  std::error_code ec;
  if (fs::is_directory(folder / kVolumesEntry, ec)) {
    for (const auto& plan : plans) {
      if (!plan.fill || !fs::exists(folder / volume_entry_name(plan.name), ec)) continue;
      auto restored = co_await restore_volume(client, plan, folder, undo);
      if (!restored) co_return std::move(restored.error());
    }
  }
  send_progress(channel, BackupProgress{ProgressCompleted{id, 0}});
  co_return id;
}

awaitable<Result<std::string>> restore_container(state::AppState app, std::string backup_path,
                                                 RestoreContainerOptions options, ChannelPtr channel) {
  auto [sender, cancel] = util::make_oneshot();
  std::string task_id = "restore-" + backup_path;
  auto mine = co_await state::register_channel(app, state::ChannelKind::Backup, task_id, std::move(sender));
  auto client = co_await state::get_docker_client(app);
  if (!client) co_return std::move(client.error());
  auto folder = WorkingFolder::create();
  if (!folder) co_return std::move(folder.error());

  RestoreUndo undo;
  auto run = restore_run(*client.value(), backup_path, folder.value()->path(), std::move(options), channel, undo);
  auto outcome = co_await race(std::move(run), cancel);
  std::optional<Result<std::string>> result = std::move(outcome);
  if (!result) {
    engine::Client& engine = *client.value();
    // A tag, a volume or the container the engine was still making ends first.
    co_await undo.flights.settle(kSettleLimit);
    if (undo.helper) co_await remove_abandoned_helper(engine, *undo.helper);
    if (undo.container) {
      engine::api::RemoveContainerOptions remove;
      remove.force = true;
      remove.v = false;
      remove.link = false;
      co_await attempt(engine, engine::api::remove_container_request(*undo.container, remove));
    }
    for (const auto& image : undo.images) {
      engine::api::RemoveImageOptions remove{true, false};
      co_await attempt(engine, engine::api::remove_image_request(image, remove));
    }
    // Volumes it made, once nothing of the restore mounts them; a volume that
    // was there before the restore is never one of them.
    for (const auto& volume : undo.volumes) {
      engine::Request remove{.method = engine::Method::delete_, .path = engine::path({"volumes", volume})};
      co_await attempt(engine, std::move(remove));
    }
    result.emplace(AppError::other(std::string(kRestoreCancelled)));
  }
  co_await state::close_channel(app, state::ChannelKind::Backup, task_id, mine);
  co_return std::move(*result);
}

}  // namespace

void register_backup_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("backup_container",
                 params<std::string, std::string, BackupContainerOptions, ChannelPtr>("containerId", "savePath",
                                                                                      "options", "channel"),
                 [](state::AppState& app, std::string container_id, std::string save_path,
                    BackupContainerOptions options, ChannelPtr channel) {
                   return backup_container(app, std::move(container_id), std::move(save_path), options,
                                           std::move(channel));
                 });
  table.add_task("cancel_backup", params<std::string>("taskId"),
                 [](state::AppState& app, std::string task_id) -> awaitable<Result<void>> {
                   co_await state::close_channel(app, state::ChannelKind::Backup, task_id);
                   co_return Result<void>{};
                 });
  table.add_task("preview_backup", params<std::string>("savePath"), [](state::AppState& app, std::string save_path) {
    return preview_backup(app, std::move(save_path));
  });
  table.add_task("restore_container",
                 params<std::string, RestoreContainerOptions, ChannelPtr>("backupPath", "options", "channel"),
                 [](state::AppState& app, std::string backup_path, RestoreContainerOptions options,
                    ChannelPtr channel) {
                   return restore_container(app, std::move(backup_path), std::move(options), std::move(channel));
                 });
}

}  // namespace commands
