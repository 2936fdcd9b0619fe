#pragma once
// How add_task / add_sync turn a typed body into a table handler. Included by
// command_table.hpp; include that header instead.
#include <boost/asio/awaitable.hpp>

#include <exception>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace dispatch::detail {

template <class F>
struct callable_traits : callable_traits<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct callable_traits<R (C::*)(A...) const> {
  using args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct callable_traits<R (C::*)(A...)> {
  using args = std::tuple<A...>;
};
template <class R, class... A>
struct callable_traits<R (*)(A...)> {
  using args = std::tuple<A...>;
};

// A body that cannot be called with the parameters alone takes the state first.
template <class F, class... Ts>
constexpr bool takes_state = !std::is_invocable_v<const F&, Ts...>;
template <class F>
using state_of = std::remove_cvref_t<std::tuple_element_t<0, typename callable_traits<F>::args>>;

// True when the elements of the tuple from `first` on are not references.
template <class Tuple, std::size_t first>
constexpr bool by_value_from() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return (!std::is_reference_v<std::tuple_element_t<first + I, Tuple>> && ...);
  }(std::make_index_sequence<std::tuple_size_v<Tuple> - first>{});
}

template <class F, class... Ts>
struct CommandSpec {
  Params<Ts...> params;
  F body;
};

template <class S>
S& state_from(const CommandTable::StateSlot& slot) {
  if (!slot.state || !slot.type || *slot.type != typeid(S))
    throw std::logic_error("no application state of this type is registered");
  return *static_cast<S*>(slot.state.get());
}

// Reads the parameters in declared order; stops at the first failure.
template <class... Ts, std::size_t... I>
std::optional<TextError> read_params(const CommandCall& call, const Params<Ts...>& params,
                                     std::tuple<std::optional<Ts>...>& out, std::index_sequence<I...>) {
  std::optional<TextError> failure;
  (void)(([&] {
     auto r = read_arg<Ts>(call, params.keys[I]);
     if (!r) {
       failure = std::move(r.error());
       return false;
     }
     std::get<I>(out).emplace(std::move(r.value()));
     return true;
   }()) &&
         ...);
  return failure;
}

template <class F, class... Ts, std::size_t... I>
decltype(auto) call_body(const CommandSpec<F, Ts...>& spec, const CommandTable::StateSlot& slot,
                         std::tuple<std::optional<Ts>...>& args, std::index_sequence<I...>) {
  if constexpr (takes_state<F, Ts...>)
    return spec.body(state_from<state_of<F>>(slot), std::move(*std::get<I>(args))...);
  else
    return spec.body(std::move(*std::get<I>(args))...);
}

inline void reject_with(CallReply& reply, const AppError& e) { reply.reject(serialize_app_error(e)); }
inline void reject_with(CallReply& reply, const TextError& e) { reply.reject(Json(e.text)); }

template <class R, class E>
void answer(CallReply& reply, Result<R, E>& outcome) {
  if (!outcome) return reject_with(reply, outcome.error());
  if constexpr (std::is_void_v<R>) {
    reply.resolve(nullptr);
  } else if constexpr (json_codec::is_written_v<R>) {
    auto& written = outcome.value();
    if (written.earlier.empty()) return reply.resolve_text(std::move(written.text));
    written.earlier.push_back(std::move(written.text));
    reply.resolve_pieces(std::move(written.earlier));
  } else {
    // Written straight from the records to the page's text: no tree of a large list.
    std::string text;
    try {
      json_codec::write_text(text, outcome.value());
    } catch (const util::JsonError& e) {
      return reply.reject(Json(std::string(e.what())));
    }
    reply.resolve_text(std::move(text));
  }
}

// Logs and rejects a call whose body threw (an AppError thrown is answered as returned).
void reject_unexpected(CallReply& reply, std::string_view command, std::exception_ptr failure);

// Awaits a body's outcome and answers the call: one coroutine per outcome type,
// shared by every command answering that type. `reply` lives in the frame of
// the task spawn_task starts, which awaits this to the end.
template <class R, class E>
boost::asio::awaitable<void> answer_when_done(boost::asio::awaitable<Result<R, E>> work, CallReply& reply) {
  auto outcome = co_await std::move(work);
  answer(reply, outcome);
}

// Reads the parameters and starts the body; nothing when a parameter was
// refused (the call is then answered). Runs on the runtime, in the task.
using StartTask = std::optional<boost::asio::awaitable<void>> (*)(const void* spec, const CommandTable::StateSlot& slot,
                                                                   const CommandCall& call, CallReply& reply);

template <class F, class... Ts>
std::optional<boost::asio::awaitable<void>> start_task(const void* erased, const CommandTable::StateSlot& slot,
                                                       const CommandCall& call, CallReply& reply) {
  static_assert(by_value_from<typename callable_traits<F>::args, takes_state<F, Ts...> ? 1 : 0>(),
                "a command body takes its parameters by value: the ones read here end once it has started");
  const auto& spec = *static_cast<const CommandSpec<F, Ts...>*>(erased);
  std::tuple<std::optional<Ts>...> args;
  if (auto bad = read_params(call, spec.params, args, std::index_sequence_for<Ts...>{})) {
    reply.reject(Json(std::move(bad->text)));
    return std::nullopt;
  }
  // The parameters are moved into the body's call here and `args` ends with
  // this function, so a body takes them by value.
  return answer_when_done(call_body(spec, slot, args, std::index_sequence_for<Ts...>{}), reply);
}

