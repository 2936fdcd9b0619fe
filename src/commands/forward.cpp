/*
 * Connects the application to an engine and takes such connections down again. socket_forward
 * picks a helper by the alternative held in the request; the helper names the connection as a
 * DockerClient, obtains an engine client or an SSH forward for it, makes it the current one and
 * tells the page through a Reporter. A connection that fails is sent to the page as a message
 * while the command itself succeeds; a secret that cannot be decoded or a remote socket that
 * cannot be resolved is the command's own error. Handles, cached engines, contexts and last-use
 * times are shared in app.clients and touched here only under its lock.
 */
#include "commands/forward.hpp"

#include "engine/client.hpp"
#include "forward/forward_client.hpp"
#include "forward/socket_discovery.hpp"
#include "state/client_registry.hpp"
#include "state/runtime_probe.hpp"
#include "util/base64.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

namespace commands {

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using dispatch::AppError;
using dispatch::Result;
using state::AppState;
using state::DockerClient;

constexpr std::string_view kForwardLog = "tarnowick_lib::commands::forward";
constexpr std::chrono::seconds kVersionLimit{3};

// A variable that is unset and one that is not valid UTF-8 give the same answer, nullopt, so
// callers handle a single "no runtime directory" case.
std::optional<std::string> runtime_dir_env() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  if (!v || !util::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// Sends one message; false when it could not reach the page.
struct Reporter {
  std::shared_ptr<dispatch::Channel> channel;

  // A success message carries data and leaves error empty, a failure the reverse, so the page
  // never gets both. The result tells only whether the channel took the message; every caller
  // turns false into undelivered().
  bool status(std::string_view name) {
    ForwardResult r{true, ForwardStatusRecord{std::string(name)}, std::nullopt};
    return channel->send(json_codec::to_json(r));
  }
  bool failure(AppError error) {
    ForwardResult r{false, std::nullopt, dispatch::app_error_from_forward(std::move(error))};
    return channel->send(json_codec::to_json(r));
  }
  // The command's own error for when the page can no longer be told anything through the channel.
  static AppError undelivered() {
    return AppError::shell_error(dispatch::WrappedError("the connection's progress channel is closed"));
  }
};

// The two enums are separate types, so the values are matched by name and not cast. Having no
// default label lets the compiler warn when an enumerator is added; anything unmatched falls
// through to automatic.
forward::RuntimePreference to_forward(state::RuntimePreference p) {
  switch (p) {
    case state::RuntimePreference::docker: return forward::RuntimePreference::docker;
    case state::RuntimePreference::podman: return forward::RuntimePreference::podman;
    case state::RuntimePreference::automatic: break;
  }
  return forward::RuntimePreference::automatic;
}

// The key of an SSH host in the shared maps, for example "user@host:22". The login is not part of
// it, so two passwords for one account share a key; reuse_forward therefore compares logins
// itself.
std::string remote_key(const state::RemoteClientConfig& c) {
  return fmt::format("{}@{}:{}", c.username, c.address, c.port);
}

// GET /version within 3 s; no answer counts as no version.
awaitable<state::RuntimeContext> detect_runtime_context(std::shared_ptr<engine::Client> client,
                                                        state::RuntimePreference preference, std::string endpoint) {
  std::optional<engine::VersionInfo> version;
  try {
    // The limit of 3 s is passed as 3000 ms. Any standard exception leaves version empty, and the
    // context is then classified without one, so a silent engine does not fail the connection.
    version = co_await client->version(std::chrono::milliseconds(kVersionLimit));
  } catch (const std::exception&) {
  }
  co_return state::classify_runtime(preference, endpoint, true, version);
}

// The local engine's client. The system default socket keeps the plain "LOCALHOST" identity the
// application has always used for it, so what is stored under that name (the event history)
// stays the local engine's; any other socket is named with its path.
DockerClient local_client(const std::string& path) {
  if (path == state::kLocalDefaultEndpoint) return state::LocalClient{"LOCALHOST", std::nullopt};
  return state::LocalClient{"LOCALHOST", path};
}

// Finds the socket, connects, classifies the runtime and only then switches. A failed connection
// returns before switch_client, so the client in use stays as it was.
awaitable<Result<void>> forward_local(const AppState& app, const state::LocalForwardData& data, Reporter& report) {
  const state::RuntimePreference preference = data.runtime_preference;
  std::string path = resolve_local_socket(preference, data.socket_path, runtime_dir_env());
  DockerClient client = local_client(path);
  auto engine = co_await state::connect_client(app, client);
  if (!engine) {
    // The diagnostic is logged first because the next step moves the error out of the result.
    logging::error(kForwardLog, "Local Docker connection failed: {}", dispatch::app_error_diagnostic(engine.error()));
    if (!report.failure(std::move(engine.error()))) co_return Reporter::undelivered();
    co_return Result<void>{};
  }
  auto context = co_await detect_runtime_context(engine.value(), preference, path);
  // The switch comes before the message, so a page that hears "forwarding" can already use the new
  // client.
  co_await state::switch_client(app, client, std::move(context));
  if (!report.status("forwarding")) co_return Reporter::undelivered();
  co_return Result<void>{};
}

// Same course as forward_local, with the normalized address in the place of the socket path.
// unforward normalizes the address in the same way, so both name the same client for the same
// input.
awaitable<Result<void>> forward_tcp(const AppState& app, const state::TcpForwardData& data, Reporter& report) {
  const state::RuntimePreference preference = data.runtime_preference;
  std::string url = state::normalize_tcp_url(data.address);
  DockerClient client = state::TcpClient{"TCP", url};
  auto engine = co_await state::connect_client(app, client);
  if (!engine) {
    logging::error(kForwardLog, "TCP Docker connection failed: {}", dispatch::app_error_diagnostic(engine.error()));
    if (!report.failure(std::move(engine.error()))) co_return Reporter::undelivered();
    co_return Result<void>{};
  }
  logging::info(kForwardLog, "TCP Docker connection successful: {}", url);
  auto context = co_await detect_runtime_context(engine.value(), preference, url);
  co_await state::switch_client(app, client, std::move(context));
  if (!report.status("forwarding")) co_return Reporter::undelivered();
  co_return Result<void>{};
}

awaitable<Result<void>> forward_wsl2(const AppState& app, const state::Wsl2ForwardData& data, Reporter& report) {
  std::optional<std::uint16_t> managed;
  {
    // The port is copied inside its own block so that the daemon's lock is released before the
    // connection is attempted.
    auto daemon = co_await app.wsl_daemon->lock();
    managed = daemon->port;
  }
  // Only the port of the daemon the application manages is accepted. With no managed port, or with
  // 2376 managed and 2375 asked for, the page gets a failure and no connection is tried.
  if (!managed || *managed != data.port) {
    AppError error = AppError::other(fmt::format("WSL2 port {} does not match the managed daemon port", data.port));
    if (!report.failure(std::move(error))) co_return Reporter::undelivered();
    co_return Result<void>{};
  }
  const std::string url = fmt::format("http://127.0.0.1:{}", data.port);
  DockerClient client = state::Wsl2Client{"LOCALHOST", data.port};
  auto engine = co_await state::connect_client(app, client);
  if (!engine) {
    logging::error(kForwardLog, "WSL2 Docker connection failed: {}", dispatch::app_error_diagnostic(engine.error()));
    if (!report.failure(std::move(engine.error()))) co_return Reporter::undelivered();
    co_return Result<void>{};
  }
  logging::info(kForwardLog, "WSL2 Docker connection successful: {}", url);
  // Unlike the local and TCP cases, no version is asked for and no context is passed on; only the
  // current client is set.
  co_await state::set_current_client(app, client);
  if (!report.status("forwarding")) co_return Reporter::undelivered();
  co_return Result<void>{};
}

// What reusing a running forward of the host came to.
enum class Reuse { reused, none, other_login };

// A running forward of the host that still answers is reused, but only for the
// login it was made with: another password or key for the same user, host and
// port must prove itself with a login of its own, and the forward in use stays
// until it has.
awaitable<Result<Reuse>> reuse_forward(const AppState& app, const std::string& key, const forward::SshLogin& login,
                                       Reporter& report) {
  std::shared_ptr<state::ForwardHandle> handle;
  {
    // The handle is copied out as a shared_ptr and the map lock let go before the handle's own
    // lock is awaited. The copy keeps the forward alive even if its entry is erased meanwhile.
    auto maps = co_await app.clients->lock();
    if (auto it = maps->forwards.find(key); it != maps->forwards.end()) handle = it->second;
  }
  if (!handle) co_return Reuse::none;
  {
    // Held through the status check and the trial connection below. unforward takes the same lock
    // before it stops a forward, so it cannot stop this one halfway through the test.
    auto guard = co_await handle->lock();
    const forward::SshLogin& made_with = guard->config().login;
    // Both secrets must be in decoded form here; forward_remote decodes before it calls. The
    // comparison comes before the status, so another login is reported as such even when the
    // running forward is no longer healthy.
    if (made_with.method != login.method || made_with.secret != login.secret) {
      logging::info(kForwardLog, "forward client exists with another login; the new login is tried on its own");
      co_return Reuse::other_login;
    }
    forward::ForwardStatus status;
    try {
      // When the status cannot be read, the command ends with an error instead of starting a
      // second forward beside one in an unclear state.
      status = guard->current_status();
    } catch (const forward::ForwardClientError&) {
      co_return AppError::error("operation would block");
    }
    // A forward in any other stage, such as connecting, is not waited for. Its entry stays in the
    // map for now, and forward_remote overwrites it when it files the new handle.
    if (status != forward::ForwardStatus::forwarding) co_return Reuse::none;
    DockerClient client = state::RemoteClient{key, guard->local_endpoint()};
    auto engine = co_await state::connect_client(app, client);
    if (engine) {
      if (!report.status("forwarding")) co_return Reporter::undelivered();
      co_await state::set_current_client(app, client);
      {
        auto maps = co_await app.clients->lock();
        maps->last_used[key] = std::chrono::steady_clock::now();
      }
      logging::info(kForwardLog, "forward client already exists and connection verified");
      co_return Reuse::reused;
    }
    logging::warn(kForwardLog, "forward client exists but connection failed: {}, will reconnect",
                  dispatch::app_error_diagnostic(engine.error()));
  }
  auto maps = co_await app.clients->lock();
  // The map was unlocked during the test, so another command may have filed a different handle
  // under this key. Comparing the pointers removes only the handle that was tested.
  if (auto it = maps->forwards.find(key); it != maps->forwards.end() && it->second == handle) maps->forwards.erase(it);
  maps->engines.erase(key);
  maps->last_used.erase(key);
  co_return Reuse::none;
}

// Runs in four stages: decode the secret, try to reuse a running forward, find the engine's socket
// on the host, then start a forward and follow its statuses. The coroutine lives until the forward
// works, fails or closes.
awaitable<Result<void>> forward_remote(const AppState& app, const state::RemoteClientConfig& config, Reporter& report) {
  const std::string key = remote_key(config);
  auto auth = decode_auth_secret(config.auth);
  if (!auth) co_return std::move(auth.error());
  forward::SshHost host;
  host.username = config.username;
  host.address = config.address;
  host.port = config.port;
  host.login = {auth.value().is_password() ? forward::SshLogin::Method::password
                                           : forward::SshLogin::Method::public_key,
                auth.value().secret()};
  auto reused = co_await reuse_forward(app, key, host.login, report);
  if (!reused) co_return std::move(reused.error());
  if (reused.value() == Reuse::reused) co_return Result<void>{};
  // The forward in use keeps its place until the other login has one of its own.
  const bool replace_when_forwarding = reused.value() == Reuse::other_login;
  host.socket_path = config.socket_path.value_or(std::string(state::kDefaultRemoteSocket));
  host.socket_path_explicit = config.socket_path_explicit;
  host.runtime_preference = to_forward(config.runtime_preference);

  // The closure holds its own copies of the host and settings, so it does not depend on this
  // frame. Exceptions are turned into a Result inside it, which leaves one way to report a failed
  // search.
  auto discover = [host, settings = forward::settings()]() -> Result<std::string> {
    try {
      return forward::resolve_remote_socket(host, settings);
    } catch (const std::exception& e) {
      return AppError::other(e.what());
    }
  };
  auto socket = co_await runtime::run_blocking(std::move(discover));
  if (!socket) co_return std::move(socket.error());

  // No engine has been reached at this point, so the runtime is judged from the preference and the
  // socket path with no version.
  state::RuntimeContext context =
      state::classify_runtime(config.runtime_preference, socket.value(), true, std::nullopt);
  std::shared_ptr<state::ForwardHandle> handle;
  std::string endpoint;
  std::optional<forward::StatusReceiver> statuses;
  try {
    forward::ForwardClient client = forward::select_local_port(forward::build_remote_config(
        host.address, host.port, host.username, host.login, &socket.value()));
    // The endpoint and the status receiver are taken before the client is moved into its handle;
    // afterwards the local object must not be asked for either.
    endpoint = client.local_endpoint();
    statuses.emplace(client.start());
    handle = std::make_shared<state::ForwardHandle>(std::move(client));
  } catch (const forward::ForwardClientError& e) {
    co_return AppError::error(e.what());
  }
  // Filing the handle before the login has finished lets unforward find and stop a forward that is
  // still connecting. With another login in use, the new handle is held only by this coroutine
  // until it forwards.
  if (!replace_when_forwarding) {
    auto maps = co_await app.clients->lock();
    maps->forwards[key] = handle;
    maps->last_used[key] = std::chrono::steady_clock::now();
  }

  for (;;) {
    auto message = co_await statuses->receive();
    // An empty message means that no further status will come; the command ends without an error
    // and without telling the page.
    if (!message) co_return Result<void>{};
    if (auto* error = std::get_if<forward::ForwardError>(&*message)) {
      logging::error(kForwardLog, "forward error: {}", error->debug());
      AppError failure = AppError::forward_error(dispatch::WrappedError(error->message(), error->debug()));
      if (!report.failure(std::move(failure))) co_return Reporter::undelivered();
      auto maps = co_await app.clients->lock();
      // Erases the entry only if it is this forward's. After a failed attempt with another login
      // the map still holds the earlier handle, which fails the comparison and so stays in use.
      if (auto it = maps->forwards.find(key); it != maps->forwards.end() && it->second == handle) {
        maps->forwards.erase(it);
        maps->last_used.erase(key);
      }
      co_return Result<void>{};
    }
    const auto status = std::get<forward::ForwardStatus>(*message);
    using forward::ForwardStatus;
    // Every stage but unknown goes on to the report below. The continue belongs to the outer loop:
    // an unknown status is logged, kept from the page, and the next message is awaited.
    switch (status) {
      case ForwardStatus::init: logging::info(kForwardLog, "forward init"); break;
      case ForwardStatus::authenticating: logging::info(kForwardLog, "forward authenticating"); break;
      case ForwardStatus::authenticated: logging::info(kForwardLog, "forward authenticated"); break;
      case ForwardStatus::connecting: logging::info(kForwardLog, "forward connecting"); break;
      case ForwardStatus::connected: logging::info(kForwardLog, "forward connected, remote: {}, addr: {}", key, endpoint); break;
      case ForwardStatus::forwarding:
        logging::info(kForwardLog, "forward forwarding, remote: {}, addr: {}", key, endpoint);
        break;
      case ForwardStatus::closed: logging::info(kForwardLog, "forward closed"); break;
      case ForwardStatus::unknown: logging::warn(kForwardLog, "forward unknown"); continue;
    }
    if (!report.status(forward::status_name(status))) co_return Reporter::undelivered();
    // A close seen here came before forwarding was reached, since forwarding ends the loop; the
    // page has been told "closed" and the command ends without an error.
    if (status == ForwardStatus::closed) co_return Result<void>{};
    if (status == ForwardStatus::forwarding) {
      // An engine client cached from an earlier forward of the host goes stale with it.
      auto maps = co_await app.clients->lock();
      // For another login this is the moment the earlier handle loses its place. Handle, context
      // and current client change under one lock, so nobody who holds it sees the new client with
      // the old forward. The map's copy keeps the handle alive once this coroutine returns.
      maps->forwards[key] = handle;
      maps->last_used[key] = std::chrono::steady_clock::now();
      maps->engines.erase(key);
      maps->runtime_contexts[key] = std::move(context);
      maps->current = state::RemoteClient{key, endpoint};
      co_return Result<void>{};
    }
  }
}

}  // namespace

// The order of the candidates decides, so the first one present wins. The list must not be empty,
// as the fallback takes its front; that fallback gives the later connection error a concrete path
// to name.
std::string resolve_local_socket(state::RuntimePreference preference, const std::optional<std::string>& socket_path,
                                 const std::optional<std::string>& runtime_dir) {
  const auto candidates = state::default_socket_candidates(preference, socket_path, runtime_dir);
  for (const auto& candidate : candidates) {
    std::error_code ec;
    (void)std::filesystem::symlink_status(candidate, ec);
    // symlink_status does not follow a final link, so a link whose target is gone still counts as
    // present. Any error, whether a missing file or a folder that cannot be searched, moves on to
    // the next candidate.
    if (!ec) return candidate;
  }
  return candidates.front();
}

// Only the secret changes; password stays password and key stays key. Base64 is checked before
// UTF-8, so each kind of bad input has its own error.
Result<state::Authentication> decode_auth_secret(const state::Authentication& auth) {
  auto bytes = util::base64_decode(auth.secret());
  if (!bytes) return AppError::decode_error(dispatch::WrappedError("the secret is not valid base64"));
  if (!util::is_valid_utf8(*bytes))
    return AppError::invalid_utf8(dispatch::WrappedError("the decoded secret is not valid UTF-8"));
  return auth.is_password() ? state::Authentication::password(std::move(*bytes))
                            : state::Authentication::public_key(std::move(*bytes));
}

// The request is taken by value and, like the Reporter, lives in this coroutine's frame. The
// helpers hold references to both across their suspensions, so each must be awaited here and not
// merely returned. The case numbers follow the order of the alternatives in ForwardType.
awaitable<Result<void>> socket_forward(const AppState& app, state::ForwardType client,
                                       std::shared_ptr<dispatch::Channel> on_event) {
  Reporter report{std::move(on_event)};
  switch (client.index()) {
    case 0: co_return co_await forward_local(app, std::get<0>(client), report);
    case 1: co_return co_await forward_remote(app, std::get<1>(client), report);
    case 2: co_return co_await forward_tcp(app, std::get<2>(client), report);
    default: co_return co_await forward_wsl2(app, std::get<3>(client), report);
  }
}

awaitable<void> unforward(const AppState& app, state::ForwardType client) {
  switch (client.index()) {
    case 0: {
      const auto& data = std::get<0>(client);
      // The name is worked out again with the same functions forward_local uses, so it matches the
      // connected client as long as the same candidate socket is still the first one present.
      DockerClient local = local_client(resolve_local_socket(data.runtime_preference, data.socket_path, runtime_dir_env()));
      co_await state::remove_client(app, local);
      co_return;
    }
    case 1: {
      const std::string key = remote_key(std::get<1>(client));
      std::shared_ptr<state::ForwardHandle> handle;
      {
        auto maps = co_await app.clients->lock();
        if (auto it = maps->forwards.find(key); it != maps->forwards.end()) {
          // The entry leaves the map before the forward is stopped, so a new socket_forward cannot
          // pick up a handle that is going down. The stop itself runs without the map lock.
          handle = std::move(it->second);
          maps->forwards.erase(it);
        }
      }
      if (handle) {
        auto guard = co_await handle->lock();
        try {
          // A failed stop is only logged; the client is removed all the same.
          guard->stop_forward();
        } catch (const forward::ForwardClientError& e) {
          logging::warn(kForwardLog, "Failed to close forward client {}: {}", key, e.what());
        }
      }
      DockerClient remote = state::RemoteClient{key, ""};
      co_await state::remove_client(app, remote);
      co_return;
    }
    case 2: {
      DockerClient tcp = state::TcpClient{"TCP", state::normalize_tcp_url(std::get<2>(client).address)};
      co_await state::remove_client(app, tcp);
      co_return;
    }
    default: {
      // Only the engine client goes: the context and stamp of the WSL engine stay.
      DockerClient wsl = state::Wsl2Client{"LOCALHOST", std::get<3>(client).port};
      auto maps = co_await app.clients->lock();
      maps->engines.erase(state::client_key(wsl));
      co_return;
    }
  }
}

void register_forward_commands(dispatch::CommandTable& table) {
  using dispatch::ChannelPtr;
  using dispatch::params;
  table.add_task("socket_forward", params<state::ForwardType, ChannelPtr>("client", "onEvent"),
                 [](AppState& app, state::ForwardType client, ChannelPtr on_event) -> awaitable<Result<void>> {
                   co_return co_await socket_forward(app, std::move(client), std::move(on_event));
                 });
  table.add_task("unforward", params<state::ForwardType>("client"),
                 [](AppState& app, state::ForwardType client) -> awaitable<Result<void>> {
                   // unforward yields no value, so success is always answered once it has run.
                   co_await unforward(app, std::move(client));
                   co_return Result<void>{};
                 });
}

}  // namespace commands
