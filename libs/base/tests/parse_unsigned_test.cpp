/*
 * Fixes which texts parse_unsigned reads as a 64-bit number and how parse_unsigned_list treats
 * comma-separated ones: a single bad text gives nullopt, while a list drops bad pieces and keeps
 * the others in order.
 */
#include "tavo_base/parse_unsigned.hpp"

#include <gtest/gtest.h>

namespace tavo_base {
namespace {

TEST(ParseUnsigned, DigitsWithOneOptionalPlusWithin64Bits) {
  // 18446744073709551615 is 2^64 - 1; one more must give nullopt, not wrap to 0.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"007", 7},
      {"+12", 12},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"++1", std::nullopt},
      {"-3", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"12a", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_unsigned(text), expected) << '"' << text << '"';
}

TEST(ParseUnsigned, ListsSkipThePiecesThatDoNotRead) {
  using List = std::vector<std::uint64_t>;
  EXPECT_EQ(parse_unsigned_list("3,4,x,,5"), (List{3, 4, 5}));
  // Blanks are not trimmed, so " 2" is dropped.
  EXPECT_EQ(parse_unsigned_list("1, 2"), (List{1}));
  EXPECT_EQ(parse_unsigned_list("+7,-8,9"), (List{7, 9}));
  EXPECT_EQ(parse_unsigned_list(""), List{});
  EXPECT_EQ(parse_unsigned_list(",,"), List{});
}

}  // namespace
}  // namespace tavo_base
