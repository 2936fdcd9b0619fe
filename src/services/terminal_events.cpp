#include "services/terminal_events.hpp"

namespace services {

util::Json terminal_data_message(std::string_view chunk) {
  util::Json bytes = util::Json::array();
  auto& list = bytes.get_ref<util::Json::array_t&>();
  list.reserve(chunk.size());
  for (char c : chunk) list.emplace_back(static_cast<unsigned char>(c));
  util::Json out = util::Json::object();
  out["data"] = std::move(bytes);
  return out;
}

}  // namespace services
