/*
 * Runs image pulls and pushes on the connected engine and relays their stream items to the page's
 * channel. Both commands go through with_engine, which supplies the client to the coroutine it is
 * given. A pull stores a cancel sender in the application state under its task id before it
 * starts, and takes that entry out again however the pull ends. A push registers nothing and reads
 * its stream to the end before it reports success or failure.
 */
#include "commands/image_transfer.hpp"

#include "dispatch/channel.hpp"
#include "engine/api/images.hpp"
#include "engine/client.hpp"
#include "registry/credentials.hpp"
#include "registry/image_pull.hpp"
#include "registry/image_reference.hpp"
#include "state/close_channel.hpp"
#include "state/with_engine.hpp"

namespace commands {

namespace {

namespace api = engine::api;
using boost::asio::awaitable;
using dispatch::ChannelPtr;
using dispatch::Result;
using registry::RegistryCredentialParams;

// Converting and sending share one try block, so an exception from either gives false, just like a
// send that reports failure. A pull hands this answer back to run_pull; a push ignores it.
template <class Record>
bool deliver(const ChannelPtr& channel, const Record& record) {
  try {
    return channel->send(json_codec::to_json(record));
  } catch (const std::exception&) {
    return false;
  }
}

awaitable<Result<PullImageResult>> pull_on(engine::Client& client, state::AppState app, std::string image,
                                           std::optional<PullImageOptions> options,
                                           std::optional<RegistryCredentialParams> credentials, std::string task_id,
                                           ChannelPtr channel) {
  std::optional<std::string> tag = options ? options->tag : std::nullopt;
  std::string reference = registry::full_image_reference(image, tag);
  std::optional<engine::DockerCredentials> auth;
  if (credentials) auth = registry::registry_auth(*credentials);

  // The receiver stays here for run_pull while the sender goes into the application state.
  // Registering before the pull starts means a cancel can reach it from its first moment.
  auto [cancel_sender, cancel] = util::make_oneshot();
  auto mine = co_await state::register_channel(app, state::ChannelKind::PullImage, task_id, std::move(cancel_sender));
  auto forward = [channel](const registry::PullProgress& progress) { return deliver(channel, progress); };
  std::optional<registry::PullOutcome> outcome;
  // A handler cannot co_await, so the exception is kept here and rethrown once the channel entry
  // has been closed. Letting it escape at once would leave the entry registered.
  std::exception_ptr unexpected;
  try {
    outcome = co_await registry::run_pull(client, std::move(reference), std::move(auth), cancel, std::move(forward));
  } catch (...) {
    unexpected = std::current_exception();
  }
  // Only this pull's own entry: a newer pull under the same id keeps its registration.
  co_await state::close_channel(app, state::ChannelKind::PullImage, task_id, mine);
  // This has to come before outcome is read: after an exception the optional is still empty.
  if (unexpected) std::rethrow_exception(unexpected);
  // The optional is set by now, so this tests the Result inside it. Cancellation is not an error:
  // it comes back as a success with cancelled set to true.
  if (!*outcome) co_return state::docker_api_error(outcome->error());
  co_return PullImageResult{outcome->value() == registry::PullEnd::cancelled};
}

// Every item is relayed, error items too; a push the registry refused in
// the stream still fails the call, so a caller never takes it for a success.
awaitable<Result<void>> push_on(engine::Client& client, std::string image, std::optional<std::string> tag,
                                std::optional<RegistryCredentialParams> credentials, ChannelPtr channel) {
  // Without a login the push still passes a credentials object, a default one, whereas a pull
  // passes none.
  engine::DockerCredentials auth = credentials ? registry::registry_auth(*credentials) : engine::DockerCredentials{};
  engine::JsonLines lines = co_await api::push_image(client, std::move(image), std::move(tag), std::move(auth));
  std::optional<std::string> refused;
  for (;;) {
    std::optional<engine::Json> document = co_await lines.next();
    if (!document) break;
    auto item = engine::read_model<engine::PushImageInfo>(*document);
    // The first error decides the failure text: after "denied" and then "aborted", both are
    // relayed but the call fails with "denied".
    if (item.error && !refused) refused = item.error;
    // The result is dropped on purpose of the loop: a page that no longer listens does not end the
    // push, and a later refusal is still seen.
    deliver(channel, PushProgress{item.status, item.progress, item.error});
  }
  if (refused) co_return state::docker_api_error(engine::EngineError::stream_item(*refused));
  co_return Result<void>{};
}

}  // namespace

void register_image_transfer_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  table.add_task("pull_image",
                 params<std::string, std::optional<PullImageOptions>, std::optional<RegistryCredentialParams>,
                        std::string, ChannelPtr>("image", "options", "credentials", "taskId", "channel"),
                 [](AppState& app, std::string image, std::optional<PullImageOptions> options,
                    std::optional<RegistryCredentialParams> credentials, std::string task_id, ChannelPtr channel) {
                   // The second app is pull_on's own parameter, taken by value so that the
                   // coroutine holds its copy for as long as it runs.
                   return state::with_engine(app, pull_on, app, std::move(image), std::move(options),
                                             std::move(credentials), std::move(task_id), std::move(channel));
                 });
  table.add_task("push_image",
                 params<std::string, std::optional<std::string>, std::optional<RegistryCredentialParams>, ChannelPtr>(
                     "image", "tag", "credentials", "channel"),
                 [](AppState& app, std::string image, std::optional<std::string> tag,
                    std::optional<RegistryCredentialParams> credentials, ChannelPtr channel) {
                   return state::with_engine(app, push_on, std::move(image), std::move(tag), std::move(credentials),
                                             std::move(channel));
                 });
}

}  // namespace commands
