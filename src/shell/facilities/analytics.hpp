#pragma once
// posthog: the page's analytics client asks for its configuration and for the
// installation's identity here; the facility itself sends nothing anywhere.
// get_config -> {apiKey, apiHost, options: {}}, refused when the build has no
// key (the page client then never starts, so nothing leaves the machine);
// get_distinct_id -> text ("" until identify); identify {distinctId}; reset.
#include "shell/shell.hpp"

#include <filesystem>
#include <string>

namespace shell {

struct AnalyticsSettings {
  std::string project_key;  // build setting; empty: analytics is off
  std::string host;         // build setting
  std::filesystem::path identity_file;
};

void register_analytics_facility(Shell& shell, AnalyticsSettings settings);

}  // namespace shell
