/*
 * Replaces a container by a new one with the same configuration on a newer or chosen image, and
 * puts the old one back when a step fails. upgrade_on inspects the container, registers a cancel
 * signal, and drives an Upgrade object: pull first, then one of two flows. An ordinary container
 * is renamed and kept until its successor has started; an AutoRemove container vanishes when
 * stopped, so its successor is made beforehand under a temporary name. The record in OldContainer
 * feeds both the new container and the rollback. The registration is taken away at the end whether
 * the run succeeds, fails or throws.
 */
#include "commands/upgrade.hpp"

#include "engine/api/containers.hpp"
#include "engine/api/images.hpp"
#include "engine/client.hpp"
#include "registry/image_pull.hpp"
#include "registry/image_reference.hpp"
#include "services/container_recreate.hpp"
#include "state/close_channel.hpp"
#include "state/with_engine.hpp"
#include "util/oneshot.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include <ctime>
#include <exception>

namespace commands {

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using dispatch::AppError;
using dispatch::Result;
using engine::EngineError;
using registry::PullProgress;
using registry::RegistryCredentialParams;
using services::build_upgrade_config;
using services::connect_extra_networks;
using services::primary_networking_config;
using services::with_anonymous_volumes;
using namespace engine::api;

// Together with the pause this bounds a wait at 30 × 200 ms = 6 s, plus the time the inspects
// take.
constexpr int kRemovalPolls = 30;
constexpr std::chrono::milliseconds kRemovalPollPause{200};
constexpr std::string_view kCancelled = "Upgrade cancelled";

// Nothing on success, the engine's error otherwise.
awaitable<std::optional<EngineError>> attempt(engine::Client& client, engine::Request request) {
  // Errors come back as values because the rollback steps must themselves be awaited, and C++
  // allows no co_await inside a catch handler. Callers that ignore the result treat the step as
  // best effort: its failure does not change the course of the flow.
  try {
    co_await client.request(std::move(request));
    co_return std::nullopt;
  } catch (const EngineError& e) {
    co_return e;
  }
}

awaitable<Result<std::string, EngineError>> try_create(engine::Client& client, std::string name,
                                                       engine::ContainerCreateBody body) {
  try {
    CreateContainerParams params{std::move(name), std::nullopt};
    auto reply = co_await create_container(client, std::move(params), std::move(body));
    // Thrown inside the try, so a reply without an Id takes the same way out as a refused create
    // and triggers the caller's rollback.
    if (!reply.Id) throw EngineError::protocol("the create reply names no container Id");
    co_return *reply.Id;
  } catch (const EngineError& e) {
    co_return e;
  }
}

// One run of the upgrade after the old container has been read.
class Upgrade {
 public:
  Upgrade(engine::Client& client, dispatch::ChannelPtr channel, OldContainer old, std::string target,
          std::string backup_name)
      : client_(client),
        channel_(std::move(channel)),
        old_(std::move(old)),
        target_(std::move(target)),
        backup_name_(std::move(backup_name)),
        primary_(primary_networking_config(old_.networks, old_.network_mode)) {}

