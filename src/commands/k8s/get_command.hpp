#pragma once
// A namespaced kind's command that reads one object and answers it as its conversion makes it,
// ("clusterId", "namespace", `name_key`): nothing else is read. Details that read more (events,
// the pods of a selector) keep commands of their own.
#include "commands/k8s/list_command.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace commands::k8s {

template <auto Convert>
auto get_converted(kube::Client& client, kube::Kind kind, std::string ns, std::string name)
    -> boost::asio::awaitable<decltype(Convert(std::declval<const decltype(model_of(Convert))&>()))> {
  using Model = decltype(model_of(Convert));
  auto object = co_await kube::get_typed<Model>(client, std::move(kind), kube::Scope::in(std::move(ns)), std::move(name));
  co_return Convert(object);
}

template <auto Convert>
void add_get_command(dispatch::CommandTable& table, std::string command, kube::Kind kind, std::string name_key = "name") {
  auto get = [kind](kube::Client& client, std::string ns, std::string name) {
    return get_converted<Convert>(client, kind, std::move(ns), std::move(name));
  };
  table.add_task(std::move(command),
                 dispatch::params<std::string, std::string, std::string>("clusterId", "namespace", std::move(name_key)),
                 [get](state::AppState& app, std::string cluster_id, std::string ns, std::string name) {
                   return state::with_kube(app, std::move(cluster_id), get, std::move(ns), std::move(name));
                 });
}

}  // namespace commands::k8s
