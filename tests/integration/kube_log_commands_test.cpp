// Pod logs as the page reads them, against the stand-in API server whose
// kubelet runs pods on the private dockerd (peers "docker kube"): the live
// stream in batches, its keys and stops, the previous instance of a restarted
// container, and the export to a file, each checked against what kubectl logs
// shows of the same container.
#include "kube_pod_io_fixture.hpp"

#include "util/rfc3339.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kube_log_commands_cases {

using namespace kube_test;
namespace fs = std::filesystem;

// "2024-05-01T10:00:00.123456789Z hello" as the page gets it: the instant with "+00:00".
std::pair<std::string, std::string> split_kubectl_line(const std::string& line) {
  auto space = line.find(' ');
  auto when = util::parse_rfc3339(line.substr(0, space));
  EXPECT_TRUE(when) << line;
  return {when ? util::format_rfc3339_utc(*when) : "", space == std::string::npos ? "" : line.substr(space + 1)};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PodLogs : public PodIo {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    PodIo::TearDown();
  }
  testing_support::RecordingPage::Answer stream(const std::string& pod, Json option, std::uint32_t on) {
    return call("k8s_stream_pod_logs", args({{"podName", pod}, {"option", std::move(option)}, {"channel", channel(on)}}));
  }
  // The entries sent on `on` once there are `count` of them, and the size of each batch.
  std::vector<Json> entries(std::uint32_t on, std::size_t count, std::vector<std::size_t>* sizes = nullptr) {
    auto messages = page->messages_when(on, [&](const std::vector<Json>& all) {
      std::size_t n = 0;
      for (const auto& m : all) n += m["entries"].size();
      return n >= count;
    });
    std::vector<Json> out;
    for (const auto& m : messages) {
      EXPECT_EQ(m["is_throttled"], false);
      EXPECT_EQ(m.size(), 2u) << m.dump().substr(0, 200);
      if (sizes) sizes->push_back(m["entries"].size());
      for (const auto& e : m["entries"]) out.push_back(e);
    }
    if (out.size() < count) ADD_FAILURE() << "fewer than " << count << " entries on " << on << ": " << out.size();
    return out;
  }
  testing_support::RecordingPage::Answer export_to(const std::string& pod, const fs::path& file, Json option) {
    return call("k8s_export_pod_logs", args({{"podName", pod}, {"savePath", file.string()}, {"option", std::move(option)}}));
  }
  fs::path dir_ = fs::temp_directory_path() / ("tw-pod-logs-" + std::to_string(::getpid()) + "-" + std::to_string(++made_));
  static inline int made_ = 0;
};

TEST_F(PodLogs, TheLinesKubectlShowsInBatchesOf50) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  run_pod(kubeconfig, "web-0",
          {{"app", "i=1; while [ $i -le 120 ]; do echo \"line $i\"; i=$((i+1)); done; printf 'a\\rb\\n'; sleep 3600"},
           {"sidecar", "echo side; sleep 3600"}});
  // Written before the stream starts, so they come at once: 50, 50, 21.
  kubectl(kubeconfig, {"wait", "-n", ns_, "--for=condition=Ready", "pod/web-0", "--timeout=120s"});
  auto theirs = lines_of(kubectl(kubeconfig, {"logs", "-n", ns_, "web-0", "-c", "app", "--timestamps"}));
  ASSERT_EQ(theirs.size(), 121u);

  auto started = stream("web-0", {{"container", "app"}, {"follow", false}}, 61);
  ASSERT_TRUE(started.ok) << started.value.dump();
  EXPECT_TRUE(started.value.is_null());
  std::vector<std::size_t> sizes;
  auto mine = entries(61, 121, &sizes);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 21}));
  ASSERT_EQ(mine.size(), theirs.size());
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    auto [when, text] = split_kubectl_line(theirs[i]);
    EXPECT_EQ(mine[i]["id"], "web-0:app-" + std::to_string(i + 1));
    EXPECT_EQ(mine[i]["timestamp"], when);
    EXPECT_EQ(mine[i]["stream"], "stdout");
    // A carriage return inside a line is the two characters backslash and n.
    EXPECT_EQ(mine[i]["message"], i < 120 ? text : "a\\nb");
  }
  EXPECT_EQ(mine[0].dump().substr(0, 24), R"({"id":"web-0:app-1","tim)");

  // With a tail and no follow: that many, then the stream ends by itself.
  ASSERT_TRUE(stream("web-0", {{"container", "app"}, {"follow", false}, {"tailLines", 5}}, 62).ok);
  auto tail = entries(62, 5);
  EXPECT_EQ(tail.size(), 5u);
  EXPECT_EQ(tail.front()["message"], "line 117");
  // The other container by name; without one the server says which there are.
  ASSERT_TRUE(stream("web-0", {{"container", "sidecar"}, {"follow", false}}, 63).ok);
  EXPECT_EQ(entries(63, 1)[0]["message"], "side");
  auto unnamed = stream("web-0", Json::object(), 64);
  EXPECT_EQ(unnamed.value["type"], "KubeClientError");
  EXPECT_NE(unnamed.value["message"].get<std::string>().find(
                "a container name must be specified for pod web-0, choose one of: [app sidecar]"),
            std::string::npos)
      << unnamed.value.dump();
}

