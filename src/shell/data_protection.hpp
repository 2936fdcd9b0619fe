#pragma once
// Protects stored secrets for the current user: libsodium's secretbox
// (XSalsa20-Poly1305) with a random 32-byte key kept in a file only the user
// can read (mode 0600). The stored form is "tarnowick:v1:" followed by base64
// of nonce and ciphertext; a value without that mark is a row stored earlier
// as plain base64 of the text, and still reads.
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shell {

class ProtectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CredentialBox {
 public:
  // The key file is created on first use.
  explicit CredentialBox(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

  std::string protect(std::string_view clear);
  // The clear text of a stored value (protected, or plain base64 of an earlier
  // row). Throws ProtectionError when it is neither, or fails to decrypt.
  std::string unprotect(std::string_view stored);
  static bool is_protected(std::string_view stored);

 private:
  const std::string& key();
  std::filesystem::path key_file_;
  std::mutex mutex_;
  std::string key_;
};

}  // namespace shell
