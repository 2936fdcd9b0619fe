#include "registry/image_pull.hpp"

namespace registry {

PullProgress pull_progress_of(const engine::CreateImageInfo& item) {
  PullProgress out;
  out.status = item.status;
  out.progress = item.progress;
  if (item.progressDetail) out.progress_detail = ProgressDetail{item.progressDetail->current, item.progressDetail->total};
  out.id = item.id;
  return out;
}

PullItem pull_error_to_result(PullItem item) {
  if (item && item.value().error) return engine::EngineError::stream_item(*item.value().error);
  return item;
}

}  // namespace registry
