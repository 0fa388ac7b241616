#pragma once
// What reading a command argument from its JSON text says: "ok", or the
// refusal the page would be shown. Argument tests compare tables of these.

#include <string>
#include <string_view>

#include "tavo_base/json.hpp"

namespace tavo_base::testing {

template <class T>
std::string error_of(std::string_view text) {
  auto read = json::read_value<T>(text);
  return read ? "ok" : read.error();
}

}  // namespace tavo_base::testing