  // Until the image is local; the cancel signal counts only here.
  awaitable<Result<void>> pull(const std::optional<RegistryCredentialParams>& credentials,
                               util::OneshotReceiver& cancel) {
    send(UpgradeStep::PullingImage, fmt::format("Pulling image: {}", target_));
    std::optional<engine::DockerCredentials> auth;
    if (credentials) auth = registry::registry_auth(*credentials);
    // A reference without a tag would make the engine pull every tag of the repository.
    std::string reference = registry::full_image_reference(target_);
    auto forward = [this](const PullProgress& progress) {
      send(UpgradeStep::PullingImage, progress.status.value_or(""), progress);
      return true;
    };
    registry::PullOutcome outcome =
        co_await registry::run_pull(client_, std::move(reference), std::move(auth), cancel, std::move(forward));
    // A cancelled pull is a successful outcome with a special value, not an error, so it needs its
    // own test. Up to here the old container has not been touched, and leaving needs no rollback.
    if (outcome && outcome.value() == registry::PullEnd::cancelled) co_return cancelled();
    if (!outcome) {
      const EngineError& failure = outcome.error();
      // An error of kind stream is passed on as its bare message; the other kinds keep the form of
      // an engine error. Both are also sent as an Error step, so the page hears of them on the
      // channel and in the reply.
      if (failure.kind() == engine::ErrorKind::stream) {
        const std::string text = failure.engine_message();
        send(UpgradeStep::Error, text);
        co_return AppError::other(text);
      }
      send(UpgradeStep::Error, failure.what());
      co_return state::docker_api_error(failure);
    }
    co_return Result<void>{};
  }

  // The order frees the name first: stop, rename the old container, create the new one under the
  // old name, join networks, start. The old container exists until the new one has started, so
  // each failure can be undone by renaming it back. `enable_backup` decides just whether it is
  // kept at the end.
  awaitable<Result<UpgradeResult>> backup_flow(bool enable_backup) {
    if (old_.running) {
      send(UpgradeStep::BackingUp, "Stopping container");
      // The result is dropped; whether the flow goes on depends on the rename below.
      co_await attempt(client_, stop_container_request(old_.ref, std::nullopt));
    }
    send(UpgradeStep::BackingUp, fmt::format("Renaming to: {}", backup_name_));
    // After this rename the old container is addressed by backup_name_. `ref` is what the page
    // sent, and if that was the container's name it no longer leads to it.
    if (auto e = co_await attempt(client_, rename_container_request(old_.ref, backup_name_))) {
      // Stopped above and still under its own name: bring it back as it was.
      if (old_.running) co_await attempt(client_, start_container_request(old_.ref));
      co_return state::docker_api_error(*e);
    }
    send(UpgradeStep::CreatingContainer, "Creating new container");
    auto created = co_await try_create(client_, old_.name, new_body());
    if (!created) {
      send(UpgradeStep::Error, fmt::format("Create failed: {}. Rolling back...", created.error().what()));
      // No new container exists in this branch, so the name is free and renaming back is enough.
      // The start then uses old_.name, valid again after the rename.
      co_await attempt(client_, rename_container_request(backup_name_, old_.name));
      if (old_.running) co_await attempt(client_, start_container_request(old_.name));
      co_return state::docker_api_error(created.error());
    }
    const std::string new_id = created.value();
    // Joined before the start, so that the container's process finds these networks when it first
    // runs.
    co_await connect_extra_networks(client_, new_id, old_.networks, old_.network_mode);
    if (old_.running) {
      send(UpgradeStep::StartingContainer, "Starting container");
      if (auto e = co_await attempt(client_, start_container_request(new_id))) {
        send(UpgradeStep::Error, fmt::format("Start failed: {}. Rolling back...", e->what()));
        // The failed container holds the old name and has to be removed first, or the rename back
        // would meet a name conflict. The start needs no test of old_.running, which this branch
        // already implies.
        co_await attempt(client_, remove_container_request(new_id, std::nullopt));
        co_await attempt(client_, rename_container_request(backup_name_, old_.name));
        co_await attempt(client_, start_container_request(old_.name));
        co_return state::docker_api_error(*e);
      }
    }
    // Cleanup waits until nothing can call for a rollback any more. In this case the page receives
    // Done twice, once here and once with "Upgrade complete", so the first Done does not mean the
    // run has ended.
    if (!enable_backup) {
      send(UpgradeStep::Done, "Cleaning up backup");
      co_await attempt(client_, remove_container_request(backup_name_, std::nullopt));
    }
    send(UpgradeStep::Done, "Upgrade complete");
    co_return UpgradeResult{new_id, enable_backup ? std::optional(backup_name_) : std::nullopt};
  }

