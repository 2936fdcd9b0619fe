/*
 * Stateless helpers for a pull: they settle the reference, build the request that carries it, and
 * turn streamed items into progress records or failures.
 */
#include "commands/image_pull.hpp"

namespace commands {

PullProgress pull_progress_of(const engine::CreateImageInfo& item) {
  PullProgress out;
  out.status = item.status;
  out.progress = item.progress;
  if (item.progressDetail) out.progress_detail = ProgressDetail{item.progressDetail->current, item.progressDetail->total};
  out.id = item.id;
  return out;
}

std::string full_image_reference(std::string_view image, std::optional<std::string_view> tag) {
  if (image.find('@') != std::string_view::npos) return std::string(image);
  // In "host:5000/app" the last ":" is at 4 and the last "/" at 9, so the colon names no tag and
  // ":latest" is still added.
  auto colon = image.rfind(':');
  if (colon != std::string_view::npos) {
    auto slash = image.rfind('/');
    if (slash == std::string_view::npos || slash < colon) return std::string(image);
  }
  std::string out(image);
  out += ':';
  out += tag ? *tag : std::string_view("latest");
  return out;
}

engine::Request image_pull_request(std::string reference, const std::optional<DockerCredentials>& credentials) {
  engine::Request r{.method = engine::Method::post, .path = "/images/create"};
  r.query = {{"fromImage", std::move(reference)}};
  if (credentials) r.headers = registry_auth_headers(*credentials);
  return r;
}

PullItem pull_error_to_result(PullItem item) {
  // The item is tested first, so one that already failed keeps its own error.
  if (item && item.value().error) return engine::EngineError::stream_item(*item.value().error);
  return item;
}

}  // namespace commands
