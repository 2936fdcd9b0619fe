// Which stored addresses name a registry at all: the rest never reaches the
// engine, so no answer of the engine's can count as a login for them.
#include "commands/registry.hpp"

#include <gtest/gtest.h>

namespace registry_address_cases {

TEST(RegistryAddress, OnlyAHostWithPortAndPathIsAnAddress) {
  struct Case {
    std::string url;
    bool address;
  } cases[] = {
      {"registry.example.com", true},
      {"https://registry.example.com:5000/", true},
      {"http://127.0.0.1:5000", true},
      {"ghcr.io/my-org/sub_team", true},
      {"[::1]:5000", true},
      {"localhost", true},
      {"", false},
      {"https://", false},
      {"host\n", false},
      {"host:5000\n/x", false},
      {"host name", false},
      {"host:", false},
      {"host:99999x", false},
      {"-host", false},
      {"host/Upper", false},
      {"host//x", false},
      {"[::1", false},
      {"user:secret@host", false},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::is_registry_address(c.url), c.address) << c.url;
}

}  // namespace registry_address_cases
