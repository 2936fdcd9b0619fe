#pragma once
// The application's own origin, tarnowick://localhost/, answered from the
// embedded asset table.
#include "shell/asset_table.hpp"

#include <webkit2/webkit2.h>

namespace shell {

inline constexpr const char* app_scheme = "tarnowick";
inline constexpr const char* app_origin = "tarnowick://localhost";

// `assets` must outlive the context.
void register_app_scheme(WebKitWebContext* context, const AssetProvider& assets);

}  // namespace shell
