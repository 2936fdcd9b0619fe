#pragma once
// The application's own origin, tarnowick://localhost/, answered from the
// embedded asset table.
#include "shell/asset_table.hpp"

#include <webkit2/webkit2.h>

#include <functional>

namespace shell {

inline constexpr const char* app_scheme = "tarnowick";
inline constexpr const char* app_origin = "tarnowick://localhost";

// Answers a request for the page outbox (shell/page_outbox.hpp), now or later.
using OutboxHandler = std::function<void(WebKitURISchemeRequest*)>;

// `assets` must outlive the context. Requests for the outbox's path go to `outbox`.
void register_app_scheme(WebKitWebContext* context, const AssetProvider& assets, OutboxHandler outbox);

}  // namespace shell
