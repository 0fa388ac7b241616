#include "tavo_base/unicode.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>

namespace tavo_base::unicode {

namespace {

// The well-formed byte sequences of UTF-8 (the Unicode Standard's table of
// them): the lead byte fixes the length and the range of the second byte;
// every later byte is 80..BF. Leads C0, C1 and F5..FF never start one.
struct LeadRule {
  std::size_t length;       // 0: not a lead byte
  unsigned char second_lo;  // range of the byte after the lead
  unsigned char second_hi;
};

LeadRule lead_rule(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};  // excludes overlongs
  if (lead == 0xED) return {3, 0x80, 0x9F};  // excludes surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};  // excludes overlongs
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // excludes > U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// Bytes longer than ICU's 32-bit lengths are never case-mapped; no text of
// this system comes near that size.
constexpr std::size_t kMaxIcuLength = INT32_MAX / 4;

template <typename Map>
std::string map_case(std::string_view text, Map map) {
  std::string repaired;
  if (!is_valid_utf8(text)) {
    repaired = decode_lossy(text);
    text = repaired;
  }
  if (text.size() > kMaxIcuLength) return std::string(text);
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // "" is ICU's root locale; a null locale would mean the process's default
  // one and turn "i" into a dotted capital under a Turkish environment.
  map("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace

Decoded decode_at(std::string_view text, std::size_t offset) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(offset);
  if (lead < 0x80) return {lead, 1};
  const LeadRule rule = lead_rule(lead);
  if (rule.length == 0) return {kReplacementCharacter, 1};

  char32_t value = lead & (0xFF >> (rule.length + 1));
  std::size_t taken = 1;
  while (taken < rule.length) {
    if (offset + taken >= text.size()) return {kReplacementCharacter, taken};
    const unsigned char byte = at(offset + taken);
    const unsigned char lo = taken == 1 ? rule.second_lo : 0x80;
    const unsigned char hi = taken == 1 ? rule.second_hi : 0xBF;
    // The maximal subpart ends before the first byte that cannot continue
    // the sequence; that byte is read again as the start of the next one.
    if (byte < lo || byte > hi) return {kReplacementCharacter, taken};
    value = (value << 6) | (byte & 0x3F);
    ++taken;
  }
  return {value, taken};
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_white_space(char32_t c) {
  // The property's list has been stable since Unicode 6.3 (when U+180E left
  // it); a table here keeps trimming independent of the ICU version.
  switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start(std::string_view text) {
  for (auto it = CodePoints(text).begin(); it.offset() < text.size(); ++it) {
    if (!is_white_space(*it)) return text.substr(it.offset());
  }
  return text.substr(text.size());
}

std::string_view trim_end(std::string_view text) {
  // A forward scan: reading UTF-8 backwards would need a second decoder for
  // the maximal-subpart rule.
  std::size_t end = 0;
  for (auto it = CodePoints(text).begin(); it.offset() < text.size(); ++it) {
    if (!is_white_space(*it)) end = it.offset() + it.length();
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  bool in_word = false;
  for (auto it = CodePoints(text).begin(); it.offset() < text.size(); ++it) {
    const bool blank = is_white_space(*it);
    if (blank && in_word) words.push_back(text.substr(word_start, it.offset() - word_start));
    if (!blank && !in_word) word_start = it.offset();
    in_word = !blank;
  }
  if (in_word) words.push_back(text.substr(word_start));
  return words;
}

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); offset += decode_at(text, offset).length) {
    ++count;
  }
  return count;
}

std::string_view prefix_code_points(std::string_view text, std::size_t count) {
  std::size_t offset = 0;
  for (; count > 0 && offset < text.size(); --count) offset += decode_at(text, offset).length;
  return text.substr(0, offset);
}

std::string to_upper(std::string_view text) {
  return map_case(text, [](auto&&... args) { icu::CaseMap::utf8ToUpper(args...); });
}

std::string to_lower(std::string_view text) {
  return map_case(text, [](auto&&... args) { icu::CaseMap::utf8ToLower(args...); });
}

bool is_alphabetic(char32_t c) {
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) { return c <= 0x10FFFF && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t offset = 0; offset < bytes.size();) {
    // Whole files are checked: eight ASCII bytes at a time.
    std::uint64_t word = 0;
    if (offset + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + offset, sizeof word);
      if ((word & 0x8080808080808080) == 0) {
        offset += sizeof word;
        continue;
      }
    }
    const unsigned char lead = static_cast<unsigned char>(bytes[offset]);
    if (lead < 0x80) {
      ++offset;
      continue;
    }
    const Decoded d = decode_at(bytes, offset);
    // A well-formed sequence is as long as its lead byte announces; a
    // shorter read is an ill-formed subpart standing in as U+FFFD.
    if (lead_rule(lead).length != d.length) return false;
    offset += d.length;
  }
  return true;
}

std::string decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t offset = 0; offset < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[offset]);
    const Decoded d = decode_at(bytes, offset);
    if (lead < 0x80 || lead_rule(lead).length == d.length) {
      out.append(bytes.substr(offset, d.length));
    } else {
      append_utf8(out, kReplacementCharacter);
    }
    offset += d.length;
  }
  return out;
}

}  // namespace tavo_base::unicode
