#pragma once
// One call of a page as the shell hands it to the dispatcher, and the part
// that answers it.
#include "dispatch/page_target.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dispatch {

struct CommandCall {
  std::string name;
  Json args = Json::object();
  std::optional<std::string> bytes;  // a raw-bytes payload instead of arguments
  // Set by the shell when the arguments could not be read strictly (a key
  // given twice, "duplicate field `x`"): every parameter read then fails with it.
  std::optional<std::string> args_error;
  std::uint64_t call_id = 0;
  std::shared_ptr<PageTarget> page;
};

// Answers a call once, from any thread; later answers are dropped, and a
// reply let go without an answer sends nothing.
class CallReply {
 public:
  CallReply(std::shared_ptr<PageTarget> page, std::uint64_t call_id);
  void resolve(Json value);
  // Resolves with a value already written as JSON text.
  void resolve_text(std::string json_text);
  // The same with the text in pieces, in order (see PageTarget::answer_pieces).
  void resolve_pieces(std::vector<std::string> pieces);
  void reject(Json value);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace dispatch
