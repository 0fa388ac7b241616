#pragma once
// Trimming every cell of a large file: most cells begin and end with an
// ASCII character that is no white space, and then there is nothing to trim
// and no need to decode a single character.

#include <string_view>

#include "tavo_base/unicode.hpp"

namespace tavo_import {

inline bool keeps_its_place(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && byte != ' ' && (byte < 0x09 || byte > 0x0D);
}

inline bool ascii_space(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

inline std::string_view trim_cell(std::string_view text) {
  // An ASCII byte is a character of its own, whatever surrounds it.
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  if (text.empty() || (keeps_its_place(text.front()) && keeps_its_place(text.back()))) return text;
  return tavo_base::unicode::trim(text);
}

}  // namespace tavo_import
