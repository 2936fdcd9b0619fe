// Debian's python3-kubernetes against the stand-in: the client forms our own
// client speaks (v4 exec and port-forward, watch, paging) as another client
// reads them.
#include <gtest/gtest.h>

#include <string>

#include "run.hpp"

using standin_test::env;
using standin_test::run;

namespace python_client_cases {

struct Script {
  const char* file;
  const char* needs;  // an env name the script needs besides the kube peer
};

class PythonClient : public ::testing::TestWithParam<Script> {};

TEST_P(PythonClient, Passes) {
  if (env("TARNOWICK_TEST_KUBECONFIG").empty())
    GTEST_SKIP() << "TARNOWICK_TEST_KUBECONFIG is not set: start the peers (scripts/peers/start) and source DIR/env";
  if (*GetParam().needs && env(GetParam().needs).empty()) GTEST_SKIP() << GetParam().needs << " is not set";
  if (run({"/usr/bin/python3", "-c", "import kubernetes"}).code != 0) GTEST_SKIP() << "python3-kubernetes missing";
  auto r = run({"/usr/bin/python3", std::string(KUBE_STANDIN_TESTS_DIR) + "/python/" + GetParam().file});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() > 3 ? r.out.size() - 3 : 0), "ok\n") << r.out;
}

INSTANTIATE_TEST_SUITE_P(Scripts, PythonClient,
                         ::testing::Values(Script{"watch_paging.py", ""},
                                           Script{"exec_portforward.py", "TARNOWICK_TEST_DOCKER_HOST"}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace python_client_cases
