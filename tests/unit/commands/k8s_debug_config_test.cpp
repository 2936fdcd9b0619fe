// Debugger kinds chosen by name and the editor's attach configuration, byte for byte.
#include "commands/k8s/debug.hpp"

#include <gtest/gtest.h>

namespace k8s_debug_config_cases {

using commands::k8s::debug_launch_config;
using commands::k8s::debug_presets;

// Checks how a debugger kind is chosen from a name and a port, and the JSON text with which the
// editor attaches. debug_presets builds the kind, and debug_launch_config combines it with a port
// and two names for the title. The tests are plain calls without shared state.
TEST(DebugPresets, KnownNamesExactlyElseACustomKindByPort) {
  // A known name settles the type whatever the port: "Python (debugpy)" with port 1 is still
  // debugpy. Any difference in case or a trailing blank makes it Custom, where 2345 gives go, 5678
  // gives debugpy and the other ports listed give node.
  struct Case {
    const char* name;
    std::uint16_t port;
    const char* root;
    const char *protocol, *type;
  } cases[] = {
      {"Node.js", 9229, "/app", "Inspector", "node"},
      {"Go (Delve)", 40000, "/src", "DAP", "go"},
      {"Python (debugpy)", 1, "", "DAP", "debugpy"},
      {"Custom", 2345, "/app", "Custom", "go"},
      {"Custom", 5678, "/app", "Custom", "debugpy"},
      {"Custom", 8080, "/app", "Custom", "node"},
      {"node.js", 9229, "/app", "Custom", "node"},
      {"Node.js ", 2345, "/app", "Custom", "go"},
      {"", 9229, "/w", "Custom", "node"},
  };
  for (const auto& c : cases) {
    auto p = debug_presets(c.name, c.port, c.root);
    // The name is kept as given, even when it is empty or not a known one.
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.debugPort, c.port) << c.name;
    EXPECT_EQ(p.protocol, c.protocol) << c.name;
    EXPECT_EQ(p.vscodeType, c.type) << c.name;
    EXPECT_EQ(p.remoteRoot, c.root) << c.name;
  }
}

TEST(DebugLaunchConfig, TheWorkedExampleAndEscapes) {
  EXPECT_EQ(debug_launch_config(debug_presets("Node.js", 9229, "/app"), 9229, "web-0", "default"),
            "{\n"
            "  \"configurations\": [\n"
            "    {\n"
            "      \"localRoot\": \"${workspaceFolder}\",\n"
            "      \"name\": \"K8s Debug: web-0 (default)\",\n"
            "      \"port\": 9229,\n"
            "      \"remoteRoot\": \"/app\",\n"
            "      \"request\": \"attach\",\n"
            "      \"type\": \"node\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\": \"0.2.0\"\n"
            "}");
  // The two ports differ on purpose: the text must carry 40123, the one passed separately, and not
  // the kind's 2345. Backslashes and quotes are escaped, while é and / stay as they are.
  auto odd = debug_launch_config(debug_presets("Go (Delve)", 2345, R"(C:\src "x" é/)"), 40123, "web-0", "ns");
  EXPECT_NE(odd.find(R"("remoteRoot": "C:\\src \"x\" é/",)"), std::string::npos) << odd;
  EXPECT_NE(odd.find(R"("port": 40123,)"), std::string::npos) << odd;
  EXPECT_NE(odd.find(R"("type": "go")"), std::string::npos) << odd;
  // An empty root is still written as an empty string; the key is not dropped.
  auto empty_root = debug_launch_config(debug_presets("Custom", 1, ""), 1, "p", "n");
  EXPECT_NE(empty_root.find(R"("remoteRoot": "",)"), std::string::npos) << empty_root;
}

}  // namespace k8s_debug_config_cases