  // Stopping an AutoRemove container deletes it, so there is nothing to rename as a backup and the
  // result carries no backup name. The new container is created under a temporary name while the
  // old one still holds its own, and takes that name over once the old one is gone.
  awaitable<Result<UpgradeResult>> auto_remove_flow() {
    send(UpgradeStep::CreatingContainer, "Creating new container (AutoRemove flow)");
    auto created = co_await try_create(client_, temporary_container_name(old_.name), new_body());
    // The old container is still running and unchanged here, so a failed create returns without a
    // rollback.
    if (!created) co_return state::docker_api_error(created.error());
    const std::string new_id = created.value();
    co_await connect_extra_networks(client_, new_id, old_.networks, old_.network_mode);
    if (old_.running) {
      send(UpgradeStep::BackingUp, "Stopping old container (AutoRemove will delete it)");
      co_await attempt(client_, stop_container_request(old_.ref, std::nullopt));
      // The stop can return before the deletion is finished, and until then the old name is taken
      // and the rename below would fail.
      co_await wait_until_gone(old_.ref);
    } else {
      // The engine deletes an AutoRemove container only when it stops; one
      // that never ran would keep the name. It is recreated below if need be.
      co_await attempt(client_, remove_container_request(old_.ref, std::nullopt));
    }
    if (auto e = co_await attempt(client_, rename_container_request(new_id, old_.name))) {
      send(UpgradeStep::Error, fmt::format("Rename failed: {}. Rolling back...", e->what()));
      // Removed before the restore, since restore_old_container waits for this id to disappear and
      // may need the name for a recreated container.
      co_await attempt(client_, remove_container_request(new_id, std::nullopt));
      co_await restore_old_container(new_id);
      co_return state::docker_api_error(*e);
    }
    if (old_.running) {
      send(UpgradeStep::StartingContainer, "Starting container");
      if (auto e = co_await attempt(client_, start_container_request(new_id))) {
        send(UpgradeStep::Error, fmt::format("Start failed: {}. Rolling back...", e->what()));
        co_await attempt(client_, remove_container_request(new_id, std::nullopt));
        co_await restore_old_container(new_id);
        co_return state::docker_api_error(*e);
      }
    }
    send(UpgradeStep::Done, "Upgrade complete");
    co_return UpgradeResult{new_id, std::nullopt};
  }

 private:
  void send(UpgradeStep step, std::string message, std::optional<PullProgress> progress = std::nullopt) {
    send_upgrade_progress(channel_, step, std::move(message), std::move(progress));
  }

  AppError cancelled() {
    send(UpgradeStep::Error, std::string(kCancelled));
    return AppError::other(std::string(kCancelled));
  }

  // Works from old_ without using it up, because restore_old_container may need the same record
  // after the new container has failed.
  engine::ContainerCreateBody new_body() const {
    return build_upgrade_config(old_.config, old_.host_config, target_, primary_);
  }

  // Up to 30 inspects 200 ms apart; the first that fails ends the wait.
  awaitable<void> wait_until_gone(const std::string& ref) {
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (int round = 0; round < kRemovalPolls; ++round) {
      // The pause comes before the inspect, so even a container already gone costs 200 ms. Running
      // out of rounds is not reported: the caller goes on, and its next request shows whether the
      // name is free.
      pause.expires_after(kRemovalPollPause);
      co_await pause.async_wait(asio::use_awaitable);
      if (co_await attempt(client_, inspect_container_request(ref))) co_return;
    }
  }

