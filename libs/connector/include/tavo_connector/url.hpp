#pragma once
// Encodings of outside text placed into URLs and form bodies. They differ on
// purpose: a query value keeps only letters, digits and "-._" (so a tilde or
// a space is always escaped), while a form body follows the HTML form rules
// (space as "+", "*" kept) that every PHP shop decodes.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tavo_connector {

// Byte by byte over the UTF-8 text: A-Z, a-z, 0-9, "-", "." and "_" stay,
// every other byte becomes "%" and two upper-case hexadecimal digits
// ("Soldes été" → "Soldes%20%C3%A9t%C3%A9", "~" → "%7E").
std::string percent_encode_query_value(std::string_view text);

struct FormField {
  std::string_view name;
  std::string_view value;
};

// An application/x-www-form-urlencoded body: "name=value" pairs joined by
// "&" in the given order, names and values encoded byte by byte: A-Z, a-z,
// 0-9, "*", "-", "." and "_" stay, the space becomes "+", every other byte
// "%" and two upper-case hexadecimal digits.
std::string form_urlencode(std::span<const FormField> fields);
std::string form_urlencode(std::initializer_list<FormField> fields);

}  // namespace tavo_connector
