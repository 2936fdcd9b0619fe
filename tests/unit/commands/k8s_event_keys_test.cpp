// The keys a stop command rebuilds from its own arguments, and the selector of
// one object's Events.
#include "commands/k8s/event.hpp"

#include <gtest/gtest.h>

namespace k8s_event_keys_cases {

// The key is the first argument, a colon and the namespace, and only nullopt is replaced by "all".
// An empty string is not taken for a missing namespace, so it gives "c1:" with nothing after the
// colon.
TEST(EventWatchKey, EveryNamespaceIsAllAndSharesTheKeyOfANamespaceNamedAll) {
  struct Case {
    std::optional<std::string> ns;
    const char* key;
  } cases[] = {{"default", "c1:default"}, {std::nullopt, "c1:all"}, {"all", "c1:all"}, {"", "c1:"}};
  for (const auto& c : cases) EXPECT_EQ(commands::k8s::event_watch_key("c1", c.ns), c.key) << c.ns.value_or("(none)");
}

// Backslashes, commas and equals signs inside a value get a backslash in front. Without that, the
// name "a,involvedObject.kind=Secret" would read as a second condition on the kind. Empty values
// keep their conditions, so the selector has three of them for every row.
TEST(ResourceEventsSelector, EveryConditionAlwaysAndEachValueKeptWhole) {
  struct Case {
    const char *name, *kind, *uid, *selector;
  } cases[] = {
      {"cfg", "ConfigMap", "u-1", "involvedObject.name=cfg,involvedObject.kind=ConfigMap,involvedObject.uid=u-1"},
      {"", "", "", "involvedObject.name=,involvedObject.kind=,involvedObject.uid="},
      {"a,involvedObject.kind=Secret", "ConfigMap", "u",
       R"(involvedObject.name=a\,involvedObject.kind\=Secret,involvedObject.kind=ConfigMap,involvedObject.uid=u)"},
      {R"(back\slash)", "Secret", "u", R"(involvedObject.name=back\\slash,involvedObject.kind=Secret,involvedObject.uid=u)"},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::k8s::resource_events_selector(c.name, c.kind, c.uid), c.selector);
}

}  // namespace k8s_event_keys_cases
