#pragma once
// Paths inside a container: always "/"-separated, whatever the host's paths are.
#include <string>
#include <string_view>
#include <utility>

namespace services {

// The path with "." components, repeated and trailing "/" gone and ".."
// applied ("/tmp/.." is "/", "//" is "/"); a relative path stays relative,
// "." when nothing is left of it.
std::string clean_container_path(std::string_view path);

// Where a link at `path` leads: an absolute target as it is, a relative one
// from the link's folder; cleaned.
std::string link_destination(std::string_view path, std::string_view target);

// The folder and the name of a path: "/etc/hosts" gives "/etc" and "hosts",
// "/hosts" gives "/" and "hosts".
std::pair<std::string, std::string> split_container_path(std::string_view path);

}  // namespace services
