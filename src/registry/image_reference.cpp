/*
 * Splits an image reference into registry, repository and tag, and completes references that lack
 * a tag. Parsing peels off the digest, then the host, then the tag, and last maps the public
 * registry's names to its API host.
 */
#include "registry/image_reference.hpp"

#include "registry/public_registry.hpp"

namespace registry {

ImageReference parse_image_reference(std::string_view reference) {
  // Cut before the tag is looked for, or the colon in "app@sha256:..." would pass for a tag
  // separator. "app:1@sha256:..." keeps tag "1".
  std::string_view name = reference.substr(0, reference.find('@'));

  const PublicRegistry known = public_registry();
  std::string registry = known.api_host;
  std::string_view rest = name;
  if (auto slash = name.find('/'); slash != std::string_view::npos) {
    std::string_view first = name.substr(0, slash);
    // Only a dot, a colon or "localhost" makes the first component a host: "team/app" stays whole
    // as a repository, "host:5000/app" splits.
    if (first.find_first_of(".:") != std::string_view::npos || first == "localhost") {
      registry = std::string(first);
      rest = name.substr(slash + 1);
    }
  }

  std::string repository(rest);
  std::string tag = "latest";
  if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    std::string_view after = rest.substr(colon + 1);
    if (after.find('/') == std::string_view::npos) {
      repository = std::string(rest.substr(0, colon));
      tag = std::string(after);
    }
  }

  if (registry == known.short_name || registry == known.index_host || registry == known.api_host)
    registry = known.api_host;
  else
    registry = "https://" + registry;

  // The API host itself counts even where its name does not hold the short name.
  const bool public_like = registry == known.api_host || registry.find(known.short_name) != std::string::npos;
  if (public_like && repository.find('/') == std::string::npos)
    repository = "library/" + repository;
  return {std::move(registry), std::move(repository), std::move(tag)};
}

std::string full_image_reference(std::string_view image, std::optional<std::string_view> tag) {
  if (image.find('@') != std::string_view::npos) return std::string(image);
  auto colon = image.rfind(':');
  if (colon != std::string_view::npos) {
    auto slash = image.rfind('/');
    // In "host:5000/app" the colon at 4 comes before the slash at 9, so it is a port and ":latest"
    // is added.
    if (slash == std::string_view::npos || slash < colon) return std::string(image);
  }
  std::string out(image);
  out += ':';
  out += tag ? *tag : std::string_view("latest");
  return out;
}

}  // namespace registry
