// The resource report of the engine distribution read into its record: the
// three sections after their markers, and what an odd report leaves.
#include "commands/wsl.hpp"

#include <gtest/gtest.h>

namespace wsl_resource_usage_cases {

using commands::parse_wsl_resource_usage;

// Feeds report texts to parse_wsl_resource_usage and checks the record it fills. The report is
// split by marker lines into memory, disk and process sections; text before the first marker is
// ignored, and blanks around a marker or a carriage return at a line's end do no harm. The first
// test reads a full report, the second shows which fields keep their defaults when a section is
// damaged.
TEST(WslResourceUsage, ReadsTheThreeSections) {
  auto usage = parse_wsl_resource_usage(
      "ignored before the first marker\n"
      "===MEM===\n"
      "              total        used        free      shared  buff/cache   available\r\n"
      "Mem:           7937         520        6991           3         425        7175\r\n"
      "Swap:          2048           0        2048\n"
      "  ===DISK===  \n"
      "Filesystem      Size  Used Avail Use% Mounted on\n"
      "/dev/sdc     1006.9G  1.4G  954G   1% /\n"
      "===PS===\n"
      "dockerd    211  61236\n"
      "containerd 180 40120 extra\n"
      "short 1");
  // Taken from the Mem: line, whose first two numbers are total and used; the heading and the
  // Swap: line do not count.
  EXPECT_EQ(usage.memory_total_mb, 7937u);
  EXPECT_EQ(usage.memory_used_mb, 520u);
  EXPECT_EQ(usage.disk_total, "1006.9G");
  EXPECT_EQ(usage.disk_used, "1.4G");
  EXPECT_EQ(usage.disk_usage_percent, "1%");
  // Three lines follow the marker, but "short 1" has two fields and is dropped. A fourth field, as
  // in the containerd line, is ignored.
  ASSERT_EQ(usage.processes.size(), 2u);
  EXPECT_EQ(usage.processes[0].name, "dockerd");
  EXPECT_EQ(usage.processes[0].pid, "211");
  EXPECT_EQ(usage.processes[0].memory_kb, "61236");
  EXPECT_EQ(usage.processes[1].memory_kb, "40120");
}

TEST(WslResourceUsage, OddReportsLeaveTheDefaults) {
  struct Case {
    const char* what;
    const char* text;
    std::uint64_t total, used;
    const char *disk_total, *disk_used, *percent;
  };
  // Fields fail one at a time: "1x" leaves the total at 0 while the 5 after it is still read as
  // used, and a number beyond 64 bits does the same. Three disk fields fill total and used and
  // leave the percentage at "0%". An empty line after the disk line, however, leaves all three
  // disk defaults. "===MEM=== now" is no marker, so the Mem: line below it belongs to no section.
  const Case cases[] = {
      {"nothing", "", 0, 0, "0", "0", "0%"},
      {"one memory field", "===MEM===\nMem: 100", 100, 0, "0", "0", "0%"},
      {"a memory field that is no number", "===MEM===\nMem: 1x 5", 0, 5, "0", "0", "0%"},
      {"a leading plus", "===MEM===\nMem: +12 +3", 12, 3, "0", "0", "0%"},
      {"a count too large", "===MEM===\nMem: 99999999999999999999 1", 0, 1, "0", "0", "0%"},
      {"only the disk heading", "===DISK===\nFilesystem Size Used", 0, 0, "0", "0", "0%"},
      {"three disk fields", "===DISK===\nheading\n/dev/x 10G 2G", 0, 0, "10G", "2G", "0%"},
      {"an empty line after the disk line", "===DISK===\nheading\n/dev/x 10G 2G 8G 20% /\n\n===PS===", 0, 0, "0",
       "0", "0%"},
      {"a marker with other text", "===MEM=== now\nMem: 5 5", 0, 0, "0", "0", "0%"},
  };
  for (const auto& c : cases) {
    auto usage = parse_wsl_resource_usage(c.text);
    EXPECT_EQ(usage.memory_total_mb, c.total) << c.what;
    EXPECT_EQ(usage.memory_used_mb, c.used) << c.what;
    EXPECT_EQ(usage.disk_total, c.disk_total) << c.what;
    EXPECT_EQ(usage.disk_used, c.disk_used) << c.what;
    EXPECT_EQ(usage.disk_usage_percent, c.percent) << c.what;
    // None of these reports has a process line, so the list must stay empty, even where a ===PS===
    // marker is present.
    EXPECT_TRUE(usage.processes.empty()) << c.what;
  }
}

}  // namespace wsl_resource_usage_cases
