/*
 * Converts bytes to padded Base64 text and back. encode turns each three bytes into four symbols
 * and fills a short last group with "=". decode is its strict inverse: it checks symbols, length
 * and padding before it builds output, then the leftover bits, so it accepts only the text that
 * encode would give for the same bytes.
 */
#include "tavo_base/base64.hpp"

#include <array>
#include <cstdint>

namespace tavo_base::base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xFF;

// Inverts kAlphabet at compile time. With an entry for all 256 byte values, a lookup needs no
// range check, and 0xFF cannot be mistaken for a symbol's value, which is at most 63.
constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = make_values();

std::string symbol_error(std::string_view what, unsigned char byte, std::size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Four symbols per started group: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Goes through unsigned char because a plain char may be signed: a byte above 0x7F would then
  // extend its sign over the rest of the group.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The one or two bytes left stand at the top of the group with zeros below: "M" gives "TQ==",
    // "Ma" gives "TWE=".
    const std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::expected<std::string, std::string> decode(std::string_view text) {
  // Padding is the run of "=" at the very end; an "=" anywhere else is a
  // symbol out of place.
  std::size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=') --symbols;
  const std::size_t padding = text.size() - symbols;

  for (std::size_t i = 0; i < symbols; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kValues[byte] == kNotInAlphabet) {
      return std::unexpected(symbol_error("Invalid symbol", byte, i));
    }
  }
  // One symbol alone carries 6 bits: not a whole byte.
  if (symbols % 4 == 1) {
    return std::unexpected("Invalid input length: " + std::to_string(text.size()));
  }
  // 2, 3 or 0 symbols in the last group need 2, 1 or 0 "="; the outer % 4 turns 4 into 0 for a
  // full group. "TQ=" fails here.
  if (padding != (4 - symbols % 4) % 4) return std::unexpected(std::string("Invalid padding"));

  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    // Old bits are never cleared. At most 12 are pending after a symbol is added, so the mask
    // below picks out the new byte and stale bits shift off the top.
    bits = bits << 6 | kValues[static_cast<unsigned char>(text[i])];
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out += static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  // The 2 or 4 bits left after a partial group must be zero, or two texts
  // would decode to the same bytes.
  if (bit_count > 0 && (bits & ((1u << bit_count) - 1)) != 0) {
    // "TR==" ends here: R is 17, binary 010001, and its last four bits are not zero, while "TQ=="
    // passes.
    const auto last = static_cast<unsigned char>(text[symbols - 1]);
    return std::unexpected(symbol_error("Invalid last symbol", last, symbols - 1));
  }
  return out;
}

}  // namespace tavo_base::base64
