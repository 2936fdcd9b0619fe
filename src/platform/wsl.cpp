#include "platform/wsl.hpp"

#include "platform/process.hpp"
#include "util/trim.hpp"
#include "util/utf8.hpp"

namespace platform {

boost::asio::awaitable<std::optional<std::string>> wsl_exec(std::vector<std::string> args) {
  ProcessSpec spec{"wsl", {"-d", std::string(kWslDistribution), "--"}};
  spec.args.insert(spec.args.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  auto run = co_await run_process(std::move(spec), std::chrono::seconds(10));
  if (!run.succeeded()) co_return std::nullopt;
  co_return std::string(util::trim_whitespace(util::utf8_lossy(run.out)));
}

}  // namespace platform
