// Rows of the engine's process table become records by the columns the
// engine names, whatever their position.
#include "commands/top.hpp"

#include <gtest/gtest.h>

namespace top_cases {

using commands::ProcessInfo;

// Runs process tables, written as engine JSON, through commands::process_rows and compares the
// resulting records. rows() reads the text into an engine::ContainerTopResponse and maps it, and
// cells() flattens the records into plain strings so that a whole table compares in one
// expectation. Each case is independent and holds its own input and result.
std::vector<ProcessInfo> rows(std::string_view json) {
  return commands::process_rows(json_codec::from_json<engine::ContainerTopResponse>(util::parse_json(json)));
}

// Fixes the order pid, user, time, command, which the expected lists must follow whatever the
// order of the engine's columns.
std::vector<std::vector<std::string>> cells(const std::vector<ProcessInfo>& list) {
  std::vector<std::vector<std::string>> out;
  for (const auto& p : list) out.push_back({p.pid, p.user, p.time, p.command});
  return out;
}

TEST(ContainerTop, RowsAreMappedByTheEnginesTitles) {
  struct Case {
    const char* what;
    const char* json;
    std::vector<std::vector<std::string>> expected;  // pid, user, time, command
  };
  // With the titles PID and COMMAND, the row ["9","init"] gives {"9", "", "", "init"}: an unnamed
  // column costs a field, not the row. With COMMAND as fourth title, the three cells
  // ["root","1","0:00"] drop the row, because a named column has no cell. Without titles the cells
  // are taken as pid, user, time and command by position, so a fifth is cut and a row of three is
  // left out. An absent or null process list gives no rows.
  const std::vector<Case> cases = {
      {"ps aux from dockerd",
       R"({"Titles":["USER","PID","%CPU","%MEM","VSZ","RSS","TTY","STAT","START","TIME","COMMAND"],
           "Processes":[["root","4242","0.0","0.0","1320","4","?","Ss","10:00","0:00","sleep 3600"],
                        ["root","4300","1.5","0.1","1400","8","?","S","10:01","0:02","sh -c  x "]]})",
       {{"4242", "root", "0:00", "sleep 3600"}, {"4300", "root", "0:02", "sh -c  x "}}},
      {"podman's titles",
       R"({"Titles":["USER","PID","PPID","%CPU","ELAPSED","TTY","TIME","COMMAND"],
           "Processes":[["root","1","0","0.000","5s","?","0s","sleep 100"]]})",
       {{"1", "root", "0s", "sleep 100"}}},
      {"UID and CMD name the user and the command",
       R"({"Titles":["UID","PID","PPID","C","STIME","TTY","TIME","CMD"],
           "Processes":[["1000","7","1","0","10:00","?","00:00:01","top"]]})",
       {{"7", "1000", "00:00:01", "top"}}},
      {"a missing column leaves its field empty",
       R"({"Titles":["PID","COMMAND"],"Processes":[["9","init"]]})", {{"9", "", "", "init"}}},
      {"a row too short for a named column is left out",
       R"({"Titles":["USER","PID","TIME","COMMAND"],"Processes":[["root","1","0:00"],["root","2","0:00","sh"]]})",
       {{"2", "root", "0:00", "sh"}}},
      {"duplicates and order are kept",
       R"({"Titles":["PID","USER","TIME","COMMAND"],"Processes":[["2","a","t","c"],["1","b","t","c"],["2","a","t","c"]]})",
       {{"2", "a", "t", "c"}, {"1", "b", "t", "c"}, {"2", "a", "t", "c"}}},
      {"without titles: the first four cells, longer rows cut, shorter ones left out",
       R"({"Processes":[["1","root","0:00","sh","extra"],["1","root","0:00"]]})", {{"1", "root", "0:00", "sh"}}},
      {"no processes", R"({"Titles":["PID"]})", {}},
      {"null processes", R"({"Titles":["PID"],"Processes":null})", {}},
      {"cells are copied as they are", R"({"Titles":["PID","USER","TIME","COMMAND"],"Processes":[[" 1 ","","","  "]]})",
       {{" 1 ", "", "", "  "}}},
  };
  // The case's description is printed on a mismatch, as the nested lists alone do not tell which
  // case failed.
  for (const auto& c : cases) EXPECT_EQ(cells(rows(c.json)), c.expected) << c.what;
}

}  // namespace top_cases
