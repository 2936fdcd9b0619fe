#pragma once
// Checks minisign signatures (Ed25519, plain or with a BLAKE2b-512 prehash)
// against a public key, including the signed trusted comment.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shell {

class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MinisignKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
  // The key file text ("untrusted comment: ..." then the key line), that
  // text in base64 (the form of the build setting), or the key line alone.
  static MinisignKey parse(std::string_view text);
};

// `signature`: the signature file text, or that text in base64. Throws
// SignatureError saying why the message is not accepted.
void verify_minisign(const MinisignKey& key, std::string_view message, std::string_view signature);

}  // namespace shell
