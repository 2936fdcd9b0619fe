#include "commands/system.hpp"

#include "engine/client.hpp"
#include "engine/error.hpp"
#include "state/client_registry.hpp"

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

// The engine's records, as far as these commands read them.
struct EngineDfImage {
  std::optional<std::string> Id;
  std::optional<std::vector<std::string>> RepoTags;
  std::optional<std::int64_t> Size;
  std::optional<std::int64_t> SharedSize;
  std::optional<std::int64_t> Containers;
};
TW_JSON_RECORD(EngineDfImage, (Id), (RepoTags), (Size), (SharedSize), (Containers))

struct EngineDfContainer {
  std::optional<std::string> Id;
  std::optional<std::vector<std::string>> Names;
  std::optional<std::string> Image;
  std::optional<std::int64_t> SizeRw;
  std::optional<std::int64_t> SizeRootFs;
  std::optional<std::string> State;
};
TW_JSON_RECORD(EngineDfContainer, (Id), (Names), (Image), (SizeRw), (SizeRootFs), (State))

struct EngineVolumeUsage {
  std::optional<std::int64_t> Size;
  std::optional<std::int64_t> RefCount;
};
TW_JSON_RECORD(EngineVolumeUsage, (Size), (RefCount))

struct EngineDfVolume {
  std::optional<std::string> Name;
  std::optional<std::string> Driver;
  std::optional<EngineVolumeUsage> UsageData;
};
TW_JSON_RECORD(EngineDfVolume, (Name), (Driver), (UsageData))

struct EngineDfBuildCache {
  std::optional<std::string> ID;
  std::optional<std::string> Type;
  std::optional<std::int64_t> Size;
  std::optional<bool> InUse;
  std::optional<bool> Shared;
  std::optional<std::string> CreatedAt;
};
TW_JSON_RECORD(EngineDfBuildCache, (ID), (Type), (Size), (InUse), (Shared), (CreatedAt))

struct EngineDf {
  std::optional<std::vector<EngineDfImage>> Images;
  std::optional<std::vector<EngineDfContainer>> Containers;
  std::optional<std::vector<EngineDfVolume>> Volumes;
  std::optional<std::vector<EngineDfBuildCache>> BuildCache;
};
TW_JSON_RECORD(EngineDf, (Images), (Containers), (Volumes), (BuildCache))

struct EngineImageDeleted {
  std::optional<std::string> Untagged;
  std::optional<std::string> Deleted;
};
TW_JSON_RECORD(EngineImageDeleted, (Untagged), (Deleted))

struct EnginePruneReply {
  std::optional<std::vector<std::string>> ContainersDeleted;
  std::optional<std::vector<EngineImageDeleted>> ImagesDeleted;
  std::optional<std::vector<std::string>> NetworksDeleted;
  std::optional<std::vector<std::string>> VolumesDeleted;
  std::optional<std::int64_t> SpaceReclaimed;
};
TW_JSON_RECORD(EnginePruneReply, (ContainersDeleted), (ImagesDeleted), (NetworksDeleted), (VolumesDeleted),
               (SpaceReclaimed))

// A reply the engine client's model cannot read is a failure of the request.
template <class T>
awaitable<Result<T>> engine_call(engine::Client& client, engine::Request request) {
  try {
    auto reply = co_await client.json(std::move(request));
    try {
      co_return json_codec::from_json<T>(reply);
    } catch (const util::JsonError& e) {
      co_return state::docker_api_error(engine::EngineError::protocol(e.what()));
    }
  } catch (const engine::EngineError& e) {
    co_return state::docker_api_error(e);
  }
}

template <class T>
std::vector<T> or_empty(std::optional<std::vector<T>> list) {
  return list ? std::move(*list) : std::vector<T>{};
}

SystemDfImage convert(EngineDfImage e) {
  SystemDfImage out;
  out.id = e.Id.value_or("");
  std::tie(out.repository, out.tag) = split_repo_tag(e.RepoTags.value_or(std::vector<std::string>{}));
  out.size = e.Size.value_or(0);
  out.sharedSize = e.SharedSize.value_or(0);
  out.uniqueSize = out.size - out.sharedSize;
  out.containers = e.Containers.value_or(0);
  return out;
}

SystemDfContainer convert(EngineDfContainer e) {
  return {e.Id.value_or(""), or_empty(std::move(e.Names)), e.Image.value_or(""), e.SizeRw.value_or(0),
          e.SizeRootFs.value_or(0), e.State.value_or("")};
}

