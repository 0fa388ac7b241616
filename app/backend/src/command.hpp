#pragma once
// One declaration per command: its name, where it runs, the keys of its
// arguments and its body. The body's parameters after `State&` are the
// arguments' types, its result the answer's; the arguments are read, and the
// answer written, from them, and the page's types come from the same place.
//
//   out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, price::PriceOp op) {
//     return bulk::price_preview(state.current, ids, op);
//   }>("price_preview", Runs::Task, "ids", "op"));
//
// A `std::optional<T>` parameter is an optional argument (absent or null:
// none). The body returns `std::expected<T, AppError>` (or a plain T);
// `std::expected<void, AppError>` answers null.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "command_table.hpp"
#include "state.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/json_args.hpp"
#include "tavo_base/json_written.hpp"

namespace tavo_app_lib {

namespace json = tavo_base::json;
using tavo_core::AppError;

namespace declare {

// The parameters and result of a body: a function or a lambda without
// captures, taking `State&` first.
template <class F>
struct Signature : Signature<decltype(&std::remove_cv_t<F>::operator())> {};
template <class R, class... P>
struct Signature<R (*)(State&, P...)> {
  using Result = R;
  using Arguments = std::tuple<std::remove_cvref_t<P>...>;
};
template <class C, class R, class... P>
struct Signature<R (C::*)(State&, P...) const> : Signature<R (*)(State&, P...)> {};

// What the page receives on success.
template <class R>
struct Answer {
  using type = R;
};
template <class T>
struct Answer<std::expected<T, AppError>> {
  using type = T;
};

template <class T>
struct ArgumentOf {
  static Argument make(std::string_view key) { return {key, &json::KindOf<T>::get(), false}; }
  static std::expected<T, std::string> read(const json::Args& args, std::string_view key) {
    return args.required<T>(key);
  }
};
template <class T>
struct ArgumentOf<std::optional<T>> {
  static Argument make(std::string_view key) { return {key, &json::KindOf<T>::get(), true}; }
  static std::expected<std::optional<T>, std::string> read(const json::Args& args, std::string_view key) {
    return args.optional<T>(key);
  }
};

inline Reply reject(const AppError& error) { return {false, json::app_error_json(error)}; }

// An answer already written as the page receives it is passed on as it is.
template <class T>
struct IsWritten : std::false_type {};
template <class T>
struct IsWritten<json::Written<T>> : std::true_type {};

template <class T>
Reply answer(T&& result) {
  using R = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<R, std::expected<void, AppError>>) {
    if (!result) return reject(result.error());
    return {true, "null"};
  } else if constexpr (std::is_same_v<R, std::expected<typename Answer<R>::type, AppError>>) {
    if (!result) return reject(result.error());
    if constexpr (IsWritten<typename Answer<R>::type>::value) {
      return {true, std::move(result->text)};
    } else {
      return {true, json::write(*result)};
    }
  } else {
    return {true, json::write(result)};
  }
}

// Reads one argument into its slot; the first failure is the call's answer,
// and the arguments after it are not read.
template <class T>
bool read_into(const json::Args& args, std::string_view key, std::optional<T>& slot, std::string& error) {
  auto value = ArgumentOf<T>::read(args, key);
  if (!value) {
    error = std::move(value.error());
    return false;
  }
  slot.emplace(std::move(*value));
  return true;
}

template <auto Body, class... P, std::size_t... I>
Reply launch(State& state, const Invocation& call, const Command& self, std::index_sequence<I...>) {
  json::Args args(call.name, call.payload_json, call.raw_bytes);
  std::tuple<std::optional<P>...> values;
  std::string error;
  if (!(read_into<P>(args, self.arguments[I].key, std::get<I>(values), error) && ...)) {
    return {false, json::protocol_error_json(error)};
  }
  // Every slot was filled above: the fold stops at the first argument that
  // could not be read, and that call has already been answered.
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
  return answer(Body(state, std::move(*std::get<I>(values))...));
}

template <auto Body, class Tuple>
struct Launch;
template <auto Body, class... P>
struct Launch<Body, std::tuple<P...>> {
  static Reply run(State& state, const Invocation& call, const Command& self) {
    return launch<Body, P...>(state, call, self, std::index_sequence_for<P...>{});
  }
  template <class... Keys>
  static std::vector<Argument> arguments(Keys... keys) {
    return {ArgumentOf<P>::make(keys)...};
  }
};

}  // namespace declare

template <auto Body, class... Keys>
Command command(std::string_view name, Runs runs, Keys... keys) {
  using Sig = declare::Signature<decltype(Body)>;
  using Args = typename Sig::Arguments;
  static_assert(sizeof...(Keys) == std::tuple_size_v<Args>, "one key per argument of the body, in order");
  using Result = typename declare::Answer<std::remove_cvref_t<typename Sig::Result>>::type;
  const json::Kind* result = nullptr;
  if constexpr (!std::is_void_v<Result>) result = &json::KindOf<Result>::get();
  return Command{name, runs, &declare::Launch<Body, Args>::run,
                 declare::Launch<Body, Args>::arguments(std::string_view(keys)...), result};
}

}  // namespace tavo_app_lib
