// The figures computed from one engine reading, the totals over several
// containers, and the shape of the live feed's messages.
#include "commands/stats.hpp"
#include "engine/model_reply.hpp"

#include <gtest/gtest.h>

namespace stats_cases {

using commands::ContainerStatsSummary;
using engine::ContainerStatsResponse;

// Members that the text leaves out stay absent in the record, so a case needs to spell out only
// what it is about.
ContainerStatsResponse reading(std::string_view json) {
  return json_codec::from_json<ContainerStatsResponse>(util::parse_json(json));
}

// The percentage is the growth of container time divided by the growth of host time, times the
// CPUs, times 100. For the first row that is (300 - 100) / (2000 - 1000) * 4 * 100 = 80.
TEST(ContainerStatsFigures, CpuPercentIsTheShareOfHostTimeTimesTheCpus) {
  struct Case {
    const char* what;
    const char* json;
    double percent;
  };
  // A delta that is zero or negative must give 0, not a division by zero or a huge number from
  // unsigned wrap-around, as 50 - 100 would. A missing previous host time counts as 0, hence 500 /
  // 1000 * 100 = 50. An explicit CPU count of 0 is not replaced by one; only an absent count is.
  const std::vector<Case> cases = {
      {"four cpus", R"({"cpu_stats":{"cpu_usage":{"total_usage":300},"system_cpu_usage":2000,"online_cpus":4},
                       "precpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":1000}})", 80.0},
      {"online_cpus absent counts one", R"({"cpu_stats":{"cpu_usage":{"total_usage":300},"system_cpu_usage":2000},
                       "precpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":1000}})", 20.0},
      {"online_cpus 0 gives 0", R"({"cpu_stats":{"cpu_usage":{"total_usage":300},"system_cpu_usage":2000,"online_cpus":0},
                       "precpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":1000}})", 0.0},
      {"no previous host time: the delta is the whole value",
       R"({"cpu_stats":{"cpu_usage":{"total_usage":500},"system_cpu_usage":1000,"online_cpus":1},
           "precpu_stats":{"cpu_usage":{"total_usage":0}}})", 50.0},
      {"container time did not grow", R"({"cpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":2000},
                       "precpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":1000}})", 0.0},
      {"host time did not grow", R"({"cpu_stats":{"cpu_usage":{"total_usage":300},"system_cpu_usage":1000},
                       "precpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":1000}})", 0.0},
      {"counters went backwards (restart)", R"({"cpu_stats":{"cpu_usage":{"total_usage":50},"system_cpu_usage":900},
                       "precpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":1000}})", 0.0},
      {"may exceed 100 on several cpus", R"({"cpu_stats":{"cpu_usage":{"total_usage":1900},"system_cpu_usage":2000,"online_cpus":8},
                       "precpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":1000}})", 1440.0},
      {"empty reading", "{}", 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(commands::cpu_percent(reading(c.json)), c.percent) << c.what;
}

// Memory percent is usage over limit, 256 / 1024 = 25. Without a limit, or with a limit of 0, it
// is 0 so that nothing is divided by zero. Usage is the engine's own figure, with the cache of 200
// still in it.
TEST(ContainerStatsFigures, MemoryNetworkAndBlockFigures) {
  struct Case {
    const char* what;
    const char* json;
    // Rows are filled by position: usage, limit and percent, then received, sent, read and written
    // bytes.
    std::uint64_t usage, limit;
    double percent;
    std::uint64_t rx, tx, read, write;
  };
  // In the block row, Read 100 and read 50 make 150, and Write 3 and write 4 make 7. "READ" is
  // ignored because only two spellings are matched. Total and Sync must be left out, since they
  // count the same bytes again. Null lists behave like empty ones.
  const std::vector<Case> cases = {
      {"usage of a limit, cache not subtracted",
       R"({"memory_stats":{"usage":256,"limit":1024,"stats":{"cache":200}}})", 256, 1024, 25.0, 0, 0, 0, 0},
      {"no limit", R"({"memory_stats":{"usage":256}})", 256, 0, 0.0, 0, 0, 0, 0},
      {"limit 0", R"({"memory_stats":{"usage":256,"limit":0}})", 256, 0, 0.0, 0, 0, 0, 0},
      {"interfaces summed", R"({"networks":{"eth0":{"rx_bytes":10,"tx_bytes":1},"eth1":{"rx_bytes":5,"tx_bytes":2}}})",
       0, 0, 0.0, 15, 3, 0, 0},
      {"read and write in either capitalisation only",
       R"({"blkio_stats":{"io_service_bytes_recursive":[
           {"major":8,"minor":0,"op":"Read","value":100},{"major":8,"minor":0,"op":"read","value":50},
           {"major":8,"minor":0,"op":"READ","value":7},{"major":8,"minor":0,"op":"Total","value":157},
           {"major":8,"minor":0,"op":"Write","value":3},{"major":8,"minor":0,"op":"write","value":4},
           {"major":8,"minor":0,"op":"Sync","value":9}]}})",
       0, 0, 0.0, 0, 0, 150, 7},
      {"null lists", R"({"blkio_stats":{"io_service_bytes_recursive":null},"networks":null})", 0, 0, 0.0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The id passed in is longer than 12 characters and is shortened to the first 12, while the
    // name is taken over as it is.
    auto s = commands::summarize(reading(c.json), "0123456789abcdef0123", "web");
    EXPECT_EQ(s.id, "0123456789ab");
    EXPECT_EQ(s.name, "web");
    EXPECT_EQ(s.memory_usage, c.usage);
    EXPECT_EQ(s.memory_limit, c.limit);
    EXPECT_DOUBLE_EQ(s.memory_percent, c.percent);
    EXPECT_EQ(s.network_rx, c.rx);
    EXPECT_EQ(s.network_tx, c.tx);
    EXPECT_EQ(s.block_read, c.read);
    EXPECT_EQ(s.block_write, c.write);
  }
}

