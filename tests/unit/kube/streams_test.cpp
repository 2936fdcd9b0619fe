// The pieces of the cluster client's streams that need no server: gzip
// bodies and the exec status record.
#include "kube/detail/gzip.hpp"
#include "kube/error.hpp"
#include "kube/pod_exec.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace streams_cases {

// gzip of {"kind":"List","items":[]}
const unsigned char kGzipped[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xab, 0x56, 0xca, 0xce, 0xcc,
                                  0x4b, 0x51, 0xb2, 0x52, 0xf2, 0xc9, 0x2c, 0x2e, 0x51, 0xd2, 0x51, 0xca, 0x2c, 0x49, 0xcd,
                                  0x2d, 0x56, 0xb2, 0x8a, 0x8e, 0xad, 0x05, 0x00, 0x6e, 0x23, 0x6a, 0xfd, 0x1a, 0x00, 0x00,
                                  0x00};
// 26 bytes long, which matters for the limit case below.
const std::string kPlain = R"({"kind":"List","items":[]})";
// The length is passed explicitly because the array contains zero bytes; built from the pointer
// alone, the string would end at the first of them, after three bytes.
const std::string kBody(reinterpret_cast<const char*>(kGzipped), sizeof kGzipped);

// Whatever is wrong with the body, the caller sees one kind of error: a KubeError of kind decode
// with a fixed start to its message. Partial output is never returned in these cases.
TEST(Gunzip, ReadsAWholeStreamAndRefusesTheRest) {
  EXPECT_EQ(kube::detail::gunzip(kBody, 1 << 20), kPlain);
  struct Case {
    const char* what;
    std::string body;
    std::size_t limit;
  };
  // The cuts end at different stages. 20 bytes stop inside the stream, and dropping the last 4
  // removes half of gzip's 8-byte trailer, so the data is there but cannot be checked in full. The
  // last case is a whole stream whose 26 bytes of output exceed a limit of 10.
  const Case refused[] = {
      {"not gzip at all", kPlain, 1 << 20},
      {"cut off in the middle", kBody.substr(0, 20), 1 << 20},
      {"cut off before its trailer", kBody.substr(0, kBody.size() - 4), 1 << 20},
      {"only the magic bytes", kBody.substr(0, 2), 1 << 20},
      {"expanding beyond the limit", kBody, 10},
  };
  for (const auto& c : refused) {
    // Caught by hand instead of with EXPECT_THROW, since the kind and the message are examined
    // too.
    try {
      auto out = kube::detail::gunzip(c.body, c.limit);
      ADD_FAILURE() << c.what << ": read as " << out.size() << " bytes";
    } catch (const kube::KubeError& e) {
      EXPECT_EQ(e.kind(), kube::ErrorKind::decode) << c.what;
      EXPECT_EQ(std::string(e.what()).rfind("Error deserializing response: ", 0), 0u) << c.what << ": " << e.what();
    }
  }
}

// The exit code is 0 on success, the number from the "ExitCode" cause on failure, and absent where
// no such number can be read. "3x" is rejected whole and not read as 3, and causes that are not a
// list are passed over while the reason is still taken.
TEST(ExecStatus, TellsHowTheProcessEnded) {
  struct Case {
    const char* status;
    bool success;
    std::optional<int> exit_code;
    std::string reason;
    std::string message;
  };
  const Case cases[] = {
      {R"({"metadata":{},"status":"Success"})", true, 0, "", ""},
      {R"({"metadata":{},"status":"Failure","message":"command terminated with non-zero exit code: error executing command [sh -c exit 3], exit code 3","reason":"NonZeroExitCode","details":{"causes":[{"reason":"ExitCode","message":"3"}]}})",
       false, 3, "NonZeroExitCode",
       "command terminated with non-zero exit code: error executing command [sh -c exit 3], exit code 3"},
      // A process that could not start has no exit code.
      {R"({"status":"Failure","message":"exec: \"nope\": not found","reason":"InternalError"})", false, std::nullopt,
       "InternalError", "exec: \"nope\": not found"},
      // An exit code that is no number is not made up.
      {R"({"status":"Failure","reason":"NonZeroExitCode","details":{"causes":[{"reason":"ExitCode","message":"3x"}]}})",
       false, std::nullopt, "NonZeroExitCode", ""},
      {R"({"status":"Failure","reason":"NonZeroExitCode","details":{"causes":"none"}})", false, std::nullopt,
       "NonZeroExitCode", ""},
      // The older protocols' plain error text.
      {"container not found", false, std::nullopt, "", "container not found"},
  };
  for (const auto& c : cases) {
    // Text that is not JSON is no error here: it becomes a failure with the text as its message
    // and an empty reason.
    auto end = kube::read_exec_status(c.status);
    EXPECT_EQ(end.success, c.success) << c.status;
    EXPECT_EQ(end.exit_code, c.exit_code) << c.status;
    EXPECT_EQ(end.reason, c.reason) << c.status;
    EXPECT_EQ(end.message, c.message) << c.status;
  }
}

}  // namespace streams_cases
