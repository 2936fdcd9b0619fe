#pragma once
// The live list feed of the Kubernetes pages: one list-then-watch of a kind in
// a namespace (or of a cluster-wide kind) per watch id, sent on a channel
// until the page stops it.
//
// Messages: {"type": "listed", "data": {"items", "resourceVersion", "relisted"}}
// (the whole list; "relisted" after the server dropped the version the watch
// stood at), {"type": "event", "data": {"type", "object"}} (ADDED, MODIFIED,
// DELETED, BOOKMARK), {"type": "error", "data": text} (the feed has ended).
#include "dispatch/command_table.hpp"

namespace commands::k8s {

void register_watch_commands(dispatch::CommandTable& table);

}  // namespace commands::k8s
