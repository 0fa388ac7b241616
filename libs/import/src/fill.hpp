#pragma once
// The import's French messages are written as patterns whose "{}" are
// filled in order: `fill_in("Stock « {} » non numérique", cell)`; and the
// one test of cell text both planners share.

#include <algorithm>
#include <array>
#include <concepts>
#include <string>
#include <string_view>

namespace tavo_import::detail {

inline std::string text_of(std::string_view text) { return std::string(text); }
template <std::integral T>
std::string text_of(T value) {
  return std::to_string(value);
}

template <class... Args>
std::string fill_in(std::string_view pattern, const Args&... args) {
  const std::array<std::string, sizeof...(Args)> texts{text_of(args)...};
  std::string out;
  std::size_t from = 0;
  for (const std::string& text : texts) {
    const std::size_t at = pattern.find("{}", from);
    if (at == std::string_view::npos) break;
    out.append(pattern.substr(from, at - from)).append(text);
    from = at + 2;
  }
  out.append(pattern.substr(from));
  return out;
}

// Digits only, and at least one: a number written in a cell, not a name.
inline bool ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace tavo_import::detail
