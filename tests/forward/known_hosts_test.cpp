// The recorded host keys: first use records, a later session must match,
// entries are per host and port, and the file is OpenSSH's own format.
#include "forward/known_hosts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace known_hosts_cases {

namespace fs = std::filesystem;
using forward::HostKey;
using forward::HostKeyVerdict;

class KnownHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/twk-known-XXXXXX";
    dir = mkdtemp(tmpl);
    file = dir / "data" / "known_hosts";
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir, file;
  // Real key blobs, so ssh-keygen can read the file back.
  HostKey a{"ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl"};
  HostKey b{"ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIBDt9+ha1hOt3RLt0H4KRTxh1d1EWzkQ/1LkHgfTwPXk"};
};

TEST_F(KnownHosts, FirstUseRecordsThenOnlyThatKeyPasses) {
  EXPECT_EQ(forward::check_host_key(file, "127.0.0.1", 2222, a).verdict, HostKeyVerdict::recorded);
  EXPECT_EQ(forward::check_host_key(file, "127.0.0.1", 2222, a).verdict, HostKeyVerdict::known);
  auto changed = forward::check_host_key(file, "127.0.0.1", 2222, b);
  EXPECT_EQ(changed.verdict, HostKeyVerdict::changed);
  EXPECT_EQ(changed.recorded, a);
  // Another port of the same host is another entry; the refused key was not recorded.
  EXPECT_EQ(forward::check_host_key(file, "127.0.0.1", 2223, b).verdict, HostKeyVerdict::recorded);
  EXPECT_EQ(forward::recorded_host_key(file, "127.0.0.1", 2222), a);
  EXPECT_EQ(forward::recorded_host_key(file, "127.0.0.1", 2223), b);
  EXPECT_EQ(forward::recorded_host_key(file, "127.0.0.1", 22), std::nullopt);
}

TEST_F(KnownHosts, FileIsPrivateAndReadableByOpenSsh) {
  forward::record_host_key(file, "127.0.0.1", 2222, a);
  forward::record_host_key(file, "box.example", 22, b);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  for (const char* name : {"'[127.0.0.1]:2222'", "box.example"}) {
    std::string cmd = std::string("ssh-keygen -F ") + name + " -f " + file.string() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
  }
}

TEST_F(KnownHosts, ForeignLinesAreKeptAndSkipped) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "# comment\n|1|hashed= ssh-ed25519 AAAA\n@revoked [127.0.0.1]:2222 ssh-ed25519 AAAA\n"
                         "other,[127.0.0.1]:2222 " << a.type << " " << a.base64;  // no final line end
  EXPECT_EQ(forward::recorded_host_key(file, "127.0.0.1", 2222), a);
  forward::record_host_key(file, "127.0.0.1", 2224, b);
  EXPECT_EQ(forward::recorded_host_key(file, "127.0.0.1", 2222), a);
  EXPECT_EQ(forward::recorded_host_key(file, "127.0.0.1", 2224), b);
}

}  // namespace known_hosts_cases
