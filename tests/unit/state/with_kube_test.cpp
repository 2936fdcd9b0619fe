// The frame every Kubernetes command runs in, without a cluster: the lookup's
// failure, the client's errors as KubeClientError, a body's own errors.
#include "../../peers/engine_test_support.hpp"

#include "kube/builtin_kinds.hpp"
#include "kube/client.hpp"
#include "kube/error.hpp"
#include "kube/resource.hpp"
#include "state/with_kube.hpp"

#include <gtest/gtest.h>

namespace with_kube_cases {

using namespace engine_test;
using dispatch::AppError;
using dispatch::Result;

std::string serialized(const AppError& e) { return dispatch::serialize_app_error(e).dump(); }

class WithKube : public ::testing::Test {
 protected:
  void SetUp() override {
    kube::ClientSettings settings;
    settings.server = *kube::parse_url("http://127.0.0.1:1");  // nothing listens there
    auto client = kube::Client::create(settings);
    run([](state::AppState s, state::KubeClient c) -> asio::awaitable<void> {
      (co_await s.clusters->lock())->clients["kube-0000abcd"] = std::move(c);
    }(app, client));
  }
  state::AppState app = state::make_app_state();
};

asio::awaitable<int> answer(kube::Client&, int n) { co_return n * 2; }
asio::awaitable<void> refuse(kube::Client&, std::string what) { throw kube::KubeError::request(std::move(what)); }
asio::awaitable<Result<int>> own_error(kube::Client&) { co_return AppError::conflict("stale"); }
using kube::kPods;
// A request with an empty name: refused before anything is sent.
asio::awaitable<util::Json> get_nameless(kube::Client& client) {
  co_return co_await kube::get(client, kPods, kube::Scope::in("default"), "");
}
asio::awaitable<util::Json> get_web(kube::Client& client) {
  co_return co_await kube::get(client, kPods, kube::Scope::in("default"), "web");
}

TEST_F(WithKube, OutcomesOfTheBody) {
  auto doubled = run(state::with_kube(app, "kube-0000abcd", answer, 21));
  ASSERT_TRUE(doubled.ok());
  EXPECT_EQ(doubled.value(), 42);

  struct Case {
    Result<util::Json> outcome;
    std::string error;
  } cases[] = {
      // The id exactly as it came: no trimming, no case folding.
      {run(state::with_kube(app, " kube-0000abcd", get_web)), R"({"type":"ClusterNotFound","message":" kube-0000abcd"})"},
      {run(state::with_kube(app, "", get_web)), R"({"type":"ClusterNotFound","message":""})"},
      {run(state::with_kube(app, "kube-0000abcd", get_nameless)),
       R"({"type":"KubeClientError","message":"A non-empty name is required"})"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome.ok());
    EXPECT_EQ(serialized(c.outcome.error()), c.error);
  }

  auto refused = run(state::with_kube(app, "kube-0000abcd", refuse, std::string("no")));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(serialized(refused.error()), R"({"type":"KubeClientError","message":"no"})");
  EXPECT_EQ(refused.error().display(), "Kube client error: no");

  auto kept = run(state::with_kube(app, "kube-0000abcd", own_error));
  ASSERT_FALSE(kept.ok());
  EXPECT_EQ(kept.error().type(), "Conflict");

  // A server that cannot be reached is the client's own text, as KubeClientError.
  auto unreachable = run(state::with_kube(app, "kube-0000abcd", get_web));
  ASSERT_FALSE(unreachable.ok());
  EXPECT_EQ(unreachable.error().type(), "KubeClientError");
  EXPECT_EQ(unreachable.error().message().rfind("ServiceError: ", 0), 0u) << unreachable.error().message();
}

}  // namespace with_kube_cases
