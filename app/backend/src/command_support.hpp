#pragma once
// What every command file uses to read its arguments and answer.
//
//   Reply price_preview(State& state, const Invocation& call) {
//     json::Args args(call.name, call.payload_json, call.raw_bytes);
//     TAVO_ARG(ids, args.required<std::vector<std::uint64_t>>("ids"));
//     TAVO_ARG(op, args.required<tavo_core::price::PriceOp>("op"));
//     return answer(bulk::price_preview(state.current, ids, op));
//   }

#include <expected>
#include <string>
#include <utility>

#include "command_table.hpp"
#include "state.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/json_args.hpp"

namespace tavo_app_lib {

namespace json = tavo_base::json;
using tavo_core::AppError;

// Reads one argument; on failure the command answers with the protocol's
// error text and its body never runs.
#define TAVO_ARG(name, read)                                                               \
  auto name##_read = (read);                                                              \
  if (!name##_read) return ::tavo_app_lib::Reply{false, json::protocol_error_json(name##_read.error())}; \
  auto& name = *name##_read

inline Reply reject(const AppError& error) { return {false, json::app_error_json(error)}; }

template <class T>
Reply answer(const std::expected<T, AppError>& result) {
  if (!result) return reject(result.error());
  return {true, json::write(*result)};
}

// A body that answers nothing on success: the page receives null.
inline Reply answer(const std::expected<void, AppError>& result) {
  if (!result) return reject(result.error());
  return {true, "null"};
}

}  // namespace tavo_app_lib
