#pragma once
// This process's resident memory as Linux reports it, for benchmarks that
// measure a command's peak growth over one run.
#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status in KiB ("VmRSS" now, "VmHWM" the peak).
inline long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

// The peak resident set starts again from what is resident now (Linux: 5 to clear_refs).
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
