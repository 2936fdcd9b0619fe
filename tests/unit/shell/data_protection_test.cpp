// Stored credentials: protected with the per-user key, still readable when an
// earlier row holds plain base64, refused when damaged or under another key.
#include "shell/data_protection.hpp"
#include "../shell_support.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace data_protection_cases {

using shell::CredentialBox;
using shell::ProtectionError;
using shell_test::TempDir;

TEST(CredentialBox, ProtectsWithAPrivateKeyFileAndReadsOldBase64Rows) {
  TempDir dir;
  auto key = dir / "nested" / "credential.key";
  CredentialBox box(key);
  const std::string secret = "p\xc3\xa4ssw\xc3\xb6rd -----BEGIN OPENSSH PRIVATE KEY-----\n...";
  std::string stored = box.protect(secret);
  EXPECT_TRUE(CredentialBox::is_protected(stored));
  EXPECT_EQ(stored.find("ssw"), std::string::npos) << "the clear text shows in the stored form";
  EXPECT_NE(box.protect(secret), stored) << "every protection uses a fresh nonce";
  EXPECT_EQ(box.unprotect(stored), secret);

  struct stat st{};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);

  // A second start reads the same key.
  CredentialBox later(key);
  EXPECT_EQ(later.unprotect(stored), secret);
  // A row stored before protection existed: base64 of the text.
  EXPECT_EQ(later.unprotect(util::base64_encode("hunter2")), "hunter2");
}

TEST(CredentialBox, RefusesDamagedValuesOtherKeysAndAnExposedKeyFile) {
  TempDir dir;
  CredentialBox box(dir / "credential.key");
  std::string stored = box.protect("hunter2");
  std::string tampered = stored;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  TempDir other_dir;
  CredentialBox other(other_dir / "credential.key");
  struct Case {
    const char* name;
    std::function<std::string()> read;
  } cases[] = {
      {"altered", [&] { return box.unprotect(tampered); }},
      {"another user's key", [&] { return other.unprotect(stored); }},
      {"cut short", [&] { return box.unprotect("tarnowick:v1:AAAA"); }},
      {"neither form", [&] { return box.unprotect("not base64 at all!"); }},
  };
  for (const auto& c : cases) EXPECT_THROW(c.read(), ProtectionError) << c.name;

  TempDir exposed;
  shell_test::write_file(exposed / "credential.key", std::string(32, 'k'));
  std::filesystem::permissions(exposed / "credential.key", std::filesystem::perms(0644));
  CredentialBox careless(exposed / "credential.key");
  EXPECT_THROW(careless.protect("x"), ProtectionError);
}

}  // namespace data_protection_cases
