// The Helm runner's pieces: the failure message, the operand check, the
// values file and the chart arguments.
#include "services/helm_cli.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace helm_cli_cases {

namespace fs = std::filesystem;
using services::helm_chart_args;

TEST(HelmCli, FailureMessage) {
  struct Case {
    // The error stream wins unless it is blank after trimming, as " \n\t" is; then the output
    // stream is used, and with both empty the message is empty. The byte \xff is not UTF-8 and
    // becomes U+FFFD.
    std::string out, err, message;
  } cases[] = {
      {"", "Error: release: not found\n", "Error: release: not found"},
      {"one line\n", " \n\t", "one line"},
      {"", "", ""},
      {"out", "err", "err"},
      {"", std::string("bad \xff byte\n"), "bad \xef\xbf\xbd byte"},
  };
  for (const auto& c : cases) {
    platform::ProcessResult run;
    run.status = platform::ProcessResult::Status::exited;
    run.exit_code = 1;
    run.out = c.out;
    run.err = c.err;
    EXPECT_EQ(services::helm_failure_message(run), c.message) << c.err;
  }
}

TEST(HelmCli, OperandsThatHelmWouldReadAsOptionsAreRefused) {
  // Only a leading dash counts: a dash further in is fine, and an empty operand passes this check.
  for (const char* ok : {"web", "repo/web", "", "a-b", "./chart"}) EXPECT_TRUE(services::check_helm_operand(ok)) << ok;
  for (const char* bad : {"-", "--kubeconfig=/x", "-n"}) {
    auto r = services::check_helm_operand(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().type(), "Command");
    EXPECT_NE(r.error().message().find(bad), std::string::npos);
  }
}

TEST(HelmCli, ValuesFileIsPrivateExactAndRemoved) {
  // Blank values are a success without a file, hence two layers to test: the result is good, the
  // optional inside it is empty.
  for (const char* blank : {"", "  \n\t\n"}) {
    auto none = services::write_values_file(std::string(blank));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
  }
  EXPECT_FALSE(services::write_values_file(std::nullopt)->has_value());
  fs::path path;
  {
    // The leading space must survive, as blankness is only tested and the text is not trimmed. The
    // inner block ends the owner's life, after which the file must be gone.
    auto made = services::write_values_file(std::string(" password: s3cret"));
    ASSERT_TRUE(made && made->has_value());
    path = (*made)->path();
    EXPECT_EQ(path.parent_path(), fs::temp_directory_path());
    EXPECT_TRUE(path.filename().string().starts_with(".tmp"));
    // Four characters of ".tmp" and six more that vary.
    EXPECT_EQ(path.filename().string().size(), 10u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read or write the file, since values can hold passwords.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), " password: s3cret");
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(HelmCli, ChartArguments) {
  using V = std::vector<std::string>;
  auto file = services::write_values_file(std::string("a: 1\n"));
  ASSERT_TRUE(file && file->has_value());
  // The cases keep a pointer to this object, so the owner above must outlive the loop.
  const auto& values = **file;
  // The namespace is passed even when empty, but an absent or empty version adds no option. A
  // version of one space is not empty and goes through untrimmed.
  struct Case {
    V cluster;
    std::string ns;
    std::optional<std::string> version;
    const services::ValuesFile* values;
    V expected;
  } cases[] = {
      {{"--kube-context", "c"}, "prod", std::nullopt, nullptr, {"x", "--kube-context", "c", "--namespace", "prod"}},
      {{"--kube-context", "c"}, "", std::string(), nullptr, {"x", "--kube-context", "c", "--namespace", ""}},
      {{"--kube-context", "c", "--kubeconfig", "/k"}, "n", std::string(" "), &values,
       {"x", "--kube-context", "c", "--kubeconfig", "/k", "--namespace", "n", "--version", " ", "--values",
        values.path().string()}},
  };
  for (auto& c : cases) {
    // Starting with one argument shows that the function appends to the list rather than replacing
    // it.
    V args{"x"};
    helm_chart_args(args, c.cluster, c.ns, c.version, c.values);
    EXPECT_EQ(args, c.expected);
  }
}

}  // namespace helm_cli_cases
