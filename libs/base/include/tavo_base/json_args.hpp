#pragma once
// The argument frame of a command call: each argument is taken by its key
// from the call's argument object and read by its kind before the command's
// body runs. Every failure comes back as the whole error text of the call,
// "invalid args `{key}` for command `{command}`: {inner}".
//
//   json::Args args(call.name, call.payload_json, call.raw_bytes);
//   auto ids = args.required<std::vector<std::uint64_t>>("ids");
//   if (!ids) return reject(ids.error());
//   auto query = args.optional<std::string>("eanPrefix");  // absent or null: none
//
// The object is read as an untyped value holds it: a repeated key keeps its
// last value and nested objects are visited in byte order of their keys.

#include <expected>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"
#include "tavo_base/json.hpp"

namespace tavo_base::json {

class Args {
 public:
  // `payload` is the JSON text of the argument object; `raw_bytes` marks a
  // call that carried bytes instead. A payload that is not a JSON object has
  // no keys.
  Args(std::string_view command, std::string_view payload, bool raw_bytes = false);
  static Args from_untyped(std::string_view command, const nlohmann::json& payload);

  template <class T>
  std::expected<T, std::string> required(std::string_view key) const {
    T out{};
    if (auto error = read_required(key, KindOf<T>::get(), &out)) return std::unexpected(std::move(*error));
    return out;
  }

  template <class T>
  std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
    std::optional<T> out;
    if (auto error = read_optional(key, KindOf<T>::get(), &out,
                                   [](void* o) -> void* { return &static_cast<std::optional<T>*>(o)->emplace(); })) {
      return std::unexpected(std::move(*error));
    }
    return out;
  }

  const std::string& command() const { return command_; }
  // Whether the argument object holds the key (with any value, null included).
  bool has(std::string_view key) const;

 private:
  std::optional<Node> find(std::string_view key) const;
  std::optional<std::string> read_required(std::string_view key, const Kind& kind, void* out) const;
  std::optional<std::string> read_optional(std::string_view key, const Kind& kind, void* out,
                                           void* (*emplace)(void*)) const;
  std::string wrap(std::string_view key, std::string_view inner) const;

  Args() = default;

  std::string command_;
  std::shared_ptr<const Document> document_;  // null: no argument object
  std::string too_deep_;                      // the reader's depth error, if that is why
  bool raw_bytes_ = false;
};

// "invalid args `{}` for command `{}`: {}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view inner);
// A protocol failure as the command's error value: the text as a JSON string.
std::string protocol_error_json(std::string_view message);
// An AppError returned by a body as the command's error value.
std::string app_error_json(const tavo_core::AppError& error);

}  // namespace tavo_base::json
