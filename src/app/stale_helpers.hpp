#pragma once
// The one pass at start-up that removes the helper containers an earlier run
// left on the local default engine: volume browser helpers and backup helpers.
#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kBackupHelperLabel = "tarnowick.backup";

// Both steps on the engine at `endpoint`, the second whatever the first did;
// failures are only logged. An engine client that cannot be made ends it.
boost::asio::awaitable<void> cleanup_stale_helpers_on(std::string endpoint);
// cleanup_stale_helpers_on the local default engine, whatever connection is saved.
boost::asio::awaitable<void> cleanup_stale_helpers();

}  // namespace app
