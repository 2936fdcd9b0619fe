#pragma once
// The writes the detail pages of namespaced kinds make to one object, the
// same for every kind: a delete with the server's defaults, and an edit
// that holds only while nobody else changed the object.
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "kube/client.hpp"
#include "kube/resource.hpp"
#include "util/json.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>

namespace commands::k8s {

// Whatever the server answers (the object in deletion or a Status) is dropped.
boost::asio::awaitable<void> delete_named(kube::Client& client, kube::Kind kind, std::string ns, std::string name);

// The kind's delete command, ("clusterId", "namespace", `name_key`): delete_named, answering null
// once the server took the request (an object still in deletion too).
void add_delete_command(dispatch::CommandTable& table, std::string command, kube::Kind kind,
                        std::string name_key = "name");

// `change` applied to the object as read and written back whole while its
// resourceVersion is still `expected`: the new version, else Conflict and
// nothing written.
boost::asio::awaitable<dispatch::Result<std::string>> replace_unless_changed(kube::Client& client, kube::Kind kind,
                                                                              std::string ns, std::string name,
                                                                              std::string expected,
                                                                              std::function<void(util::Json&)> change);

}  // namespace commands::k8s