SystemDfVolume convert(EngineDfVolume e) {
  SystemDfVolume out{e.Name.value_or(""), e.Driver.value_or(""), -1, -1};
  if (e.UsageData) {
    out.size = e.UsageData->Size.value_or(-1);
    out.refCount = e.UsageData->RefCount.value_or(-1);
  }
  return out;
}

SystemDfBuildCache convert(EngineDfBuildCache e) {
  return {e.ID.value_or(""),        e.Type.value_or(""),   e.Size.value_or(0),
          e.InUse.value_or(false), e.Shared.value_or(false), e.CreatedAt.value_or("")};
}

template <class Out, class In>
std::vector<Out> convert_all(std::optional<std::vector<In>> list) {
  std::vector<Out> out;
  if (!list) return out;
  out.reserve(list->size());
  for (auto& entry : *list) out.push_back(convert(std::move(entry)));
  return out;
}

}  // namespace

std::pair<std::string, std::string> split_repo_tag(const std::vector<std::string>& repo_tags) {
  if (repo_tags.empty()) return {"<none>", "<none>"};
  const std::string& first = repo_tags.front();
  auto colon = first.rfind(':');
  if (colon == std::string::npos) return {first, ""};
  return {first.substr(0, colon), first.substr(colon + 1)};
}

awaitable<Result<SystemDfSummary>> system_df(const state::AppState& state) {
  auto client = co_await state::get_docker_client(state);
  if (!client) co_return std::move(client.error());
  engine::Request request{.path = "/system/df"};  // named: GCC 12 destroys temporaries of a co_await expression twice
  auto df = co_await engine_call<EngineDf>(*client.value(), std::move(request));
  if (!df) co_return std::move(df.error());
  SystemDfSummary out;
  out.images = convert_all<SystemDfImage>(std::move(df->Images));
  out.containers = convert_all<SystemDfContainer>(std::move(df->Containers));
  out.volumes = convert_all<SystemDfVolume>(std::move(df->Volumes));
  out.buildCache = convert_all<SystemDfBuildCache>(std::move(df->BuildCache));
  co_return out;
}

awaitable<Result<PruneSummary>> system_prune(const state::AppState& state, PruneOptions options) {
  auto client = co_await state::get_docker_client(state);
  if (!client) co_return std::move(client.error());
  engine::Client& engine = *client.value();
  PruneSummary summary;
  // The request is built outside the coroutine: GCC 12 destroys temporaries
  // of a co_await expression twice.
  const auto prune = [&](const char* path) {
    return engine_call<EnginePruneReply>(engine, engine::Request{.method = engine::Method::post, .path = path});
  };

  if (options.containers.value_or(false)) {
    auto r = co_await prune("/containers/prune");
    if (!r) co_return std::move(r.error());
    summary.containers = {r->ContainersDeleted ? r->ContainersDeleted->size() : 0, r->SpaceReclaimed.value_or(0)};
  }
  if (options.images.value_or(false)) {
    auto r = co_await prune("/images/prune");
    if (!r) co_return std::move(r.error());
    std::uint64_t deleted = 0;
    for (const auto& entry : r->ImagesDeleted.value_or(std::vector<EngineImageDeleted>{}))
      if (entry.Deleted) ++deleted;
    summary.images = {deleted, r->SpaceReclaimed.value_or(0)};
  }
  if (options.networks.value_or(false)) {
    auto r = co_await prune("/networks/prune");
    if (!r) co_return std::move(r.error());
    summary.networks = {r->NetworksDeleted ? r->NetworksDeleted->size() : 0, 0};
  }
  if (options.volumes.value_or(false)) {
    auto r = co_await prune("/volumes/prune");
    if (!r) co_return std::move(r.error());
    summary.volumes = {r->VolumesDeleted ? r->VolumesDeleted->size() : 0, r->SpaceReclaimed.value_or(0)};
  }
  summary.totalReclaimed = summary.containers.spaceReclaimed + summary.images.spaceReclaimed +
                           summary.networks.spaceReclaimed + summary.volumes.spaceReclaimed +
                           summary.buildCache.spaceReclaimed;
  co_return summary;
}

void register_system_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("system_df", params<>(), [](state::AppState& app) -> awaitable<Result<SystemDfSummary>> {
    co_return co_await system_df(app);
  });
  table.add_task("system_prune", params<PruneOptions>("options"),
                 [](state::AppState& app, PruneOptions options) -> awaitable<Result<PruneSummary>> {
                   co_return co_await system_prune(app, std::move(options));
                 });
}

}  // namespace commands
