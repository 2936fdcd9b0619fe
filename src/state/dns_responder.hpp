#pragma once
// The DNS responder of forwarded services: its records, its settings and the
// handles of its task, under one reader-writer lock (lookups share it).
#include "state/locked.hpp"
#include "state/pending_types.hpp"
#include "util/oneshot.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace state {

struct DnsConfig {
  std::string suffix = "k8s.local";
  std::uint16_t port = 5353;
};

struct DnsResponderState {
  // Domain name → the record of a forwarded service.
  TextMap<DnsRecord> records;
  DnsConfig config;
  // Set while the responder runs.
  std::optional<util::OneshotSender> stop;
  std::optional<TaskHandle> task;
};
class DnsResponder : public util::RwLock<DnsResponderState> {};

}  // namespace state
