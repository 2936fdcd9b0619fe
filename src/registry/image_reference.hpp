#pragma once
// Image references as users and the engine write them (nginx, team/app:1.4,
// host:5000/team/app:dev, name@sha256:...): what addresses a registry's
// manifest API (where the registry is reached, the repository inside it and
// the tag), and the reference with a tag that a pull asks for.
#include <optional>
#include <string>
#include <string_view>

namespace registry {

struct ImageReference {
  // The public registry's API host (no scheme, see public_registry.hpp), or "https://" and the host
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

// The image with a tag: a digest reference or one that names a tag stays as
// it is; otherwise ":" and `tag` (or "latest") are added. A ":" before the
// last "/" belongs to a registry port.
std::string full_image_reference(std::string_view image, std::optional<std::string_view> tag = std::nullopt);

}  // namespace registry
