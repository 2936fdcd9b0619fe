// The digest downloads are checked with: known values, and a text given in
// pieces hashes as the whole text does.
#include "services/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sha256_cases {

TEST(Sha256, KnownDigestsInLowerCaseHex) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // A NUL byte is a byte like any other.
      {std::string("\x00", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
  };
  for (const auto& c : cases) EXPECT_EQ(services::sha256_hex(c.text), c.digest) << c.text;
}

TEST(Sha256, PiecesHashAsTheWholeText) {
  const std::string text = "a release archive arrives in pieces of any size, the last one short";
  const auto whole = services::sha256_hex(text);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    services::Sha256 digest;
    digest.add(std::string_view(text).substr(0, cut));
    digest.add({});
    digest.add(std::string_view(text).substr(cut));
    EXPECT_EQ(digest.hex(), whole) << cut;
  }
  // A moved digest goes on where it was.
  services::Sha256 first;
  first.add("a release ");
  services::Sha256 moved = std::move(first);
  moved.add(std::string_view(text).substr(10));
  EXPECT_EQ(moved.hex(), whole);
}

}  // namespace sha256_cases
