/*
 * Checks minisign signatures with libsodium. Keys and signatures take the same path: file_text
 * unwraps an optional outer base64 layer, lines_of splits the text, and decode_line turns a line
 * into raw bytes that are checked for length before any offset is read. verify_minisign returns
 * normally only when both the data and the trusted comment check out; each failure throws
 * SignatureError.
 */
#include "shell/minisign.hpp"

#include "util/base64.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace shell {
namespace {

// Drops empty lines and a trailing carriage return, so the fixed line positions used in
// verify_minisign hold for files with either line ending.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The file text itself, or the file text given as base64.
std::string file_text(std::string_view text) {
  // The marker decides: text that has it is used as is, and decoded text is accepted only if it
  // has it. A bare key line matches neither way and is returned unchanged, so parse can still read
  // it.
  if (text.find("untrusted comment:") != std::string_view::npos) return std::string(text);
  std::string compact;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ') compact += c;
  if (auto decoded = util::base64_decode(compact); decoded && decoded->find("untrusted comment:") != std::string::npos)
    return *decoded;
  return std::string(text);
}

std::string decode_line(const std::string& line, const char* what) {
  auto bytes = util::base64_decode(line);
  if (!bytes) throw SignatureError(std::string("the ") + what + " is not valid base64");
  return *bytes;
}

}  // namespace

// The last line that is not an untrusted comment is taken as the key.
MinisignKey MinisignKey::parse(std::string_view text) {
  auto lines = lines_of(file_text(text));
  std::string key_line;
  for (const auto& l : lines)
    if (!l.starts_with("untrusted comment:")) key_line = l;
  if (key_line.empty()) throw SignatureError("the public key is empty");
  std::string raw = decode_line(key_line, "public key");
  // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all, which makes the
  // copies from offsets 2 and 10 fit.
  if (raw.size() != 42 || raw.compare(0, 2, "Ed") != 0) throw SignatureError("the public key is not a minisign Ed25519 key");
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.public_key.data(), raw.data() + 10, 32);
  return key;
}

void verify_minisign(const MinisignKey& key, std::string_view message, std::string_view signature) {
  // The static runs sodium_init once, even with several threads calling; it returns 1 when the
  // library was already started, hence >= 0.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw SignatureError("the signature library cannot start");
  auto lines = lines_of(file_text(signature));
  // untrusted comment, signature, trusted comment, global signature
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    throw SignatureError("the signature is not a minisign signature");
  std::string sig = decode_line(lines[1], "signature");
  // 2 bytes of algorithm, 8 of key id and 64 of signature; the reads from offsets 2 and 10 rely on
  // this check.
  if (sig.size() != 74) throw SignatureError("the signature has the wrong length");
  std::string algorithm = sig.substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") throw SignatureError("the signature uses an unknown algorithm");
  // Comparing the ids first gives a wrong key its own message instead of a plain mismatch.
  if (std::memcmp(sig.data() + 2, key.key_id.data(), 8) != 0)
    throw SignatureError("the signature was made with another key");
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig.data() + 10);

  int rc;
  // "ED" signs the 64-byte BLAKE2b hash of the message, "Ed" the message itself, so the two cannot
  // share one call.
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    rc = crypto_sign_verify_detached(sig_bytes, digest, sizeof digest, key.public_key.data());
  } else {
    rc = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     key.public_key.data());
  }
  if (rc != 0) throw SignatureError("the signature does not match the data");

  // The trusted comment is signed together with the signature.
  std::string trusted = lines[2].substr(std::string_view("trusted comment: ").size());
  std::string global = decode_line(lines[3], "global signature");
  if (global.size() != crypto_sign_BYTES) throw SignatureError("the global signature has the wrong length");
  // The global signature covers the 64 raw signature bytes followed by the comment text without
  // its prefix. Any change to that join, even a kept space, makes valid files fail.
  std::string signed_part = std::string(sig.data() + 10, 64) + trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                  key.public_key.data()) != 0)
    throw SignatureError("the trusted comment of the signature was altered");
}

}  // namespace shell