TEST_F(PodLogs, AFollowedStreamGoesOnUntilStoppedOrReplaced) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  // One line now and then; one with a byte that is not UTF-8, and the lines after it.
  run_pod(kubeconfig, "tick", {{"app", "printf 'caf\\351 ok\\n'; i=0; while true; do echo \"tick $i\"; i=$((i+1)); sleep 0.2; done"}});
  ASSERT_TRUE(stream("tick", Json::object(), 65).ok);  // one container: the server's choice, key part "all"
  auto first = entries(65, 4);
  EXPECT_EQ(first[0]["id"], "tick:all-1");
  EXPECT_EQ(first[0]["message"], "caf\xef\xbf\xbd ok");
  EXPECT_EQ(first[1]["message"], "tick 0");
  EXPECT_EQ(first[3]["id"], "tick:all-4");

  // The same key again replaces the stream: the first gets nothing more.
  ASSERT_TRUE(stream("tick", {{"container", nullptr}, {"tailLines", 1}}, 66).ok);
  entries(66, 3);
  const auto before = entries(65, 0).size();
  entries(66, 6);
  EXPECT_EQ(entries(65, 0).size(), before) << "the replaced stream went on";

  // The stop rebuilds the key: without a container it is "all"; a container "all" is the same key.
  auto stopped = call("k8s_stop_pod_logs", args({{"podName", "tick"}, {"container", "all"}, {"previous", nullptr}}));
  ASSERT_TRUE(stopped.ok);
  EXPECT_TRUE(stopped.value.is_null());
  const auto at_stop = entries(66, 0).size();
  ASSERT_TRUE(stream("tick", {{"container", "app"}, {"tailLines", 1}}, 67).ok);
  entries(67, 4);
  EXPECT_LE(entries(66, 0).size(), at_stop + 1) << "the stopped stream went on";
  EXPECT_TRUE(call("k8s_stop_pod_logs", args({{"podName", "tick"}, {"container", "app"}})).value.is_null());
  // Never started: null all the same.
  EXPECT_TRUE(call("k8s_stop_pod_logs", args({{"podName", "never"}})).value.is_null());
}

TEST_F(PodLogs, ThePreviousInstanceOfARestartedContainer) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  Json pod = {{"metadata", {{"name", "again"}}},
              {"spec", {{"restartPolicy", "Always"},
                        {"terminationGracePeriodSeconds", 1},
                        {"containers", {{{"name", "app"}, {"image", test_image()},
                                         {"command", {"sh", "-c", "echo run-$RANDOM$RANDOM; sleep 1; exit 1"}}}}}}}};
  run(kube::create(*client_, kPods, kube::Scope::in(ns_), pod));
  // No earlier instance yet: the server's refusal.
  kubectl(kubeconfig, {"wait", "-n", ns_, "--for=jsonpath={.status.phase}=Running", "pod/again", "--timeout=120s"});
  auto none = stream("again", {{"container", "app"}, {"previous", true}, {"follow", false}}, 68);
  EXPECT_EQ(none.value["type"], "KubeClientError") << none.value.dump();
  kubectl(kubeconfig, {"wait", "-n", ns_, "--for=jsonpath={.status.containerStatuses[0].restartCount}=1", "pod/again",
                       "--timeout=120s"});
  auto theirs = lines_of(kubectl(kubeconfig, {"logs", "-n", ns_, "again", "--previous", "--timestamps"}));
  ASSERT_EQ(theirs.size(), 1u);
  ASSERT_TRUE(stream("again", {{"container", "app"}, {"previous", true}, {"follow", false}}, 69).ok);
  auto previous = entries(69, 1);
  EXPECT_EQ(previous[0]["message"], split_kubectl_line(theirs[0]).second);
  EXPECT_EQ(previous[0]["timestamp"], split_kubectl_line(theirs[0]).first);
  // The current instance is another stream of its own key, with other lines.
  ASSERT_TRUE(stream("again", {{"container", "app"}, {"previous", false}, {"follow", false}}, 70).ok);
  EXPECT_NE(entries(70, 1)[0]["message"], previous[0]["message"]);
}

