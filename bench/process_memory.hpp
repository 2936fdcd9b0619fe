#pragma once
// This process's resident memory as Linux reports it, for benchmarks that
// measure a command's peak growth over one run.
#include <sys/resource.h>

#include <cstdio>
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

// The process's peak resident set so far (getrusage), on stderr as "core WHAT: N MiB", to set
// beside an anchor's.
inline void print_peak_resident(const char* what) {
  struct rusage self {};
  ::getrusage(RUSAGE_SELF, &self);
  std::fprintf(stderr, "core %s: %.1f MiB\n", what, static_cast<double>(self.ru_maxrss) / 1024.0);
}

}  // namespace bench
