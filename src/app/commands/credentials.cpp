#include "app/commands/commands.hpp"
#include "app/desktop.hpp"
#include "util/runtime.hpp"

#include <functional>

namespace app {
namespace {

using dispatch::AppError;
using dispatch::Result;

// The key file is read on first use: blocking work.
// (The work is a named local: GCC 12 destroys a temporary with a destructor
// of its own twice when it is an argument inside a co_await expression.)
boost::asio::awaitable<Result<std::string>> with_box(std::function<std::string(shell::CredentialBox&)> f) {
  auto work = [&f] { return f(*desktop().credentials); };
  try {
    co_return co_await runtime::run_blocking(work);
  } catch (const shell::ProtectionError& e) {
    co_return AppError::error(e.what());
  }
}

}  // namespace

void register_credential_commands(dispatch::CommandTable& table) {
  table.add_task("protect_credential", dispatch::params<std::string>("value"),
                 [](std::string clear) -> boost::asio::awaitable<Result<std::string>> {
                   std::function<std::string(shell::CredentialBox&)> work = [&clear](shell::CredentialBox& box) {
                     return box.protect(clear);
                   };
                   co_return co_await with_box(std::move(work));
                 });
  table.add_task("unprotect_credential", dispatch::params<std::string>("value"),
                 [](std::string stored) -> boost::asio::awaitable<Result<std::string>> {
                   std::function<std::string(shell::CredentialBox&)> work = [&stored](shell::CredentialBox& box) {
                     return box.unprotect(stored);
                   };
                   co_return co_await with_box(std::move(work));
                 });
}

}  // namespace app
