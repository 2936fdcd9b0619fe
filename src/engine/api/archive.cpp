/*
 * Copies files out of and into a container by filling in a Request and handing it to the Client: a
 * download returns a ReplyStream for the caller to read, while an upload has been answered by the
 * time the call returns.
 */
#include "engine/api/archive.hpp"

#include "engine/client.hpp"
#include "engine/target.hpp"

namespace engine::api {

using boost::asio::awaitable;

Request get_archive_request(std::string_view container, std::string_view p) {
  return Request{.path = path({"containers", container, "archive"}), .query = {{"path", std::string(p)}}};
}

// The body is moved into the request, so the caller gives up its archive here.
Request put_archive_request(std::string_view container, std::string_view folder, Body archive) {
  return Request{.method = Method::put,
                 .path = path({"containers", container, "archive"}),
                 .query = {{"path", std::string(folder)}, {"noOverwriteDirNonDir", "false"}},
                 .body = std::move(archive)};
}

awaitable<std::shared_ptr<ReplyStream>> get_archive(Client& client, std::string container, std::string p) {
  co_return co_await client.stream(get_archive_request(container, p));
}

awaitable<void> put_archive(Client& client, std::string container, std::string folder, Body archive) {
  co_await client.request(put_archive_request(container, folder, std::move(archive)));
}

}  // namespace engine::api
