// Registry credentials in the form the front end hands them over, the header
// the engine reads them from, and the pull pieces every image pull shares.
#include "engine/api/images.hpp"
#include "engine/target.hpp"
#include "registry/credentials.hpp"
#include "registry/image_reference.hpp"
#include "registry/image_pull.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace credentials_cases {

using registry::RegistryCredentialParams;

// Credentials are followed from the form of the front end to the header the engine reads, and
// pulls from the image name to the progress record. The first tests decode the secret, build the
// engine's record from it and read the header back to prove that nothing changed on the way. The
// others complete a reference with its tag, turn items of the pull stream into results or
// failures, and compare the JSON of the progress records as exact text.
TEST(RegistryCredentials, TheSecretIsDecodedOnlyFromCanonicalBase64OfText) {
  struct Case {
    const char* what;
    std::string credential, password;
  };
  // Whatever is not strict base64 of valid UTF-8 comes back unchanged. "YWJjZB==" is refused
  // because its last letter leaves non-zero bits that no byte uses; the strict form is "YWJjZA==".
  // "abcd" has the right form but decodes to the bytes 69 B7 1D, which are not UTF-8. A clear
  // password that passes both checks is decoded, as "dGVzdA==" shows.
  const std::vector<Case> cases = {
      {"base64 of text", util::base64_encode("s3cr3t-pässword"), "s3cr3t-pässword"},
      {"clear text that is not base64", "hunter2!", "hunter2!"},
      {"length not a multiple of four", "YWJjZA", "YWJjZA"},
      {"padding missing", "YWJjZA=", "YWJjZA="},
      {"outside the alphabet", "YW-j", "YW-j"},
      {"white space", "YWJj ZA==", "YWJj ZA=="},
      {"non-zero bits after the data", "YWJjZB==", "YWJjZB=="},
      {"bytes that are not UTF-8", util::base64_encode("\xff\xfe"), util::base64_encode("\xff\xfe")},
      {"empty decodes to empty", "", ""},
      {"clear text that is base64 of other bytes stays", "abcd", "abcd"},
      {"clear text that happens to be base64 of text is decoded", "dGVzdA==", "test"},
  };
  for (const auto& c : cases) EXPECT_EQ(registry::credential_password(c.credential), c.password) << c.what;
}

TEST(RegistryCredentials, TheEngineRecordHasSevenMembersAndTravelsUrlSafe) {
  auto params = json_codec::from_json<RegistryCredentialParams>(util::parse_json(
      R"({"username":"","credential":"cDQ/c3M+d29yZD8/","serveraddress":"https://reg.example:5000","password":"x"})"));
  auto auth = registry::registry_auth(params);
  // Comparing the text also fixes the order of the members and shows that unset ones are written
  // as null, not left out.
  EXPECT_EQ(util::dump_json(json_codec::to_json(auth)),
            R"({"username":"","password":"p4?ss>word??","auth":null,"email":null,)"
            R"("serveraddress":"https://reg.example:5000","identitytoken":null,"registrytoken":null})")
      << "the stray password member is ignored; empty texts stay texts";

  auto headers = engine::api::registry_auth_headers(auth);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].first, "X-Registry-Auth");
  const std::string& value = headers[0].second;
  EXPECT_EQ(value.find_first_of("+/"), std::string::npos) << value;
  // The header uses "-" and "_" in place of "+" and "/". They are changed back because the decoder
  // is given the standard alphabet.
  std::string standard = value;
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  auto decoded = util::base64_decode(standard);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(util::parse_json(*decoded), json_codec::to_json(auth));
}

TEST(ImagePull, TheReferenceGetsATagOnlyWhenItHasNone) {
  struct Case {
    std::string image;
    std::optional<std::string> tag;
    std::string reference;
  };
  // A colon before the last slash belongs to a port, so "localhost:5000/app" still gets ":latest".
  // A tag or digest already in the name wins over the one passed: "nginx:1.25" with "1.26" stays
  // as it is. An empty tag counts as given and leaves "nginx:", while no tag gives "latest".
  const std::vector<Case> cases = {
      {"nginx", {}, "nginx:latest"},
      {"nginx", "1.25", "nginx:1.25"},
      {"nginx:1.25", "1.26", "nginx:1.25"},
      {"localhost:5000/app", {}, "localhost:5000/app:latest"},
      {"localhost:5000/app:2", {}, "localhost:5000/app:2"},
      {"app@sha256:abc", "v1", "app@sha256:abc"},
      {"nginx", "", "nginx:"},
      {"", {}, ":latest"},
  };
  for (const auto& c : cases) {
    // The view points into c.tag, which outlives the call. The copy is made by hand so that a
    // missing tag stays missing and does not become an empty one.
    std::optional<std::string_view> tag;
    if (c.tag) tag = *c.tag;
    EXPECT_EQ(registry::full_image_reference(c.image, tag), c.reference) << c.image;
  }
}

TEST(ImagePull, ErrorItemsBecomeStreamFailuresAndOthersPass) {
  auto item = [](std::string_view json) {
    return registry::PullItem(json_codec::from_json<engine::CreateImageInfo>(util::parse_json(json)));
  };
  // The error decides the outcome even though the item has a status as well.
  auto failed = registry::pull_error_to_result(
      item(R"({"error":"manifest unknown","errorDetail":{"message":"manifest unknown"},"status":"x"})"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), engine::ErrorKind::stream);
  // The engine's own words are kept apart from what(), which carries a fixed text.
  EXPECT_EQ(failed.error().engine_message(), "manifest unknown");
  EXPECT_STREQ(failed.error().what(), "Docker stream error");

  auto passed = registry::pull_error_to_result(item(R"({"status":"Downloading","id":"abc"})"));
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed.value().status, "Downloading");

  // An item that is already an error keeps its kind and is not turned into a stream error.
  auto transport = registry::pull_error_to_result(registry::PullItem(engine::EngineError::protocol("bad")));
  ASSERT_FALSE(transport);
  EXPECT_EQ(transport.error().kind(), engine::ErrorKind::protocol);
}

TEST(ImagePull, ProgressRecordsHaveFiveMembersAndNoError) {
  auto info = json_codec::from_json<engine::CreateImageInfo>(util::parse_json(
      R"({"status":"Downloading","progressDetail":{"current":50,"total":200},"progress":"[=>  ]","id":"a1"})"));
  // The engine's progressDetail becomes progress_detail in the record, and error is written as
  // null.
  EXPECT_EQ(util::dump_json(json_codec::to_json(registry::pull_progress_of(info))),
            R"({"status":"Downloading","progress":"[=>  ]","progress_detail":{"current":50,"total":200},)"
            R"("id":"a1","error":null})");
  // An empty progressDetail stays an object with null members; it does not become null itself.
  auto bare = json_codec::from_json<engine::CreateImageInfo>(util::parse_json(R"({"progressDetail":{}})"));
  EXPECT_EQ(util::dump_json(json_codec::to_json(registry::pull_progress_of(bare))),
            R"({"status":null,"progress":null,"progress_detail":{"current":null,"total":null},"id":null,"error":null})");

  auto request = engine::api::pull_image_request("reg:5000/app:v2", std::nullopt);
  // The colons and slashes of the reference are percent-encoded, so the whole name stays one query
  // value.
  EXPECT_EQ(engine::target(request.path, request.query), "/images/create?fromImage=reg%3A5000%2Fapp%3Av2");
  EXPECT_TRUE(request.headers.empty()) << "no credentials, no header";
}

}  // namespace credentials_cases