  // AutoRemove flow, after the failed new container was removed: the old
  // container is back as it was, started again if it ran, or made anew from
  // its record when the engine has deleted it.
  awaitable<void> restore_old_container(const std::string& failed_id) {
    // The engine may still be deleting the failed one, which holds the name.
    co_await wait_until_gone(failed_id);
    const std::string& id = old_.id.empty() ? old_.ref : old_.id;
    // attempt returns nothing on success, so this branch means that the old container still exists
    // and at most has to be started.
    if (!co_await attempt(client_, inspect_container_request(id))) {
      if (old_.running) co_await attempt(client_, start_container_request(id));
      co_return;
    }
    // The image id is preferred to the name, as the pull may have moved the tag to the new image:
    // recreating from "app:latest" could then bring back the very image that failed.
    std::string image = !old_.image_id.empty() ? old_.image_id : old_.config.Image.value_or("");
    auto created =
        co_await try_create(client_, old_.name, build_upgrade_config(old_.config, old_.host_config, image, primary_));
    // A failed recreation is not reported from here; the caller returns the error that started the
    // rollback.
    if (!created) co_return;
    co_await connect_extra_networks(client_, created.value(), old_.networks, old_.network_mode);
    if (old_.running) co_await attempt(client_, start_container_request(created.value()));
  }

  engine::Client& client_;
  dispatch::ChannelPtr channel_;
  OldContainer old_;
  std::string target_;
  std::string backup_name_;
  // Must stay declared after old_: members are initialized in the order of declaration, and the
  // constructor computes this one from old_, the parameter `old` having been moved from by then.
  std::optional<engine::NetworkingConfig> primary_;
};

// The upgrade on the connection's engine; an EngineError of the first
// inspect becomes DockerApiError (with_engine), every later one is handled
// where it happens.
awaitable<Result<UpgradeResult>> upgrade_on(engine::Client& client, state::AppState app, std::string container_id,
                                            std::optional<std::string> new_image, bool enable_backup,
                                            std::optional<RegistryCredentialParams> credentials,
                                            dispatch::ChannelPtr channel) {
  // Awaited before the registration below, so an exception from this inspect leaves no entry
  // behind to clean up.
  auto inspect = co_await inspect_container(client, container_id);
  OldContainer old = old_container_of(inspect, container_id);
  std::string target = upgrade_target_image(new_image, old.config);
  std::string backup = backup_container_name(old.name, std::chrono::system_clock::now());
  // Copied out now, because `old` is moved into the Upgrade object before the flow is chosen.
  const bool auto_remove = old.auto_remove;

  // The sender goes into the registration, where cancel_upgrade_container can reach it; the
  // receiver stays here for the pull.
  auto [sender, cancel] = util::make_oneshot();
  // A registration already under this id is fired: an earlier upgrade still pulling ends.
  auto mine = co_await state::register_channel(app, state::ChannelKind::Upgrade, container_id, std::move(sender));

  std::optional<Result<UpgradeResult>> outcome;
  // An exception is kept and rethrown after the cleanup, since close_channel has to be awaited and
  // that is not possible in the handler.
  std::exception_ptr unexpected;
  try {
    Upgrade upgrade(client, std::move(channel), std::move(old), std::move(target), std::move(backup));
    auto pulled = co_await upgrade.pull(credentials, cancel);
    if (!pulled)
      outcome.emplace(std::move(pulled.error()));
    else if (auto_remove)
      outcome.emplace(co_await upgrade.auto_remove_flow());
    else
      outcome.emplace(co_await upgrade.backup_flow(enable_backup));
  } catch (...) {
    unexpected = std::current_exception();
  }
  // Only this run's own entry: a newer upgrade of the same id keeps its registration.
  co_await state::close_channel(app, state::ChannelKind::Upgrade, container_id, mine);
  if (unexpected) std::rethrow_exception(unexpected);
  // Filled on each path that did not throw, so the optional holds a value here.
  co_return std::move(*outcome);
}

}  // namespace

