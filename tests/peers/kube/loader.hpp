#pragma once
// Scale fixtures through the control port: the bulk loader puts N objects of a
// kind in place at once (one version each, no watch events: like objects that
// were there before a watch started), and the change generator writes N
// changes at a given rate (or as fast as the loop runs) to drive watches.
#include <boost/asio/io_context.hpp>
#include <map>
#include <optional>
#include <string>

#include "api.hpp"

namespace kube {

// POST /load?group=&version=v1&plural=pods&namespace=bulk&count=50000[&prefix=bulk-] (body: a template, or empty
// for a realistic one). POST /generate?...&count=N&rate=R (R 0: full speed) changes existing objects in turn.
std::optional<Reply> loader_route(boost::asio::io_context& io, Api& api, const std::string& method,
                                  const std::string& path, const std::map<std::string, std::string>& query,
                                  const std::string& body);

json realistic_object(const Kind& k, const std::string& ns, const std::string& name, std::size_t i);

}  // namespace kube
