#pragma once
// A page's call as the shell runs it, without the web view: the message text
// is read strictly, handed to the dispatcher, the command runs on the runtime,
// and its answer is framed as the page's outbox sends it.
#include "dispatch/command_table.hpp"
#include "shell/page_outbox.hpp"
#include "state/app_state.hpp"
#include "state/client_registry.hpp"
#include "util/json.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <string>

namespace bench {

// Channel messages the pages of these calls were sent, over the whole run.
inline std::atomic<std::size_t> delivered_messages{0};

struct Answer {
  bool ok = false;
  std::string text;  // the answer's value as the page is sent it (its last piece when in pieces)
  std::vector<std::string> earlier;  // a long answer's pieces before `text`
  std::size_t size() const {
    std::size_t n = text.size();
    for (const auto& piece : earlier) n += piece.size();
    return n;
  }
  std::size_t script_bytes = 0;
  // Read back only when a benchmark looks at it, outside what the page's call costs.
  dispatch::Json value() const {
    std::string whole;
    for (const auto& piece : earlier) whole += piece;
    return util::parse_json(whole + text);
  }
};

class AnswerPage : public dispatch::PageTarget {
 public:
  void answer(std::uint64_t call_id, bool ok, dispatch::Json value) override {
    answer_text(call_id, ok, util::dump_json(value));
  }
  void answer_text(std::uint64_t call_id, bool ok, std::string json_text) override {
    Answer a{.ok = ok};
    // What the page's outbox sends it: the frame's header, then the text itself (not copied).
    a.script_bytes = shell::frame_header(ok ? shell::PageFrame::Kind::answer : shell::PageFrame::Kind::rejection, call_id,
                                         0, json_text.size()).size() + json_text.size();
    a.text = std::move(json_text);
    done_.set_value(std::move(a));
  }
  // As the shell takes a long answer: its pieces kept as they are.
  void answer_pieces(std::uint64_t call_id, bool ok, std::vector<std::string> pieces) override {
    std::string last = pieces.empty() ? std::string("null") : std::move(pieces.back());
    if (!pieces.empty()) pieces.pop_back();
    Answer a{.ok = ok, .earlier = std::move(pieces)};
    a.script_bytes = shell::frame_header(ok ? shell::PageFrame::Kind::answer : shell::PageFrame::Kind::rejection, call_id,
                                         0, a.size() + last.size()).size() + a.size() + last.size();
    a.text = std::move(last);
    done_.set_value(std::move(a));
  }
  void deliver(std::uint32_t, dispatch::Json) override { ++delivered_messages; }
  void deliver_bytes(std::uint32_t, std::uint32_t, std::string) override {}
  std::string window_label() const override { return "main"; }
  std::future<Answer> answered() { return done_.get_future(); }

 private:
  std::promise<Answer> done_;
};

// A command table with the given rows, bound to one application state.
struct Commands {
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  dispatch::CommandTable table;
  std::uint64_t next_id = 1;

  Commands() { table.set_state(app); }

  // `message` is the page's text without its envelope keys: {"cmd": ..., "args": ...}.
  Answer call(const std::string& cmd, const std::string& args_json) {
    auto id = next_id++;
    auto text = R"({"key":"k","id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + R"(","args":)" + args_json + "}";
    auto message = util::parse_json(text);
    auto page = std::make_shared<AnswerPage>();
    auto answered = page->answered();
    dispatch::CommandCall c{.name = message["cmd"].get<std::string>(), .args = std::move(message["args"]), .call_id = id,
                            .page = page};
    dispatch::invoke_handler(table, std::move(c));
    return answered.get();
  }
};

// Aims `commands` at the local engine at `socket`, recorded as a Docker engine
// that runs compose (what the connection's probe would have found).
inline void use_local_docker(Commands& commands, const std::string& socket) {
  state::RuntimeContext docker;
  docker.preference = state::RuntimePreference::automatic;
  docker.detected_kind = state::DetectedRuntimeKind::docker;
  docker.compose_supported = true;
  auto done = boost::asio::co_spawn(
      runtime::io(), state::switch_client(*commands.app, state::LocalClient{"LOCALHOST", socket}, std::move(docker)),
      boost::asio::use_future);
  done.get();
}

}  // namespace bench
