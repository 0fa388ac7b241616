/*
 * Reads yes/no words and decimal numbers typed into cells, in French or English habits. Both
 * parsers trim the text first and return nullopt for what they cannot read, leaving the message to
 * the caller.
 */
#include "tavo_import/values.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "tavo_base/unicode.hpp"

namespace tavo_import {

namespace {

// Drops every `suffix` at the end of `text`.
std::string_view strip_trailing(std::string_view text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return text;
}

std::string without_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Steps by decoded character rather than by byte, so white space of several bytes is dropped
  // whole.
  for (std::size_t at = 0; at < text.size();) {
    auto decoded = tavo_base::unicode::decode_at(text, at);
    if (!tavo_base::unicode::is_white_space(decoded.value)) out.append(text.substr(at, decoded.length));
    at += decoded.length;
  }
  return out;
}

// Settles the decimal separator: the last of "," and "." is it, the other one
// groups thousands.
std::string with_point_separator(std::string text) {
  auto comma = text.rfind(',');
  auto point = text.rfind('.');
  // "1.234,56" loses its point and "1,234.56" its comma; both end as 1234.56. A lone separator is
  // taken as the decimal one, so "1,234" becomes 1.234.
  if (comma != std::string::npos && point != std::string::npos) {
    char grouping = comma > point ? '.' : ',';
    std::erase(text, grouping);
  }
  std::ranges::replace(text, ',', '.');
  return text;
}

}  // namespace

std::optional<bool> parse_bool(std::string_view text) {
  static constexpr std::array<std::string_view, 10> kTrue = {"1",   "o",    "x",    "y",     "oui",
                                                             "yes", "true", "vrai", "actif", "active"};
  static constexpr std::array<std::string_view, 9> kFalse = {"",     "0",     "n",       "no",      "non",
                                                             "faux", "false", "inactif", "inactive"};
  // The whole word has to match, whatever its case: " OUI" is true, "oui!" is neither.
  auto word = tavo_base::unicode::to_lower(tavo_base::unicode::trim(text));
  if (std::ranges::find(kTrue, word) != kTrue.end()) return true;
  if (std::ranges::find(kFalse, word) != kFalse.end()) return false;
  return std::nullopt;
}

std::optional<tavo_base::Decimal> parse_decimal(std::string_view text) {
  // In "12 €" the blank left before the sign goes with the white space below.
  auto bare = strip_trailing(strip_trailing(tavo_base::unicode::trim(text), "€"), "%");
  auto compact = without_white_space(bare);
  if (compact.empty()) return std::nullopt;
  auto parsed = tavo_base::Decimal::parse(with_point_separator(std::move(compact)));
  if (!parsed) return std::nullopt;
  return *parsed;
}

}  // namespace tavo_import
