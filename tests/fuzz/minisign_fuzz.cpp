// Update signatures. Key and signature texts from the fuzzer are refused with
// SignatureError and nothing else; a signature made here with the test key
// over the fuzzer's message and trusted comment, written in any of the forms
// the reader takes (plain or prehashed, CRLF, the file as base64), is
// accepted, and refused as soon as the message or the comment differs.
#include "shell/minisign.hpp"
#include "util/base64.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct TestKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  unsigned char id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  TestKey() {
    if (sodium_init() < 0) std::abort();
    unsigned char seed[crypto_sign_SEEDBYTES] = {42};
    crypto_sign_seed_keypair(pk, sk, seed);
  }
  std::string key_line() const {
    std::string raw = "Ed" + std::string(reinterpret_cast<const char*>(id), 8) +
                      std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return util::base64_encode(raw);
  }
  std::string sign(std::string_view data) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }
  // The signature file of `message` with `trusted` as its trusted comment.
  std::string signature_file(std::string_view message, const std::string& trusted, bool prehash,
                             std::string_view eol) const {
    std::string signed_data(message);
    if (prehash) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         nullptr, 0);
      signed_data.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    std::string sig = sign(signed_data);
    std::string line = std::string(prehash ? "ED" : "Ed") + std::string(reinterpret_cast<const char*>(id), 8) + sig;
    std::string global = sign(sig + trusted);
    std::string out;
    out.append("untrusted comment: signature from the test key").append(eol);
    out.append(util::base64_encode(line)).append(eol);
    out.append("trusted comment: ").append(trusted).append(eol);
    out.append(util::base64_encode(global)).append(eol);
    return out;
  }
};

const TestKey& test_key() {
  static const TestKey key;
  return key;
}

bool accepted(const shell::MinisignKey& key, std::string_view message, std::string_view signature) {
  try {
    shell::verify_minisign(key, message, signature);
    return true;
  } catch (const shell::SignatureError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto& k = test_key();
  const std::string key_text = "untrusted comment: minisign public key 0807060504030201\n" + k.key_line() + "\n";
  const auto key = shell::MinisignKey::parse(
      in.PickValueInArray<std::string>({key_text, util::base64_encode(key_text), k.key_line()}));
  if (std::memcmp(key.public_key.data(), k.pk, sizeof k.pk) != 0 || std::memcmp(key.key_id.data(), k.id, 8) != 0)
    std::abort();

  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: {  // a key text from outside
      try {
        shell::MinisignKey::parse(in.ConsumeRemainingBytesAsString());
      } catch (const shell::SignatureError&) {
      }
      break;
    }
    case 1: {  // a signature text from outside
      const std::string message = in.ConsumeRandomLengthString(256);
      const std::string signature = in.ConsumeRemainingBytesAsString();
      // The fuzzer cannot sign with the test key: whatever it writes is refused.
      if (accepted(key, message, signature)) std::abort();
      break;
    }
    case 2: {  // a real signature, in one of its forms
      const std::string message = in.ConsumeRandomLengthString(256);
      std::string trusted = in.ConsumeRandomLengthString(64);
      trusted.erase(std::remove_if(trusted.begin(), trusted.end(), [](char c) { return c == '\n' || c == '\r'; }),
                    trusted.end());
      const bool prehash = in.ConsumeBool();
      std::string file = k.signature_file(message, trusted, prehash, in.ConsumeBool() ? "\r\n" : "\n");
      if (in.ConsumeBool()) file = util::base64_encode(file);
      if (!accepted(key, message, file)) std::abort();
      const std::string other = in.ConsumeRemainingBytesAsString();
      if (other != message && accepted(key, other, file)) std::abort();
      std::string altered = k.signature_file(message, trusted, prehash, "\n");
      altered.replace(altered.find("\ntrusted comment: ") + 1, 17, "trusted comment: x");
      if (accepted(key, message, altered)) std::abort();
      break;
    }
  }
  return 0;
}
