#pragma once
// Trimming every cell of a large file: most cells begin and end with an
// ASCII character that is no white space, or an accented letter, and then
// there is nothing to trim and no need to decode a single character.

#include <string_view>

#include "tavo_base/unicode.hpp"

namespace tavo_import {

inline bool keeps_its_place(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && byte != ' ' && (byte < 0x09 || byte > 0x0D);
}

inline bool ascii_space(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// A two-byte character from U+00C0 up (the accented letters of French are
// there) is never white space; a lead byte of one stands for a character
// that is not, whatever follows it.
inline bool two_byte_letter_lead(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 0xC3 && byte <= 0xDF;
}
inline bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

inline bool starts_in_place(std::string_view text) {
  return keeps_its_place(text.front()) || two_byte_letter_lead(text.front());
}
inline bool ends_in_place(std::string_view text) {
  if (keeps_its_place(text.back())) return true;
  // The last two bytes are one character: no sequence before a lead byte
  // can take them.
  return text.size() >= 2 && continuation(text.back()) && two_byte_letter_lead(text[text.size() - 2]);
}

inline std::string_view trim_cell(std::string_view text) {
  // An ASCII byte is a character of its own, whatever surrounds it.
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  if (text.empty() || (starts_in_place(text) && ends_in_place(text))) return text;
  return tavo_base::unicode::trim(text);
}

}  // namespace tavo_import