TEST_F(PodLogs, ALongLineComesInPiecesOfAMebibyte) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  run_pod(kubeconfig, "long", {{"app", "head -c 1572864 /dev/zero | tr '\\0' a; echo; echo short; sleep 3600"}});
  // The pod is ready before its container has written the line: read once kubectl sees its end
  // (each kubectl run paces the next; the limit is generous for a loaded machine).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (kubectl(kubeconfig, {"logs", "-n", ns_, "long", "--tail=1"}) != "short\n")
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the container never wrote its lines";
  ASSERT_TRUE(stream("long", {{"follow", false}}, 71).ok);
  auto got = entries(71, 3, nullptr);
  ASSERT_EQ(got.size(), 3u);
  const std::string first = got[0]["message"], second = got[1]["message"];
  // The first piece is the first mebibyte of the server's line: its timestamp, a space, then the text.
  EXPECT_LE(first.size(), 1u << 20);
  EXPECT_GT(first.size(), (1u << 20) - 40);
  // Together they are the line as kubectl shows it (the stand-in may keep the times of the
  // engine's 16 KiB parts inside a long line; what counts is that nothing is lost or added).
  auto theirs = lines_of(kubectl(kubeconfig, {"logs", "-n", ns_, "long", "--timestamps"}));
  ASSERT_EQ(theirs.size(), 2u);
  const auto [when, text] = split_kubectl_line(theirs[0]);
  EXPECT_GE(text.size(), 1572864u);
  EXPECT_TRUE(first + second == text) << first.size() << " + " << second.size() << " vs " << text.size();
  EXPECT_EQ(got[0]["timestamp"], when);
  EXPECT_EQ(first.substr(0, 16384).find_first_not_of('a'), std::string::npos);
  EXPECT_EQ(got[2]["message"], "short");
}