OldContainer old_container_of(const engine::ContainerInspectResponse& inspect, std::string ref) {
  OldContainer old;
  old.ref = std::move(ref);
  old.id = inspect.Id.value_or("");
  old.config = inspect.Config.value_or(engine::ContainerConfig{});
  engine::HostConfig host_config = inspect.HostConfig.value_or(engine::HostConfig{});
  // Network mode and AutoRemove are read before host_config is moved away two lines further down.
  old.network_mode = host_config.NetworkMode;
  old.auto_remove = host_config.AutoRemove.value_or(false);
  old.host_config = with_anonymous_volumes(std::move(host_config), inspect.Mounts);
  if (inspect.NetworkSettings && inspect.NetworkSettings->Networks) old.networks = *inspect.NetworkSettings->Networks;
  // The engine reports names with a slash in front: "/web" becomes "web", the form that the create
  // and rename requests and the derived names are built on.
  old.name = strip_leading_slashes(inspect.Name.value_or(""));
  // A reply without a state counts as not running, and then neither the new container nor a
  // restored one is started.
  old.running = inspect.State && inspect.State->Running.value_or(false);
  old.image_id = inspect.Image.value_or("");
  return old;
}

std::string upgrade_target_image(const std::optional<std::string>& new_image, const engine::ContainerConfig& config) {
  if (new_image) return *new_image;
  return config.Image.value_or("");
}

std::string backup_container_name(std::string_view name, std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // localtime_r fills the caller's own struct, whereas localtime shares one static buffer between
  // threads.
  localtime_r(&t, &local);
  char stamp[32];
  // Fourteen digits and the terminating zero fit the 32 bytes. "web" becomes "web-bak-" followed
  // by local time to the second, so two calls for one name within the same second give the same
  // result.
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  return fmt::format("{}-bak-{}", name, stamp);
}

// The suffix is fixed, so a container left over as "web-upgrade-tmp" makes the next create fail,
// at a point where the old container is still untouched.
std::string temporary_container_name(std::string_view name) { return fmt::format("{}-upgrade-tmp", name); }

void send_upgrade_progress(const dispatch::ChannelPtr& channel, UpgradeStep step, std::string message,
                           std::optional<PullProgress> pull_progress) {
  try {
    channel->send(json_codec::to_json(UpgradeProgress{step, std::move(message), std::move(pull_progress)}));
  } catch (const std::exception&) {
    // A page that cannot take the message does not stop the upgrade.
  }
}

awaitable<Result<UpgradeResult>> run_container_upgrade(const state::AppState& app, std::string container_id,
                                                       std::optional<std::string> new_image, bool enable_backup,
                                                       std::optional<RegistryCredentialParams> credentials,
                                                       dispatch::ChannelPtr channel) {
  // `app` is passed twice: first for with_engine to find the client, then as upgrade_on's own
  // parameter, taken by value so that the coroutine holds a copy for as long as it runs.
  return state::with_engine(app, upgrade_on, app, std::move(container_id), std::move(new_image), enable_backup,
                            std::move(credentials), std::move(channel));
}

void register_upgrade_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("upgrade_container",
                 params<std::string, std::optional<std::string>, bool, std::optional<RegistryCredentialParams>,
                        dispatch::ChannelPtr>("containerId", "newImage", "enableBackup", "credentials", "channel"),
                 [](state::AppState& app, std::string container_id, std::optional<std::string> new_image,
                    bool enable_backup, std::optional<RegistryCredentialParams> credentials,
                    dispatch::ChannelPtr channel) {
                   return run_container_upgrade(app, std::move(container_id), std::move(new_image), enable_backup,
                                                std::move(credentials), std::move(channel));
                 });
  table.add_task("cancel_upgrade_container", params<std::string>("containerId"),
                 [](state::AppState& app, std::string container_id) -> awaitable<Result<void>> {
                   // No registration token is given, unlike the close in upgrade_on, so this
                   // addresses whichever upgrade is registered under the id. The page must send
                   // the same string it gave to upgrade_container.
                   co_await state::close_channel(app, state::ChannelKind::Upgrade, container_id);
                   co_return Result<void>{};
                 });
}

}  // namespace commands
