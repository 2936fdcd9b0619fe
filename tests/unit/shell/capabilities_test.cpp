// The capability set: which facility command each window's page may call, and
// the scopes an allowed call carries.
#include "shell/capabilities.hpp"
#include "shell/facilities/files.hpp"

#include <gtest/gtest.h>

namespace capabilities_cases {

using shell::CapabilitySet;

TEST(CapabilitySet, DecidesEachFacilityCommandForEachWindow) {
  const auto set = CapabilitySet::application(false);
  struct Case {
    const char* command;
    const char* window;
    bool allowed;
  } cases[] = {
      {"plugin:sql|select", "main", true},
      {"plugin:sql|execute", "spotlight", true},
      {"plugin:sql|load", "main", true},
      {"plugin:store|load", "spotlight", true},
      {"plugin:store|get", "main", true},
      {"plugin:window|hide", "spotlight", true},
      {"plugin:window|start_dragging", "main", true},
      {"plugin:window|internal_toggle_maximize", "main", true},
      {"plugin:window|show", "main", false},
      {"plugin:window|set_focus", "spotlight", false},
      {"plugin:window|create", "main", false},
      {"plugin:window|set_size", "main", false},
      {"plugin:fs|exists", "main", true},
      {"plugin:fs|stat", "main", false},
      {"plugin:fs|watch", "main", false},
      {"plugin:global-shortcut|register", "main", false},
      {"plugin:global-shortcut|register", "spotlight", false},
      {"plugin:http|fetch", "main", false},
      {"plugin:updater|check", "spotlight", true},
      {"plugin:updater|download_and_install", "main", true},
      {"plugin:process|restart", "main", true},
      {"plugin:opener|open_path", "main", true},
      {"plugin:posthog|get_config", "main", true},
      {"plugin:event|emit_to", "spotlight", true},
      // Another window, a near name, and the test-only facility without automation.
      {"plugin:sql|select", "settings", false},
      {"plugin:sql|selectx", "main", false},
      {"plugin:sql|", "main", false},
      {"plugin:automation|log", "main", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(set.check(c.command, c.window, true).has_value(), c.allowed) << c.command << " from " << c.window;
}

TEST(CapabilitySet, PagesFromOutsideGetNothingAndAutomationIsItsOwnGrant) {
  EXPECT_FALSE(CapabilitySet::application(false).check("plugin:app|version", "main", false));
  const auto with_automation = CapabilitySet::application(true);
  EXPECT_TRUE(with_automation.check("plugin:automation|log", "main", true));
  EXPECT_FALSE(with_automation.check("plugin:automation|log", "other", true));
  EXPECT_FALSE(with_automation.check("plugin:http|fetch", "main", true));
}

TEST(CapabilitySet, AllowedCallsCarryTheirCommandAndFacilityScopes) {
  const auto set = CapabilitySet::application(false);
  auto open_path = set.check("plugin:opener|open_path", "main", true);
  ASSERT_TRUE(open_path);
  EXPECT_EQ(open_path->scope.allow_paths, (std::vector<std::string>{"$APPDATA/events"}));
  EXPECT_EQ(open_path->scope.allow_urls,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  auto open_url = set.check("plugin:opener|open_url", "spotlight", true);
  ASSERT_TRUE(open_url);
  EXPECT_TRUE(open_url->scope.allow_paths.empty());
  auto read = set.check("plugin:fs|read_text_file", "main", true);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->scope.allow_paths.empty());
  // Only the existence check reaches paths no dialog chose.
  auto exists = set.check("plugin:fs|exists", "main", true);
  ASSERT_TRUE(exists);
  EXPECT_TRUE(shell::path_allowed(exists->scope, nullptr, "/home/me/app/Dockerfile", "/data"));
  EXPECT_FALSE(shell::path_allowed(read->scope, nullptr, "/home/me/app/Dockerfile", "/data"));
  EXPECT_EQ(shell::acl_refusal("plugin:http|fetch"), "Command plugin:http|fetch not allowed by ACL");
}

TEST(GlobMatch, StarMatchesAnyRunAndNothingElseIsSpecial) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"https://*", "https://example.com/a?b", true},
      {"https://*", "http://example.com", false},
      {"mailto:*", "mailto:", true},
      {"tel:*", "file:///etc/passwd", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"main", "main", true},
      {"main", "mainx", false},
      {"*", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

}  // namespace capabilities_cases
