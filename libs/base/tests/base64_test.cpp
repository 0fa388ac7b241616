/*
 * Checks base64 both ways: known pairs and all byte values must survive a round trip, and text the
 * encoder would not write must be refused. The refusals are compared by their exact message, so
 * the order in which the decoder makes its checks is fixed too.
 */
#include "tavo_base/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo_base {
namespace {

TEST(Base64, RoundTripsTheStandardVectors) {
  // RFC 4648 test vectors, then bytes that use "+" and "/".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF", 3), "+/+/"},
      {std::string("\0\0", 2), "AAA="},
      {"key:", "a2V5Og=="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64::encode(bytes), text);
    EXPECT_EQ(base64::decode(text), bytes) << text;
  }
  // 256 bytes are 85 groups of three and one byte over, so this also ends in "==" padding.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(base64::decode(base64::encode(all)), all);
}

TEST(Base64, StrictDecoderRefusesNonCanonicalText) {
  // Messages give the symbol's decimal byte value and its offset from zero. In "Zh==" the h stands
  // for 33, binary 100001, and its low four bits belong to no byte, so they must be zero.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Zm9v\n", "Invalid symbol 10, offset 4."},    // line break
      {"Zm 9v", "Invalid symbol 32, offset 2."},     // blank
      {"Zm9v-_==", "Invalid symbol 45, offset 4."},  // URL-safe alphabet
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},  // padding in the middle
      {"Zg", "Invalid padding"},                     // missing padding
      {"Zm8", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zg===", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"====", "Invalid padding"},
      {"Zm9vY", "Invalid input length: 5"},  // 6 bits cannot make a byte
      {"Zm9vY===", "Invalid input length: 8"},
      {"Zh==", "Invalid last symbol 104, offset 1."},  // trailing bits set
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"data:application/pdf;base64,JVBERi0=", "Invalid symbol 58, offset 4."},
  };
  for (const auto& [text, message] : cases) {
    const auto decoded = base64::decode(text);
    // Stops before error() is read from a decode that succeeded.
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.error(), message) << text;
  }
}

}  // namespace
}  // namespace tavo_base
