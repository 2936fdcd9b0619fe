#pragma once
// Facility work that blocks (files, the database, the network, D-Bus calls)
// runs on the runtime's blocking pool, never on the main thread; the call is
// answered from there with the work's value, or rejected with its error text.
#include "dispatch/call.hpp"
#include "util/runtime.hpp"

#include <boost/asio/post.hpp>

#include <exception>
#include <string>
#include <utility>

namespace shell {

// `work` returns the JSON value the call resolves with.
template <class F>
void answer_off_main(dispatch::CallReply reply, F work) {
  boost::asio::post(runtime::blocking_pool(), [reply, work = std::move(work)]() mutable {
    try {
      reply.resolve(work());
    } catch (const std::exception& e) {
      reply.reject(std::string(e.what()));
    }
  });
}

}  // namespace shell
