#pragma once
// What the client registry holds (its operations are in
// state/client_registry.hpp): the connection in use and, per connection key
// (client_key), the SSH forward it runs over, the engine client that answered
// its probe, the runtime context switch_client recorded and when its client
// was last handed out. Everything sits under the registry's one lock, so a
// key's entries change together; the lock is never held across an engine
// call, a probe or a process wait.
#include "forward/forward_client.hpp"
#include "state/connection_records.hpp"
#include "state/locked.hpp"
#include "state/pending_types.hpp"
#include "state/runtime_context.hpp"
#include "util/async_lock.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace engine {
class Client;
}

namespace state {

using EngineClient = std::shared_ptr<engine::Client>;
using Instant = std::chrono::steady_clock::time_point;
// A running SSH forward, shared by the registry and whoever stops it; its own
// lock is taken only while no registry lock is held.
using ForwardHandle = util::Mutex<forward::ForwardClient>;

struct ClientMaps {
  // The connection in use; the local engine at its default address at start.
  DockerClient current = default_docker_client();
  // Client key → the running SSH forward the connection goes through.
  TextMap<std::shared_ptr<ForwardHandle>> forwards;
  // Client key → the engine client that answered its probe.
  TextMap<EngineClient> engines;
  // Client key → what switch_client recorded about the engine there.
  TextMap<RuntimeContext> runtime_contexts;
  // Client key → when its client was last handed out (monotonic).
  TextMap<Instant> last_used;

  // Forgets the key's engine client, runtime context and stamp; its forward
  // is its owner's to stop.
  void forget(const std::string& key);
};
class ClientRegistry : public util::Mutex<ClientMaps> {};

}  // namespace state
