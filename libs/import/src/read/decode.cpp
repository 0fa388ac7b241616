// Text files come from spreadsheets and shop back offices: UTF-8 (with or
// without a byte-order mark), UTF-16 with its mark, or the Windows code page
// of older French software.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "readers.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_import/read.hpp"

namespace tavo_import {

namespace {

namespace unicode = tavo_base::unicode;

// Windows-1252 bytes 0x80 to 0x9F, as the WHATWG encoding standard maps
// them: the five bytes the code page leaves unassigned stand for the C1
// control of the same value.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void decode_utf16(std::string_view bytes, bool little_endian, std::string& out) {
  out.reserve(bytes.size() + (bytes.size() / 2));
  auto unit_at = [&](std::size_t i) -> char32_t {
    auto first = static_cast<unsigned char>(bytes[i]);
    auto second = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (second << 8 | first) : (first << 8 | second);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      char32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        unicode::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A lone surrogate is written as U+FFFD.
    unicode::append_utf8(out, unit);
  }
  if (i < bytes.size()) unicode::append_utf8(out, unicode::kReplacementCharacter);
}

}  // namespace

namespace {

// How many of `bytes` lie past ASCII, eight at a time.
std::size_t high_bytes(std::string_view bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  std::size_t count = 0;
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    // Each byte's high bit, summed by a multiplication.
    count += static_cast<std::size_t>((((word >> 7) & kOnes) * kOnes) >> 56);
  }
  for (char byte : bytes.substr(at)) count += static_cast<std::size_t>(static_cast<unsigned char>(byte) >= 0x80);
  return count;
}

// Writes the character of a Windows-1252 byte past ASCII at `to`.
char* put_high(char* to, unsigned char value) {
  char32_t code = value < 0xA0 ? kWindows1252High[value - 0x80] : value;
  if (code < 0x800) {
    *to++ = static_cast<char>(0xC0 | (code >> 6));
  } else {
    *to++ = static_cast<char>(0xE0 | (code >> 12));
    *to++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  *to++ = static_cast<char>(0x80 | (code & 0x3F));
  return to;
}

}  // namespace

std::size_t windows_1252_room(std::string_view bytes) { return bytes.size() + (2 * high_bytes(bytes)); }

void append_windows_1252(std::string& out, std::string_view bytes) {
  // Written in place, in room for the most it can take (a byte past ASCII
  // takes three bytes at most): the caller's reserved room is never
  // outgrown, and no byte is copied twice.
  std::size_t before = out.size();
  out.resize_and_overwrite(before + windows_1252_room(bytes), [bytes, before](char* data, std::size_t) {
    char* to = data + before;
    std::size_t at = 0;
    // Eight bytes at a time: their ASCII run is copied as it is, up to the
    // first byte past ASCII (the room left always holds eight bytes).
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    for (; std::endian::native == std::endian::little && at + sizeof(std::uint64_t) <= bytes.size();) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at, sizeof word);
      std::memcpy(to, &word, sizeof word);
      std::uint64_t high = word & kHighs;
      if (high == 0) {
        to += sizeof word;
        at += sizeof word;
        continue;
      }
      auto ascii = static_cast<std::size_t>(std::countr_zero(high) / 8);
      to += ascii;
      at += ascii;
      to = put_high(to, static_cast<unsigned char>(bytes[at++]));
    }
    for (; at < bytes.size(); ++at) {
      auto value = static_cast<unsigned char>(bytes[at]);
      if (value < 0x80) {
        *to++ = static_cast<char>(value);
      } else {
        to = put_high(to, value);
      }
    }
    return static_cast<std::size_t>(to - data);
  });
}

TextEncoding detect_encoding(std::string_view content) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  if (content.starts_with(kUtf8Mark)) {
    std::string_view rest = content.substr(kUtf8Mark.size());
    return {rest, unicode::is_valid_utf8(rest) ? TextEncoding::Kind::Utf8 : TextEncoding::Kind::Utf8Lossy};
  }
  if (unicode::is_valid_utf8(content)) return {content, TextEncoding::Kind::Utf8};
  if (content.starts_with("\xFF\xFE")) return {content.substr(2), TextEncoding::Kind::Utf16Le};
  if (content.starts_with("\xFE\xFF")) return {content.substr(2), TextEncoding::Kind::Utf16Be};
  return {content, TextEncoding::Kind::Windows1252};
}

const char* encoding_label(TextEncoding::Kind kind) {
  switch (kind) {
    case TextEncoding::Kind::Utf8:
    case TextEncoding::Kind::Utf8Lossy: return "UTF-8";
    case TextEncoding::Kind::Utf16Le: return "UTF-16LE";
    case TextEncoding::Kind::Utf16Be: return "UTF-16BE";
    case TextEncoding::Kind::Windows1252: break;
  }
  return "Windows-1252";
}

DecodedView decode_into(TextEncoding found, std::string& storage) {
  const char* label = encoding_label(found.kind);
  switch (found.kind) {
    case TextEncoding::Kind::Utf8: return {found.body, label};
    case TextEncoding::Kind::Utf8Lossy: storage = unicode::decode_lossy(found.body); break;
    case TextEncoding::Kind::Utf16Le: decode_utf16(found.body, true, storage); break;
    case TextEncoding::Kind::Utf16Be: decode_utf16(found.body, false, storage); break;
    case TextEncoding::Kind::Windows1252:
      storage.reserve(windows_1252_room(found.body));
      append_windows_1252(storage, found.body);
      break;
  }
  return {storage, label};
}

Decoded decode(std::string_view bytes) {
  std::string storage;
  DecodedView view = decode_into(detect_encoding(bytes), storage);
  if (view.text.data() != storage.data()) storage.assign(view.text);
  return {std::move(storage), view.label};
}

}  // namespace tavo_import
