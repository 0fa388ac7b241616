#pragma once
// Shared by the record tests: read a record and keep only its error text.

#include <string>
#include <string_view>

#include "tavo_base/json.hpp"

namespace tavo_connector::test_support {

// "" when `text` reads as T, else the reader's message.
template <class T>
std::string text_error(std::string_view text) {
  auto read = tavo_base::json::read_text<T>(text);
  return read ? std::string() : read.error();
}

// The same through an untyped value: repeated keys keep their last value.
template <class T>
std::string value_error(std::string_view text) {
  auto read = tavo_base::json::read_value<T>(text);
  return read ? std::string() : read.error();
}

// A table row: a JSON text and the start of the error it must give ("" for
// none).
struct ReadCase {
  const char* name;
  const char* text;
  const char* error_prefix;
};

}  // namespace tavo_connector::test_support
