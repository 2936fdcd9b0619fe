#pragma once
// Typed records of the engine API for images: the list, the progress items of
// a pull, prune replies, and the credential record that travels with a pull.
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
