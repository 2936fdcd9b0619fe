// Replies of the public registry's web API and token service, read the way
// the Hub commands read them (an object, then the record): what reads once
// writes and reads again to the same record. Image references from users
// and engines: every text gives a reference, and naming its tag twice adds
// nothing. The engine's registry settings with any host: the plain-HTTP
// check answers without failing.
#include "registry/hub_api.hpp"
#include "registry/image_reference.hpp"
#include "registry/manifest_digest.hpp"
#include "util/json.hpp"
#include "fuzz_check.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

namespace {

template <class Record>
void reply(const std::string& body) {
  Record first;
  try {
    util::Json json = util::parse_json(body);
    if (!json.is_object()) return;
    first = json_codec::from_json<Record>(json);
  } catch (const std::exception&) {
    return;
  }
  util::Json written = json_codec::to_json(first);
  Record again = json_codec::from_json<Record>(util::parse_json(util::dump_json(written)));
  FUZZ_CHECK(json_codec::to_json(again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: reply<registry::HubSearchResponse>(in.ConsumeRemainingBytesAsString()); break;
    case 1: reply<registry::HubImageDetail>(in.ConsumeRemainingBytesAsString()); break;
    case 2: reply<registry::HubTagsResponse>(in.ConsumeRemainingBytesAsString()); break;
    case 3: reply<registry::TokenResponse>(in.ConsumeRemainingBytesAsString()); break;
    case 4: {
      const std::string text = in.ConsumeRemainingBytesAsString();
      auto reference = registry::parse_image_reference(text);
      (void)registry::manifest_url(registry::registry_base_address(reference), reference.repository, reference.tag);
      const std::string full = registry::full_image_reference(text);
      FUZZ_CHECK(registry::full_image_reference(full) == full);
      break;
    }
    case 5: {
      const std::string host = in.ConsumeRandomLengthString(60);
      engine::RegistryServiceConfig config;
      try {
        config = json_codec::from_json<engine::RegistryServiceConfig>(util::parse_json(in.ConsumeRemainingBytesAsString()));
      } catch (const std::exception&) {
        return 0;
      }
      (void)registry::engine_allows_plain_http(config, host);
      break;
    }
  }
  return 0;
}
