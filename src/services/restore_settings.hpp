#pragma once
// The rules of a container restore that need no engine: the options a
// restore is given, how a saved inspect record becomes a create request,
// which volume receives which saved data, and what a preview reports about a
// saved record. The engine's answers (which volumes exist) come in as sets.
#include "util/json.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services::backup {

using util::Json;

enum class VolumeConflictStrategy { Overwrite, Skip, Rename };
TW_JSON_ENUM(VolumeConflictStrategy, (Overwrite), (Skip), (Rename))

struct PortMapping {
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
  bool operator==(const PortMapping&) const = default;
};
TW_JSON_RECORD(PortMapping, (host_port), (container_port))

struct RestoreContainerOptions {
  std::optional<std::string> container_name;
  VolumeConflictStrategy volume_strategy = VolumeConflictStrategy::Rename;
  std::optional<std::vector<PortMapping>> port_bindings;
};
TW_JSON_RECORD(RestoreContainerOptions, (container_name), (volume_strategy), (port_bindings))

// Where one backed-up volume's data goes, decided once before the container
// is created, so that the container mounts the volume that gets the data.
struct VolumePlan {
  std::string name;    // as saved
  std::string target;  // the volume the container mounts and the data fills
  bool fill = true;    // false: an existing volume left as it is (Skip)
  bool clear = false;  // empty the target before the data goes in (Overwrite of an existing volume)
};
// `existing`: the saved volume names the engine has.
std::vector<VolumePlan> plan_volumes(const std::vector<std::string>& names, VolumeConflictStrategy strategy,
                                     const std::set<std::string>& existing);

// "{repository}:{tag}" split for the tag request: a ":" after the last "/"
// starts the tag, else the tag is "latest" ("host:5000/app" → host:5000/app,
// latest). Nothing for a digest reference, which is not renamed.
std::optional<std::pair<std::string, std::string>> split_image_reference(std::string_view image);

// The body of POST /networks/create for a saved network record.
Json network_create_body(const std::string& name, const Json& saved);

// The names of volumes a create request under Rename needs to know about:
// the sources of kept binds that are not backed-up volumes.
std::vector<std::string> rename_lookups(const Json& saved, const std::vector<VolumePlan>& plans);

struct RestoredCreate {
  Json body;                                        // POST /containers/create
  std::vector<std::pair<std::string, Json>> extra;  // further networks: name, endpoint record
};
// `existing`: which of rename_lookups() the engine has (Rename only).
RestoredCreate restored_create(const Json& saved, const std::string& image, const std::vector<VolumePlan>& plans,
                               VolumeConflictStrategy strategy, const std::optional<std::vector<PortMapping>>& ports,
                               const std::set<std::string>& existing);

// What a preview says about a saved container record.
// Host bind mounts a restore cannot bring back, as written.
std::vector<std::string> recorded_bind_mounts(const Json& saved, const std::set<std::string>& volume_names);
// The saved published ports, by container port in byte order of the key.
std::vector<PortMapping> saved_port_bindings(const Json& saved);
// "driver", "ipam", "internal", "labels", "options": where two network records differ.
std::vector<std::string> network_mismatch(const Json& saved, const Json& current);
// Settings of the saved host configuration that give the container power
// over the host, one line each ("Privileged", "CapAdd: SYS_ADMIN", …).
std::vector<std::string> host_access_settings(const Json& saved);

// A repository name the engine accepts for the temporary commit of a
// container named `name`: the name itself when valid, else lower case with
// every other run of characters turned into "-".
std::string commit_repository_name(std::string_view name);

// The engine's record with null members dropped and the members of every
// object in byte order: how networks are stored and compared.
Json normalised_record(Json value);

}  // namespace services::backup