// The summary of all containers reads only the members it needs; from the same reply it must
// give exactly what the whole record gives.
TEST(ContainerStatsFigures, TheSummarysFewMembersGiveTheSameFiguresAsTheWholeReading) {
  // A difference can show only if some reply gives the member a value, so a new figure in the
  // summary needs a value in the first reply. The other replies cover absent and null members,
  // where the two records could fall back differently.
  const std::vector<std::pair<const char*, const char*>> replies = {
      {"a reading as the engine sends it",
       R"({"read":"2024-01-01T00:00:01Z","preread":"2024-01-01T00:00:00Z","pids_stats":{"current":1,"limit":4096},
           "blkio_stats":{"io_service_bytes_recursive":[{"major":8,"minor":0,"op":"read","value":4096},
             {"major":8,"minor":0,"op":"write","value":512},{"major":8,"minor":0,"op":"Total","value":4608}],
             "io_serviced_recursive":null},
           "num_procs":0,"storage_stats":{},
           "cpu_stats":{"cpu_usage":{"total_usage":5200000,"usage_in_kernelmode":1000000,"usage_in_usermode":4200000,
             "percpu_usage":[5200000]},"system_cpu_usage":9000000000,"online_cpus":16,
             "throttling_data":{"periods":0,"throttled_periods":0,"throttled_time":0}},
           "precpu_stats":{"cpu_usage":{"total_usage":5100000,"usage_in_kernelmode":1000000,"usage_in_usermode":4100000},
             "system_cpu_usage":8984000000,"online_cpus":16,"throttling_data":{"periods":0,"throttled_periods":0,"throttled_time":0}},
           "memory_stats":{"usage":434176,"stats":{"active_anon":4096,"active_file":0,"anon":16384,"file":0,"pgfault":99},
             "limit":16777216000},
           "name":"/web","id":"0123456789abcdef",
           "networks":{"eth0":{"rx_bytes":1306,"rx_packets":15,"rx_errors":0,"rx_dropped":0,"tx_bytes":0,"tx_packets":0,
             "tx_errors":0,"tx_dropped":0},"eth1":{"rx_bytes":4,"tx_bytes":2}}})"},
      {"an empty reading", "{}"},
      {"nulls everywhere", R"({"cpu_stats":null,"precpu_stats":{"cpu_usage":null},"memory_stats":{"usage":null,"limit":7},
           "networks":null,"blkio_stats":{"io_service_bytes_recursive":null}})"},
      {"no previous host time", R"({"cpu_stats":{"cpu_usage":{"total_usage":500},"system_cpu_usage":1000},
           "precpu_stats":{"cpu_usage":{"total_usage":0}}})"},
  };
  // The same text is read into two record types, and each goes through summarize. Comparing the
  // JSON of both results covers all the members it writes, without a list to maintain here.
  for (const auto& [what, reply] : replies) {
    SCOPED_TRACE(what);
    auto whole = commands::summarize(engine::read_body<ContainerStatsResponse>(reply), "0123456789abcdef", "web");
    auto few = commands::summarize(engine::read_body<engine::ContainerStatsFigures>(reply), "0123456789abcdef", "web");
    EXPECT_EQ(json_codec::to_json(few), json_codec::to_json(whole));
  }
  // This picks the full reply by its index, so it has to stay first in the list. Equality alone
  // would also hold if both records lost the same member, so a few figures are checked against
  // known numbers.
  auto engine_like = commands::summarize(engine::read_body<engine::ContainerStatsFigures>(replies[0].second), "0123456789abcdef", "web");
  // Container time grew by 5200000 - 5100000 = 100000 and host time by 9000000000 - 8984000000 =
  // 16000000. Over 16 CPUs that is 10 percent.
  EXPECT_DOUBLE_EQ(engine_like.cpu_percent, 100000.0 / 16000000.0 * 16 * 100.0);
  // Both interfaces count: 1306 + 4 = 1310.
  EXPECT_EQ(engine_like.network_rx, 1310u);
  EXPECT_EQ(engine_like.block_read, 4096u);
  EXPECT_EQ(engine_like.block_write, 512u);
}

