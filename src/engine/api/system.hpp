#pragma once
// The engine-wide endpoints of the engine API: information, disk usage and
// the event stream; request builders and calls as in
// engine/api/containers.hpp. The ping and the version are the client's own
// (engine/client.hpp), since it learns the API version from them.
#include "engine/models/system.hpp"
#include "engine/request.hpp"
#include "engine/streams.hpp"
#include "engine/target.hpp"

#include <boost/asio/awaitable.hpp>

namespace engine {
class Client;
}

namespace engine::api {

// GET /info
Request system_info_request();
// GET /system/df
Request disk_usage_request();
// GET /events with the query as given.
Request events_request(Query query);

boost::asio::awaitable<SystemInfo> system_info(Client& client);
boost::asio::awaitable<DiskUsage> disk_usage(Client& client);
// The event stream, one document per event, until the engine or the caller ends it.
boost::asio::awaitable<JsonLines> events(Client& client, Query query);

}  // namespace engine::api
