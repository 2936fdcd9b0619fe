// Linked into every test program: the runtime's threads are stopped once the
// tests are done, before the program returns from main, as the application
// stops them before it returns (app/run.cpp). The runtime's own stop at exit
// comes after the exit's other clean-up (OpenSSL's, the statics made after the
// runtime's), so its threads could still be winding down what a test closed
// at its end while what they use goes: a passed test's program that closed
// pod terminals as its last step crashed on its way out.
#include "util/runtime.hpp"

#include <gtest/gtest.h>

namespace test_runtime_stop {

class StopRuntime : public ::testing::Environment {
 public:
  void TearDown() override { runtime::shutdown(); }
};

// gtest_main runs the tests; an environment added before it does is torn down after the last test.
[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new StopRuntime);

}  // namespace test_runtime_stop
