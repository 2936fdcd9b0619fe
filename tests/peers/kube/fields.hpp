#pragma once
// Field ownership: the sets of fields each manager set, kept in
// metadata.managedFields as FieldsV1, and the server-side apply merge that
// reads them for conflicts.
#include <set>
#include <string>
#include <vector>

#include "store.hpp"

namespace kube {

// A field path: segments "f:name", "k:{\"name\":\"c\"}", "v:\"x\"" and "." (a list item itself).
using FieldPath = std::vector<std::string>;
using FieldSet = std::set<FieldPath>;

// Every leaf an object sets, without the fields the server owns.
FieldSet fields_of(const json& object, bool with_status);
json to_fields_v1(const FieldSet& set);
FieldSet from_fields_v1(const json& v1);
// ".spec.containers[name=\"web\"].image"
std::string display_path(const FieldPath& p);
// The value at a path, or nullptr.
const json* value_at(const json& object, const FieldPath& p);
void remove_at(json& object, const FieldPath& p);
// The fields whose values differ between two states of one object.
FieldSet changed_fields(const json& before, const json& after, bool with_status);

// Merges an applied configuration into a live object: maps by key, keyed lists item by item, the rest replaced.
void apply_merge(json& live, const json& applied);

struct Conflict {
  std::string manager, api_version;
  FieldPath path;
};

// Updates metadata.managedFields of `after` for a write by `manager`.
// operation "Update": fields that changed become the manager's and leave the others.
void record_update(json& after, const json& before, const std::string& manager, const std::string& api_version,
                   const std::string& subresource, const std::string& now);
// operation "Apply": returns conflicts (nothing written) unless `force`; fills `result`.
std::vector<Conflict> server_side_apply(const json& live, const json& applied, const std::string& manager,
                                        const std::string& api_version, const std::string& subresource, bool force,
                                        const std::string& now, json& result);
std::string conflict_message(const std::vector<Conflict>& conflicts);

}  // namespace kube
