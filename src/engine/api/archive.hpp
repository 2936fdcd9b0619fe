#pragma once
// The archive endpoints: a container path copied out as a tar archive, and a
// tar archive unpacked into a container folder. Calls throw EngineError.
#include "engine/request.hpp"
#include "engine/streams.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Client;
}

namespace engine::api {

// GET /containers/{id}/archive?path=..
Request get_archive_request(std::string_view container, std::string_view path);
// PUT /containers/{id}/archive?path=..&noOverwriteDirNonDir=false: items of
// the same name are replaced, a folder by a file and a file by a folder too.
Request put_archive_request(std::string_view container, std::string_view folder, Body archive);

// The archive of `path` as it arrives; an engine error (no such container or
// path) is thrown before any byte.
boost::asio::awaitable<std::shared_ptr<ReplyStream>> get_archive(Client& client, std::string container, std::string path);
boost::asio::awaitable<void> put_archive(Client& client, std::string container, std::string folder, Body archive);

}  // namespace engine::api
