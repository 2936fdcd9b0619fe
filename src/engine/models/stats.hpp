#pragma once
// Typed records of one statistics reading (GET /containers/{id}/stats). The
// live feed passes a reading on to the page with every key present, so these
// records write every member, null for what the engine left out.
#include "engine/models/common.hpp"

namespace engine {

struct PidsStats {
  UInt current;
  UInt limit;
};
TW_JSON_RECORD(PidsStats, (current), (limit))

struct NetworkStats {
  UInt rx_bytes;
  UInt rx_packets;
  UInt rx_errors;
  UInt rx_dropped;
  UInt tx_bytes;
  UInt tx_packets;
  UInt tx_errors;
  UInt tx_dropped;
  Text endpoint_id;
  Text instance_id;
};
TW_JSON_RECORD(NetworkStats, (rx_bytes), (rx_packets), (rx_errors), (rx_dropped), (tx_bytes), (tx_packets),
               (tx_errors), (tx_dropped), (endpoint_id), (instance_id))

struct MemoryStats {
  Opt<std::map<std::string, std::uint64_t>> stats;
  UInt max_usage;
  UInt usage;
  UInt failcnt;
  UInt limit;
  UInt commitbytes;
  UInt commitpeakbytes;
  UInt privateworkingset;
};
TW_JSON_RECORD(MemoryStats, (stats), (max_usage), (usage), (failcnt), (limit), (commitbytes), (commitpeakbytes),
               (privateworkingset))

struct BlkioStatEntry {
  UInt major;
  UInt minor;
  Text op;
  UInt value;
};
TW_JSON_RECORD(BlkioStatEntry, (major), (minor), (op), (value))

using BlkioEntries = std::optional<std::vector<BlkioStatEntry>>;

struct BlkioStats {
  BlkioEntries io_service_bytes_recursive;
  BlkioEntries io_serviced_recursive;
  BlkioEntries io_queue_recursive;
  BlkioEntries io_service_time_recursive;
  BlkioEntries io_wait_time_recursive;
  BlkioEntries io_merged_recursive;
  BlkioEntries io_time_recursive;
  BlkioEntries sectors_recursive;
};
TW_JSON_RECORD(BlkioStats, (io_service_bytes_recursive), (io_serviced_recursive), (io_queue_recursive),
               (io_service_time_recursive), (io_wait_time_recursive), (io_merged_recursive), (io_time_recursive),
               (sectors_recursive))

struct CpuUsage {
  Opt<std::vector<std::uint64_t>> percpu_usage;
  UInt usage_in_usermode;
  UInt total_usage;
  UInt usage_in_kernelmode;
};
TW_JSON_RECORD(CpuUsage, (percpu_usage), (usage_in_usermode), (total_usage), (usage_in_kernelmode))

struct ThrottlingData {
  UInt periods;
  UInt throttled_periods;
  UInt throttled_time;
};
TW_JSON_RECORD(ThrottlingData, (periods), (throttled_periods), (throttled_time))

struct CpuStats {
  Opt<CpuUsage> cpu_usage;
  UInt system_cpu_usage;
  UInt online_cpus;
  Opt<ThrottlingData> throttling_data;
};
TW_JSON_RECORD(CpuStats, (cpu_usage), (system_cpu_usage), (online_cpus), (throttling_data))

struct StorageStats {
  UInt read_count_normalized;
  UInt read_size_bytes;
  UInt write_count_normalized;
  UInt write_size_bytes;
};
TW_JSON_RECORD(StorageStats, (read_count_normalized), (read_size_bytes), (write_count_normalized), (write_size_bytes))

// One reading of GET /containers/{id}/stats.
struct ContainerStatsResponse {
  Text read;
  Text preread;
  Opt<std::uint32_t> num_procs;
  Opt<PidsStats> pids_stats;
  Opt<NetworkStats> network;
  Opt<std::map<std::string, NetworkStats>> networks;
  Opt<MemoryStats> memory_stats;
  Opt<BlkioStats> blkio_stats;
  Opt<CpuStats> cpu_stats;
  Opt<CpuStats> precpu_stats;
  Opt<StorageStats> storage_stats;
  Text name;
  Text id;
};
TW_JSON_RECORD(ContainerStatsResponse, (read), (preread), (num_procs), (pids_stats), (network), (networks),
               (memory_stats), (blkio_stats), (cpu_stats), (precpu_stats), (storage_stats), (name), (id))

// The members of a reading that a resource summary reads, and nothing else. A summary of every
// running container reads one reading per container at each poll, and the whole record (the
// memory breakdown alone names some thirty counters, each a string and a map node) made up most
// of a reading's allocations. Same member names and types as the whole record, so the figures
// come out the same from either.
struct CpuUsageTotal {
  UInt total_usage;
};
TW_JSON_RECORD(CpuUsageTotal, (total_usage))

struct CpuFigures {
  Opt<CpuUsageTotal> cpu_usage;
  UInt system_cpu_usage;
  UInt online_cpus;
};
TW_JSON_RECORD(CpuFigures, (cpu_usage), (system_cpu_usage), (online_cpus))

struct MemoryFigures {
  UInt usage;
  UInt limit;
};
TW_JSON_RECORD(MemoryFigures, (usage), (limit))

struct NetworkBytes {
  UInt rx_bytes;
  UInt tx_bytes;
};
TW_JSON_RECORD(NetworkBytes, (rx_bytes), (tx_bytes))

struct BlkioBytes {
  BlkioEntries io_service_bytes_recursive;
};
TW_JSON_RECORD(BlkioBytes, (io_service_bytes_recursive))

struct ContainerStatsFigures {
  Opt<std::map<std::string, NetworkBytes>> networks;
  Opt<MemoryFigures> memory_stats;
  Opt<BlkioBytes> blkio_stats;
  Opt<CpuFigures> cpu_stats;
  Opt<CpuFigures> precpu_stats;
};
TW_JSON_RECORD(ContainerStatsFigures, (networks), (memory_stats), (blkio_stats), (cpu_stats), (precpu_stats))
}  // namespace engine

// Read and written in many files: compiled once, in engine/models/stats_codec.cpp.
TW_JSON_EXTERN(engine::ContainerStatsResponse)
