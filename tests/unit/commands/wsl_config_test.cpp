// The daemon configuration's read outcome and the warnings of the keys the
// engine is most often given wrong.
#include "commands/wsl_config.hpp"

#include <gtest/gtest.h>

namespace wsl_config_cases {

using commands::DaemonConfigFile;
using commands::DaemonJsonRead;
using util::Json;

// Follows the daemon configuration through three steps, each tested apart. parse_daemon_json_read
// turns the read script's output into a kind and a text, daemon_config_file turns these into an
// error text or a DaemonConfigFile, and validate_daemon_config lists warnings for a parsed
// configuration. No distribution is needed, because the tests supply the script's output as
// strings.
TEST(DaemonConfigRead, EachOutcomeOfTheReadScript) {
  using Kind = DaemonJsonRead::Kind;
  struct Case {
    const char* what;
    // Empty when the run itself failed, which gives the same outcome as output without the marker.
    std::optional<std::string> output;
    Kind kind;
    std::string text;
  };
  // The first line must be WSL_OK and the second gives the state, so "EXISTS\n{}" alone counts as
  // unreachable. The file's text follows with its leading blanks removed: "  {\"a\": 1}" becomes
  // "{\"a\": 1}". An unknown state after the marker is treated as a missing file.
  const Case cases[] = {
      {"the run failed", std::nullopt, Kind::unreachable, ""},
      {"no marker", std::string("EXISTS\n{}"), Kind::unreachable, ""},
      {"missing", std::string("WSL_OK\nMISSING"), Kind::missing, ""},
      {"unreadable", std::string("WSL_OK\nCAT_FAILED"), Kind::unreadable, ""},
      {"a file", std::string("WSL_OK\nEXISTS\n  {\"a\": 1}"), Kind::exists, "{\"a\": 1}"},
      {"an empty file", std::string("WSL_OK\nEXISTS"), Kind::exists, ""},
      {"anything else", std::string("WSL_OK\nwhat"), Kind::missing, ""},
  };
  for (const auto& c : cases) {
    auto read = commands::parse_daemon_json_read(c.output);
    EXPECT_EQ(read.kind, c.kind) << c.what;
    EXPECT_EQ(read.text, c.text) << c.what;
  }
}

TEST(DaemonConfigRead, TheAnswerForEachOutcome) {
  using Kind = DaemonJsonRead::Kind;
  // The result is a variant: a string for the two outcomes that are errors, otherwise a
  // DaemonConfigFile. std::get throws if the other one is held, so it checks the choice as well.
  auto answer = [](Kind kind, std::string text = "") { return commands::daemon_config_file({kind, std::move(text)}); };
  EXPECT_EQ(std::get<std::string>(answer(Kind::unreachable)), "WSL2 distro is not available");
  EXPECT_EQ(std::get<std::string>(answer(Kind::unreadable)), "daemon.json exists but could not be read");
  struct Case {
    const char* what;
    Kind kind;
    std::string text;
    Json config;
    // Absent only for a missing file; a blank file keeps its blanks here, which tells the two
    // apart.
    std::optional<std::string> raw;
    bool corrupt;
  };
  // Corrupt text still yields a usable empty object as config, with the original kept in raw. A
  // key given twice counts as corrupt instead of letting one value win. Valid JSON that is no
  // object, such as [1, 2], passes unchanged and is not corrupt.
  const Case cases[] = {
      {"missing", Kind::missing, "", Json::object(), std::nullopt, false},
      {"blank", Kind::exists, " \n ", Json::object(), " \n ", false},
      {"an array", Kind::exists, "[1, 2]", Json::array({1, 2}), "[1, 2]", false},
      {"an unclosed object", Kind::exists, "{\"debug\": true", Json::object(), "{\"debug\": true", true},
      {"keys given twice", Kind::exists, "{\"a\": 1, \"a\": 2}", Json::object(), "{\"a\": 1, \"a\": 2}", true},
  };
  for (const auto& c : cases) {
    auto file = std::get<DaemonConfigFile>(answer(c.kind, c.text));
    EXPECT_EQ(file.config, c.config) << c.what;
    EXPECT_EQ(file.raw, c.raw) << c.what;
    EXPECT_EQ(file.corrupt, c.corrupt) << c.what;
  }
  // Objects come out with their keys in byte order, at every depth.
  auto file = std::get<DaemonConfigFile>(answer(Kind::exists, R"({"b": {"z": 1, "a": 2}, "a": 0})"));
  EXPECT_EQ(util::dump_json(file.config), R"({"a":0,"b":{"a":2,"z":1}})");
  // The sorting affects config alone; raw keeps the file's own key order and spacing.
  EXPECT_EQ(file.raw, R"({"b": {"z": 1, "a": 2}, "a": 0})");
}

TEST(DaemonConfigValidation, WarnsWithoutStopping) {
  struct Case {
    const char* config;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {R"({"registry-mirrors": ["https://m", 1, null]})",
       {"registry-mirrors[1] must be a string", "registry-mirrors[2] must be a string"}},
      {R"({"registry-mirrors": "https://m"})", {"registry-mirrors must be an array of strings"}},
      {R"({"insecure-registries": [1]})", {}},
      {R"({"insecure-registries": "a", "log-driver": 3, "dns": "8.8.8.8"})",
       {"insecure-registries must be an array of strings", "log-driver must be a string",
        "dns must be an array of strings"}},
      {R"([1, 2])", {}},
      {R"({})", {}},
  };
  // The vectors are compared whole, so the order of the warnings counts too.
  for (const auto& c : cases)
    EXPECT_EQ(commands::validate_daemon_config(util::parse_json(c.config)), c.warnings) << c.config;
}

}  // namespace wsl_config_cases