// A container without a limit of its own reports the host's memory as its limit, so adding limits
// would count the same memory repeatedly. The total therefore takes the largest, here 8 GiB and
// not 10, while the other totals are plain sums.
TEST(ContainerStatsTotals, SumsExceptTheLargestLimit) {
  constexpr std::uint64_t GiB = 1ull << 30;
  // Values go by position: id, name, CPU percent, memory usage, limit and percent, then network
  // received and sent, block read and written. The different magnitudes make a mix-up of two
  // columns visible in the sums.
  std::vector<ContainerStatsSummary> list = {
      {"a", "a", 10.5, 100, 2 * GiB, 0, 1, 2, 3, 4},
      {"b", "b", 20.25, 200, 8 * GiB, 0, 10, 20, 30, 40},
  };
  auto t = commands::total_stats(list);
  EXPECT_DOUBLE_EQ(t.total_cpu_percent, 30.75);
  EXPECT_EQ(t.total_memory_usage, 300u);
  EXPECT_EQ(t.total_memory_limit, 8 * GiB);
  EXPECT_EQ(t.total_network_rx, 11u);
  EXPECT_EQ(t.total_network_tx, 22u);
  EXPECT_EQ(t.total_block_read, 33u);
  EXPECT_EQ(t.total_block_write, 44u);
  ASSERT_EQ(t.containers.size(), 2u);
  EXPECT_EQ(t.containers[0].id, "a") << "the list keeps its order";

  // No containers is a valid input and gives zeros, with no nulls and no missing keys. The CPU
  // total stays a floating point 0.0 in the text.
  EXPECT_EQ(util::dump_json(json_codec::to_json(commands::total_stats({}))),
            R"({"containers":[],"total_cpu_percent":0.0,"total_memory_usage":0,"total_memory_limit":0,)"
            R"("total_network_rx":0,"total_network_tx":0,"total_block_read":0,"total_block_write":0})");
}

// The first name wins and loses all its leading slashes, as "//web" shows. Without a name, whether
// the list is empty or absent, the first 12 characters of the id stand in.
TEST(ContainerStatsTotals, DisplayNames) {
  auto summary = [](std::string_view json) {
    return json_codec::from_json<engine::ContainerSummary>(util::parse_json(json));
  };
  EXPECT_EQ(commands::display_name(summary(R"({"Id":"0123456789abcdef","Names":["/web","/other"]})")), "web");
  EXPECT_EQ(commands::display_name(summary(R"({"Id":"0123456789abcdef","Names":["//web"]})")), "web");
  EXPECT_EQ(commands::display_name(summary(R"({"Id":"0123456789abcdef","Names":[]})")), "0123456789ab");
  EXPECT_EQ(commands::display_name(summary(R"({"Id":"0123456789abcdef"})")), "0123456789ab");
}

// The reading sits under "data" and is written from the record, not copied from the engine's text.
// That is why "extra" is gone and absent members appear as null.
TEST(ContainerStatsFeed, MessagesCarryEveryKeyOfTheReadingNullWhenAbsent) {
  auto message = json_codec::to_json(commands::StatsMessage{
      reading(R"({"read":"2024-01-01T00:00:00Z","cpu_stats":{"cpu_usage":{"total_usage":5}},"extra":1})"), std::nullopt});
  ASSERT_TRUE(message.contains("data"));
  const auto& data = message["data"];
  std::vector<std::string> keys;
  for (auto it = data.begin(); it != data.end(); ++it) keys.push_back(it.key());
  // The keys are compared in the order of iteration, so reordering the record's members changes
  // the message and fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"read", "preread", "num_procs", "pids_stats", "network", "networks",
                                            "memory_stats", "blkio_stats", "cpu_stats", "precpu_stats",
                                            "storage_stats", "name", "id"}));
  EXPECT_EQ(data["read"], "2024-01-01T00:00:00Z");
  // A whole section that is absent becomes a single null, not an object full of nulls.
  EXPECT_TRUE(data["memory_stats"].is_null());
  // A section that is present keeps its shape: each absent member inside it, at both levels, is
  // written as null next to the one value given.
  EXPECT_EQ(util::dump_json(data["cpu_stats"]),
            R"({"cpu_usage":{"percpu_usage":null,"usage_in_usermode":null,"total_usage":5,"usage_in_kernelmode":null},)"
            R"("system_cpu_usage":null,"online_cpus":null,"throttling_data":null})");
}

}  // namespace stats_cases
