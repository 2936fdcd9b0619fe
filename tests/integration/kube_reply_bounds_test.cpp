// What a cluster may send is bounded by what the reply can be: a version
// document, one object, a list page of its items, one watch event. A reply
// past its bound fails with the client's error before it is held whole.
#include "canned_http_server.hpp"

#include "../peers/engine_test_support.hpp"

#include "kube/client.hpp"
#include "kube/error.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "kube/typed_list.hpp"

#include <gtest/gtest.h>

namespace kube_reply_bounds_cases {

std::shared_ptr<kube::Client> client_of(const http_test::CannedHttpServer& server) {
  kube::ClientSettings settings;
  settings.server = *kube::parse_url(server.url(""));
  settings.server_text = server.url("");
  settings.disable_compression = true;
  return kube::Client::create(std::move(settings));
}

std::string ok_with(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

TEST(KubeReplyBounds, EachReplyIsHeldToWhatItCanBe) {
  http_test::CannedHttpServer server;
  // A version document of 2 MiB (the crash was one of 300 MB).
  std::string big_version = R"({"gitVersion":"v1.32.0","padding":")" + std::string(2u << 20, 'x') + "\"}";
  server.put_raw("/version", ok_with(big_version));
  auto client = client_of(server);
  try {
    engine_test::run(kube::server_version(*client));
    ADD_FAILURE() << "an oversized version document was read";
  } catch (const kube::KubeError& e) {
    EXPECT_NE(std::string(e.what()).find("is larger than 1048576 bytes"), std::string::npos) << e.what();
  }

  // One object past the bound of a single reply; a list page of two items may hold twice an item's bound.
  const kube::Kind pods{"", "v1", "pods", true};
  std::string huge_object = R"({"kind":"Pod","metadata":{"name":"p","annotations":{"a":")" + std::string(kube::kMaxReplyBytes, 'y') + "\"}}}";
  server.put_raw("/api/v1/namespaces/default/pods/p", ok_with(huge_object));
  try {
    engine_test::run(kube::get(*client, pods, kube::Scope::in("default"), "p"));
    ADD_FAILURE() << "an object past the bound was read";
  } catch (const kube::KubeError& e) {
    EXPECT_NE(std::string(e.what()).find("is larger than"), std::string::npos) << e.what();
  }
  kube::Request page{.path = "/api/v1/pods", .query = {{"limit", "2"}}};
  EXPECT_EQ(kube::reply_limit_of(page), std::max(kube::kMaxReplyBytes, 2 * kube::kMaxItemBytes));
  page.query = {{"limit", "500"}};
  EXPECT_EQ(kube::reply_limit_of(page), 500 * kube::kMaxItemBytes);
  EXPECT_EQ(kube::reply_limit_of(kube::Request{.path = "/api/v1/namespaces/default/pods/p"}), kube::kMaxReplyBytes);

  // A list without a limit is the whole collection: past the bound of one reply, it is read all the same.
  std::string whole = R"({"kind":"PodList","metadata":{"resourceVersion":"7"},"items":[)";
  const std::string padding(2u << 20, 'w');
  for (int i = 0; i < 20; ++i)
    whole += std::string(i ? "," : "") + R"({"metadata":{"name":"p)" + std::to_string(i) + R"(","annotations":{"a":")" +
             padding + R"("}}})";
  whole += "]}";
  ASSERT_GT(whole.size(), kube::kMaxReplyBytes);
  server.put_raw("/api/v1/namespaces/whole/pods", ok_with(whole));
  const kube::ListOptions no_limit;
  auto listed = engine_test::run(kube::list_typed<kube::models::Pod>(*client, pods, kube::Scope::in("whole"), no_limit));
  EXPECT_EQ(listed.items.size(), 20u);
  EXPECT_EQ(listed.resource_version, "7");

  // A watch line that never ends is refused at its bound, not held whole.
  std::string endless = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" +
                        std::string(kube::kMaxLineBytes + 1024, 'z');
  server.put_raw("/api/v1/pods", endless);
  auto stream = engine_test::run(client->stream(kube::Request{.path = "/api/v1/pods", .query = {{"watch", "1"}}}));
  try {
    engine_test::run(stream->read_line());
    ADD_FAILURE() << "an endless line was read";
  } catch (const kube::KubeError& e) {
    EXPECT_NE(std::string(e.what()).find("a line of the stream is longer than"), std::string::npos) << e.what();
  }
}

}  // namespace kube_reply_bounds_cases
