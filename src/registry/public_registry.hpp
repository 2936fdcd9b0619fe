#pragma once
// The default public registry: its names, its token service and its web API.
// They come from the build settings; tests point them at local stand-ins.
#include <string>

namespace registry {

struct PublicRegistry {
  std::string short_name;     // as written in image names
  std::string index_host;     // the index, also the server address of its logins
  std::string api_host;       // where its registry API answers
  std::string token_url;      // the token endpoint, https
  std::string token_service;  // the service its token requests name
  std::string hub_api;        // the web API origin (search, repositories, tags)
  // A certificate file trusted for these services instead of the system's;
  // empty but in tests, whose stand-ins carry a certificate of their own CA.
  std::string ca_file;
};

// What the build chose, unless set_public_registry replaced it.
PublicRegistry public_registry();
void set_public_registry(PublicRegistry settings);

// The build's values.
PublicRegistry built_public_registry();

}  // namespace registry
