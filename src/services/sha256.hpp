#pragma once
// SHA-256 of bytes that arrive in pieces (a download hashed as it is written),
// given as 64 lower-case hexadecimal digits: the form release checksum lists
// use, compared with them as text.
#include <memory>
#include <string>
#include <string_view>

namespace services {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void add(std::string_view piece);
  // The digest of everything added; the object is spent afterwards.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of one text.
std::string sha256_hex(std::string_view bytes);

}  // namespace services
