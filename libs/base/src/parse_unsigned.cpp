/*
 * Reads decimal digits into 64-bit unsigned values, one at a time or from a comma-separated list
 * that drops the items it cannot read.
 */
#include "tavo_base/parse_unsigned.hpp"

#include <charconv>

namespace tavo_base {

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // One plus is dropped: "+7" gives 7, while "++7" and "+" give nothing.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only overflow fails here: 18446744073709551616 is all digits yet one too large.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::uint64_t> parse_unsigned_list(std::string_view text) {
  std::vector<std::uint64_t> values;
  while (true) {
    const std::size_t comma = text.find(',');
    if (const auto value = parse_unsigned(text.substr(0, comma))) values.push_back(*value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return values;
}

}  // namespace tavo_base
