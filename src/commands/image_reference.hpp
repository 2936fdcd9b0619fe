#pragma once
// Image references as users and the engine write them (nginx, team/app:1.4,
// host:5000/team/app:dev, name@sha256:...) turned into what addresses a
// registry's manifest API: where the registry is reached, the repository
// inside it and the tag.
#include <string>
#include <string_view>

namespace commands {

// The default public registry's well-known names.
inline constexpr std::string_view kPublicRegistryShortName = "docker.io";
inline constexpr std::string_view kPublicRegistryIndexHost = "index.docker.io";
inline constexpr std::string_view kPublicRegistryApiHost = "registry-1.docker.io";
inline constexpr std::string_view kPublicRegistryTokenUrl = "https://auth.docker.io/token";
inline constexpr std::string_view kPublicRegistryTokenService = "registry.docker.io";

struct ImageReference {
  // The public registry's API host (no scheme), or "https://" and the host
  // (with its port) as written.
  std::string registry;
  // With "library/" in front of single-component names on the public registry.
  std::string repository;
  // "latest" when the reference names none; empty for "app:".
  std::string tag;
  bool operator==(const ImageReference&) const = default;
};

// Total: every text gives a record. A digest ("@...") is dropped; nothing is
// trimmed, lower-cased or checked.
ImageReference parse_image_reference(std::string_view reference);

}  // namespace commands
