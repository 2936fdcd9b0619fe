#pragma once
// Typed records of the engine API for images: the list, inspection, history,
// registry and search records, the progress items of a pull, load or build,
// removal and prune replies, and the credential record that travels with a pull.
#include "engine/models/common.hpp"

namespace engine {

// One image of GET /images/json, handed to the page as the engine sent it,
// except that after `complete_image_summary` every key but VirtualSize and
// Manifests is written (lists and labels empty rather than null).
struct ImageSummary {
  Text Id;
  Text ParentId;
  Texts RepoTags;
  Texts RepoDigests;
  Int Created;
  Int Size;
  Int SharedSize;
  Int VirtualSize;
  TextMap Labels;
  Int Containers;
  Opt<Json> Manifests;
};
TW_JSON_RECORD_SKIP_ABSENT(ImageSummary, (Id), (ParentId), (RepoTags), (RepoDigests), (Created), (Size), (SharedSize),
                           (VirtualSize), (Labels), (Containers), (Manifests))

inline ImageSummary complete_image_summary(ImageSummary s) {
  if (!s.Id) s.Id.emplace();
  if (!s.ParentId) s.ParentId.emplace();
  if (!s.RepoTags) s.RepoTags.emplace();
  if (!s.RepoDigests) s.RepoDigests.emplace();
  if (!s.Created) s.Created = 0;
  if (!s.Size) s.Size = 0;
  if (!s.SharedSize) s.SharedSize = 0;
  if (!s.Labels) s.Labels.emplace();
  if (!s.Containers) s.Containers = 0;
  return s;
}

// The two figures of GET /images/json that the image totals use.
struct ImageSummaryTotals {
  Text Id;
  Int Size;
};
TW_JSON_RECORD_SKIP_ABSENT(ImageSummaryTotals, (Id), (Size))

struct ProgressDetailInfo {
  Int current;
  Int total;
};
TW_JSON_RECORD_SKIP_ABSENT(ProgressDetailInfo, (current), (total))

struct ErrorDetail {
  Int code;
  Text message;
};
TW_JSON_RECORD_SKIP_ABSENT(ErrorDetail, (code), (message))

// One progress item of POST /images/create.
struct CreateImageInfo {
  Text id;
  Text error;
  Opt<engine::ErrorDetail> errorDetail;
  Text status;
  Text progress;
  Opt<ProgressDetailInfo> progressDetail;
};
TW_JSON_RECORD_SKIP_ABSENT(CreateImageInfo, (id), (error), (errorDetail), (status), (progress), (progressDetail))


// One item of the progress stream of POST /images/{name}/push; the byte
// counts and the rest are not read.
struct PushImageInfo {
  Text status;
  Text progress;
  Text error;
};
TW_JSON_RECORD_SKIP_ABSENT(PushImageInfo, (status), (progress), (error))

// One entry of the reply of DELETE /images/{name} and POST /images/prune.
struct ImageDeleteResponseItem {
  Text Untagged;
  Text Deleted;
};
TW_JSON_RECORD(ImageDeleteResponseItem, (Untagged), (Deleted))

// The reply of POST /images/prune.
struct ImagesPruneResponse {
  Opt<std::vector<ImageDeleteResponseItem>> ImagesDeleted;
  Int SpaceReclaimed;
};
TW_JSON_RECORD(ImagesPruneResponse, (ImagesDeleted), (SpaceReclaimed))

// One layer of GET /images/{name}/history, in the engine's order. After
// `complete_history_item` every key is written (Tags empty rather than null).
struct HistoryResponseItem {
  Text Id;
  Int Created;
  Text CreatedBy;
  Texts Tags;
  Int Size;
  Text Comment;
};
TW_JSON_RECORD_SKIP_ABSENT(HistoryResponseItem, (Id), (Created), (CreatedBy), (Tags), (Size), (Comment))

inline HistoryResponseItem complete_history_item(HistoryResponseItem h) {
  if (!h.Id) h.Id.emplace();
  if (!h.Created) h.Created = 0;
  if (!h.CreatedBy) h.CreatedBy.emplace();
  if (!h.Tags) h.Tags.emplace();
  if (!h.Size) h.Size = 0;
  if (!h.Comment) h.Comment.emplace();
  return h;
}

// GET /images/{name}/json as the page shows it: these members in this order,
// each only when the engine sent it; the nested records keep the engine's
// members without its nulls (see `without_nulls`).
struct ImageInspect {
  Text Id;
  Texts RepoTags;
  Texts RepoDigests;
  Text Parent;
  Text Comment;
  Text Created;
  Text DockerVersion;
  Text Author;
  Opt<Json> Config;
  Text Architecture;
  Text Variant;
  Text Os;
  Text OsVersion;
  Int Size;
  Int VirtualSize;
  Opt<Json> GraphDriver;
  Opt<Json> RootFS;
  Opt<Json> Metadata;
};
TW_JSON_RECORD_SKIP_ABSENT(ImageInspect, (Id), (RepoTags), (RepoDigests), (Parent), (Comment), (Created),
                           (DockerVersion), (Author), (Config), (Architecture), (Variant), (Os), (OsVersion), (Size),
                           (VirtualSize), (GraphDriver), (RootFS), (Metadata))

// GET /distribution/{name}/json: what the registry says of an image.
struct DistributionDescriptor {
  Text mediaType;
  Text digest;
  Int size;
};
TW_JSON_RECORD_SKIP_ABSENT(DistributionDescriptor, (mediaType), (digest), (size))

struct DistributionPlatform {
  Text architecture;
  Text os;
  Text os_version;
  Texts os_features;
  Text variant;
};
TW_JSON_RECORD_SKIP_ABSENT(DistributionPlatform, (architecture), (os), (os_version, "os.version"),
                           (os_features, "os.features"), (variant))

struct DistributionInspect {
  Opt<DistributionDescriptor> Descriptor;
  Opt<std::vector<DistributionPlatform>> Platforms;
};
TW_JSON_RECORD_SKIP_ABSENT(DistributionInspect, (Descriptor), (Platforms))

// One result of GET /images/search.
struct ImageSearchResponseItem {
  Text description;
  Flag is_official;
  Flag is_automated;
  Text name;
  Int star_count;
};
TW_JSON_RECORD_SKIP_ABSENT(ImageSearchResponseItem, (description), (is_official), (is_automated), (name), (star_count))

// One item of the progress streams of POST /images/load and POST /build.
struct ProgressItem {
  Text stream;
  Text status;
  Text progress;
  Text error;
};
TW_JSON_RECORD_SKIP_ABSENT(ProgressItem, (stream), (status), (progress), (error))

// The engine's authentication record (X-Registry-Auth of a pull or push);
// written with all seven members. Never logged or stored.
struct DockerCredentials {
  Text username;
  Text password;
  Text auth;
  Text email;
  Text serveraddress;
  Text identitytoken;
  Text registrytoken;
};
TW_JSON_RECORD(DockerCredentials, (username), (password), (auth), (email), (serveraddress), (identitytoken),
               (registrytoken))

}  // namespace engine

// Read and written in many files: compiled once, in engine/models/images_codec.cpp.
TW_JSON_EXTERN(engine::ImageSummary)
TW_JSON_EXTERN(engine::ImageInspect)