TEST_F(PodLogs, ExportHoldsTheServersLinesAsTextOrJson) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  run_pod(kubeconfig, "web-0",
          {{"app", "i=1; while [ $i -le 250 ]; do echo \"line $i \\\"q\\\" \\\\ ERROR\"; i=$((i+1)); done; "
                   "printf 'caf\\351\\n'; echo tail-end; sleep 3600"},
           {"sidecar", "sleep 3600"}});
  fs::create_directories(dir_);
  const std::string all = kubectl(kubeconfig, {"logs", "-n", ns_, "web-0", "-c", "app", "--timestamps", "--tail=-1"});
  const auto theirs = lines_of(all);
  ASSERT_EQ(theirs.size(), 252u);

  // The text form: "{time} [stdout] {message}", the last lines as the tail says, in the server's order.
  struct TailCase {
    Json tail;
    std::size_t lines;
  } tails[] = {{nullptr, 200}, {"", 200}, {"words", 200}, {"-5", 200}, {"4294967296", 200}, {"0", 0}, {"+50", 50},
               {"20000", 252}};
  for (const auto& c : tails) {
    SCOPED_TRACE(c.tail.dump());
    auto file = dir_ / "out.txt";
    Json option{{"format", "txt"}, {"container", "app"}};
    if (!c.tail.is_null()) option["tail"] = c.tail;
    auto done = export_to("web-0", file, option);
    ASSERT_TRUE(done.ok) << done.value.dump();
    EXPECT_TRUE(done.value.is_null());
    auto got = lines_of(file_text(file));
    ASSERT_EQ(got.size(), c.lines);
    for (std::size_t i = 0; i < got.size(); ++i) {
      auto [when, text] = split_kubectl_line(theirs[theirs.size() - c.lines + i]);
      if (text == "caf\xe9") text = "caf\xef\xbf\xbd";  // exported all the same, and the line after it too
      EXPECT_EQ(got[i], when + " [stdout] " + text);
    }
  }

  // JSON: one line, the header first, then the kept entries (the filter on the message only).
  auto json_file = dir_ / "out.json";
  auto done = export_to("web-0", json_file,
                        {{"format", "json"}, {"container", "app"}, {"tail", "3"},
                         {"filter", {{"keyword", "end|CAF"}, {"use_regex", true}, {"case_sensitive", false}}}});
  ASSERT_TRUE(done.ok) << done.value.dump();
  const auto text = file_text(json_file);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  auto doc = util::parse_json(text);
  EXPECT_TRUE(text.starts_with(R"({"pod":"web-0","exported_at":")")) << text.substr(0, 60);
  EXPECT_TRUE(doc["exported_at"].get<std::string>().ends_with("+00:00"));
  EXPECT_EQ(doc["filter"], "end|CAF");
  ASSERT_EQ(doc["entries"].size(), 2u);
  EXPECT_EQ(doc["entries"][0].dump(), Json({{"timestamp", split_kubectl_line(theirs[250]).first}, {"stream", "stdout"},
                                            {"message", "caf\xef\xbf\xbd"}}).dump());
  EXPECT_EQ(doc["entries"][1]["message"], "tail-end");

  struct FilterCase {
    Json filter;
    std::string format;
    std::size_t kept;
    std::string header_filter;  // as the JSON document writes it
  } filters[] = {
      {{{"keyword", "error"}, {"use_regex", false}, {"case_sensitive", false}}, "json", 2, R"("filter":"error")"},
      {{{"keyword", "error"}, {"use_regex", false}, {"case_sensitive", true}}, "json", 0, R"("filter":"error")"},
      {{{"keyword", ""}, {"use_regex", true}, {"case_sensitive", true}}, "json", 4, R"("filter":"")"},
      {nullptr, "json", 4, R"("filter":null)"},
      {nullptr, "JSON", 4, ""},
  };
  for (const auto& c : filters) {
    SCOPED_TRACE(c.filter.dump() + c.format);
    Json option{{"format", c.format}, {"container", "app"}, {"tail", "4"}};
    if (!c.filter.is_null()) option["filter"] = c.filter;
    ASSERT_TRUE(export_to("web-0", json_file, option).ok);
    auto got = file_text(json_file);
    if (c.header_filter.empty()) {
      EXPECT_EQ(lines_of(got).size(), c.kept) << "text lines, not JSON";
      continue;
    }
    EXPECT_NE(got.find(c.header_filter), std::string::npos) << got;
    EXPECT_EQ(util::parse_json(got)["entries"].size(), c.kept);
  }
  // A quote and a backslash: escaped in JSON, as they are in the text form.
  ASSERT_TRUE(export_to("web-0", json_file, {{"format", "json"}, {"container", "app"}, {"tail", "3"}}).ok);
  EXPECT_NE(file_text(json_file).find(R"("message":"line 250 \"q\" \\ ERROR")"), std::string::npos);
}

TEST_F(PodLogs, ExportFailuresSayWhyAndMakeNoFile) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  run_pod(kubeconfig, "web-0", {{"app", "echo one; sleep 3600"}, {"sidecar", "sleep 3600"}});
  fs::create_directories(dir_);
  struct Case {
    std::string cluster;
    fs::path file;
    Json option;
    std::string starts;
  } cases[] = {
      {"kube-0", dir_ / "a.txt", {{"format", "txt"}, {"container", "app"}}, "Cluster not found: kube-0"},
      {cluster_, dir_ / "b.txt", {{"format", "txt"}}, "Failed to open log stream: ApiError: a container name must be specified for pod web-0, choose one of: [app sidecar]"},
      {cluster_, dir_ / "c.txt", {{"format", "txt"}, {"container", "app"}, {"filter", {{"keyword", "["}, {"use_regex", true}, {"case_sensitive", false}}}},
       "Invalid regex: "},
      {cluster_, dir_ / "missing" / "d.txt", {{"format", "txt"}, {"container", "app"}}, "Failed to create file: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.starts);
    auto a = call("k8s_export_pod_logs", {{"clusterId", c.cluster}, {"namespace", ns_}, {"podName", "web-0"},
                                          {"savePath", c.file.string()}, {"option", c.option}});
    EXPECT_FALSE(a.ok);
    ASSERT_TRUE(a.value.is_string()) << "a plain text: " << a.value.dump();
    EXPECT_EQ(a.value.get<std::string>().rfind(c.starts, 0), 0u) << a.value.dump();
    EXPECT_FALSE(fs::exists(c.file));
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  // Options that do not read are refused before anything runs.
  auto since = call("k8s_export_pod_logs", args({{"podName", "web-0"}, {"savePath", (dir_ / "e.txt").string()},
                                                 {"option", {{"format", "txt"}, {"since", "yesterday"}}}}));
  EXPECT_FALSE(since.ok);
  EXPECT_EQ(since.value.get<std::string>().rfind("invalid args `option` for command `k8s_export_pod_logs`: ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "e.txt"));
  auto word = stream("web-0", {{"container", "app"}, {"sinceTime", "yesterday"}}, 72);
  EXPECT_EQ(word.value.get<std::string>().rfind("invalid args `option` for command `k8s_stream_pod_logs`: ", 0), 0u);
  auto dated = stream("web-0", {{"container", "app"}, {"follow", false}, {"sinceTime", "2024-05-01T10:00:00.000Z"}}, 73);
  EXPECT_TRUE(dated.ok) << dated.value.dump();
  EXPECT_EQ(entries(73, 1)[0]["message"], "one");
}

}  // namespace kube_log_commands_cases
