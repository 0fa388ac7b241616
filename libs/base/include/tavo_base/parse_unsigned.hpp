#pragma once
// Unsigned decimal numbers read from stored or shop-supplied text: ids,
// cursors, day counts. Stricter than std::from_chars on purpose: a blank, a
// "-" or a trailing letter means the text was not such a number, and taking
// a guess would name the wrong object.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavo_base {

// Decimal digits with at most one leading "+", within 64 unsigned bits;
// nothing for any other text, the empty text and a lone "+" included.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// The text split at every "," (empty pieces included), each piece read by
// parse_unsigned without trimming; pieces that do not read are left out, the
// others keep their order. "3,4,x,,5" gives 3, 4, 5.
std::vector<std::uint64_t> parse_unsigned_list(std::string_view text);

}  // namespace tavo_base