// Spawns the task that runs `start` and awaits what it started; `spec` and
// `slot` are kept until the call is answered.
void spawn_task(StartTask start, std::shared_ptr<const void> spec, std::shared_ptr<const CommandTable::StateSlot> slot,
                CommandCall call, CallReply reply);

template <class F, class... Ts>
void run_sync(const CommandSpec<F, Ts...>& spec, const CommandTable::StateSlot& slot, const CommandCall& call,
              CallReply& reply) {
  try {
    std::tuple<std::optional<Ts>...> args;
    if (auto bad = read_params(call, spec.params, args, std::index_sequence_for<Ts...>{}))
      return reply.reject(Json(std::move(bad->text)));
    auto outcome = call_body(spec, slot, args, std::index_sequence_for<Ts...>{});
    answer(reply, outcome);
  } catch (...) {
    reject_unexpected(reply, call.name, std::current_exception());
  }
}

// --- signatures -------------------------------------------------------------------

template <class T>
struct answer_of;  // the value type of a body's outcome
template <class R, class E>
struct answer_of<Result<R, E>> {
  using type = R;
};
template <class T, class Executor>
struct answer_of<boost::asio::awaitable<T, Executor>> : answer_of<T> {};

template <class F, class... Ts>
auto outcome_of() {
  if constexpr (takes_state<F, Ts...>)
    return std::type_identity<std::invoke_result_t<const F&, state_of<F>&, Ts...>>{};
  else
    return std::type_identity<std::invoke_result_t<const F&, Ts...>>{};
}

template <class T>
CommandArg describe_arg(json_codec::TypeCatalog& catalog, std::string key) {
  if constexpr (std::is_same_v<T, ChannelPtr>) {
    return CommandArg{std::move(key), json_codec::Shape::of(json_codec::Shape::Kind::string), false, true};
  } else if constexpr (is_optional_arg<T>) {
    return CommandArg{std::move(key), catalog.shape_of<typename T::value_type>(), true, false};
  } else {
    return CommandArg{std::move(key), catalog.shape_of<T>(), false, false};
  }
}

template <class F, class... Ts>
void describe_command(json_codec::TypeCatalog& catalog, const std::vector<std::string>& keys, CommandSignature& out) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (out.args.push_back(describe_arg<Ts>(catalog, keys[I])), ...);
  }(std::index_sequence_for<Ts...>{});
  using Outcome = typename decltype(outcome_of<F, Ts...>())::type;
  using R = typename answer_of<Outcome>::type;
  if constexpr (std::is_void_v<R>)
    out.result = json_codec::Shape::of(json_codec::Shape::Kind::null);
  else
    out.result = catalog.shape_of<R>();
}

}  // namespace dispatch::detail

namespace dispatch {

template <class... Ts, class F>
void CommandTable::add_task(std::string name, Params<Ts...> params, F body) {
  std::vector<std::string> keys(params.keys.begin(), params.keys.end());
  // Braced: the spec is an aggregate, which clang 14 does not build from parentheses.
  auto spec = std::make_shared<const detail::CommandSpec<F, Ts...>>(detail::CommandSpec<F, Ts...>{std::move(params), std::move(body)});
  Handler handler = [spec, slot = state_](CommandCall call, CallReply reply) {
    if constexpr (sizeof...(Ts) == 0) {
      // Nothing is read: keep only what the answer needs.
      CommandCall kept;
      kept.name = std::move(call.name);
      call = std::move(kept);
    }
    detail::spawn_task(&detail::start_task<F, Ts...>, spec, slot, std::move(call), std::move(reply));
  };
  add_row(std::move(name), Row{std::move(handler), std::move(keys), &detail::describe_command<F, Ts...>});
}

template <class... Ts, class F>
void CommandTable::add_sync(std::string name, Params<Ts...> params, F body) {
  std::vector<std::string> keys(params.keys.begin(), params.keys.end());
  // Braced: the spec is an aggregate, which clang 14 does not build from parentheses.
  auto spec = std::make_shared<const detail::CommandSpec<F, Ts...>>(detail::CommandSpec<F, Ts...>{std::move(params), std::move(body)});
  Handler handler = [spec, slot = state_](CommandCall call, CallReply reply) {
    detail::run_sync(*spec, *slot, call, reply);
  };
  add_row(std::move(name), Row{std::move(handler), std::move(keys), &detail::describe_command<F, Ts...>});
}

template <class State>
void CommandTable::set_state(std::shared_ptr<State> state) {
  state_->type = &typeid(State);
  state_->state = std::move(state);
}

}  // namespace dispatch
