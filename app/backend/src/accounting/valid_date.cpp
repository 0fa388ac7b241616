/*
 * Checks only the shape of a date: "2024-13-45" passes, while "2024-1-05" fails on its length.
 */
#include "accounting/accounting.hpp"

#include <algorithm>

namespace tavo_app_lib::accounting {

bool valid_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  return std::ranges::all_of(text, [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

}  // namespace tavo_app_lib::accounting
