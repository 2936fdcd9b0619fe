// Signatures made by the real minisign with a key pair made in the test:
// accepted in both formats and key forms, refused when anything was changed.
#include "shell/minisign.hpp"
#include "../shell_support.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>

namespace minisign_cases {

using shell::MinisignKey;
using shell::SignatureError;
using shell::verify_minisign;
using shell_test::MinisignPair;
using shell_test::TempDir;

// Each test gets its own folder, key pair and signed file. The members are built in the order they
// are declared, and both the pair and the file path need the folder, so it must stay first. The
// file holds exactly the bytes of the message, which is why a signature of the file can be checked
// against the string in memory.
class Minisign : public ::testing::Test {
 protected:
  TempDir dir;
  MinisignPair pair{dir.path()};
  std::string message = "{\"version\":\"5.1.1\"}";
  std::filesystem::path file = dir / "latest.json";
  void SetUp() override { shell_test::write_file(file, message); }
  std::string key_text() const { return shell_test::read_file(pair.public_key); }
};

TEST_F(Minisign, AcceptsBothFormatsWithTheKeyInEachOfItsForms) {
  std::string key_file = key_text();
  // Drops the comment line at the top of the key file, leaving the base64 line and its line end.
  std::string key_line = key_file.substr(key_file.find('\n') + 1);
  for (const std::string& key : {key_file, util::base64_encode(key_file), key_line}) {
    auto k = MinisignKey::parse(key);
    EXPECT_NO_THROW(verify_minisign(k, message, pair.sign(file)));
    EXPECT_NO_THROW(verify_minisign(k, message, pair.sign(file, /*legacy=*/true)));
    // The manifest carries a package signature as base64 of the file text.
    EXPECT_NO_THROW(verify_minisign(k, message, util::base64_encode(pair.sign(file))));
  }
}

TEST_F(Minisign, RefusesAnythingChangedAndSaysWhat) {
  auto key = MinisignKey::parse(key_text());
  std::string good = pair.sign(file);
  // Lines are counted from 0: 1 is the base64 signature and 2 the trusted comment, so one part
  // changes while the rest stays genuine.
  auto replace_line = [&](int index, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Takes only lines that end in a newline; text after the last one would be lost.
    for (std::size_t nl; (nl = good.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(good.substr(start, nl - start));
    lines[index] = line;
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
  };
  TempDir other_dir;
  // This pair signs the same file and so overwrites the same .minisig on disk; the good signature
  // was already read into a string and is not affected.
  MinisignPair other{other_dir.path()};
  struct Case {
    std::string name, data, signature, reason;
  } cases[] = {
      {"altered data", message + " ", good, "the signature does not match the data"},
      {"altered trusted comment", message, replace_line(2, "trusted comment: version 9.9.9"),
       "the trusted comment of the signature was altered"},
      {"another key", message, other.sign(file), "the signature was made with another key"},
      {"not a signature", message, "hello", "the signature is not a minisign signature"},
      {"broken base64", message, replace_line(1, "RURP!!!"), "the signature is not valid base64"},
      {"empty", message, "", "the signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    try {
      verify_minisign(key, c.data, c.signature);
      ADD_FAILURE() << "accepted: " << c.name;
    } catch (const SignatureError& e) {
      EXPECT_EQ(e.what(), c.reason) << c.name;
    }
  }
  EXPECT_THROW(MinisignKey::parse("not a key"), SignatureError);
}

}  // namespace minisign_cases
