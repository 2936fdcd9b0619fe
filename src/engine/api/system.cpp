/*
 * Builds the information, disk usage and event requests and sends them; the first two read the
 * reply into a model, while events hands back an open stream.
 */
#include "engine/api/system.hpp"

#include "engine/client.hpp"
#include "engine/model_reply.hpp"

namespace engine::api {

using boost::asio::awaitable;

Request system_info_request() { return Request{.path = "/info"}; }

Request disk_usage_request() { return Request{.path = "/system/df"}; }

Request events_request(Query query) { return Request{.path = "/events", .query = std::move(query)}; }

awaitable<SystemInfo> system_info(Client& client) {
  co_return co_await request_model<SystemInfo>(client, system_info_request());
}

awaitable<DiskUsage> disk_usage(Client& client) {
  co_return co_await request_model<DiskUsage>(client, disk_usage_request());
}

// The query is moved into the request, so nothing in the stream depends on the caller's copy.
awaitable<JsonLines> events(Client& client, Query query) {
  co_return co_await client.json_lines(events_request(std::move(query)));
}

}  // namespace engine::api
