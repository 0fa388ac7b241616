// Text files come from spreadsheets and shop back offices: UTF-8 (with or
// without a byte-order mark), UTF-16 with its mark, or the Windows code page
// of older French software.

#include <array>
#include <cstdint>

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

void decode_windows_1252(std::string_view bytes, std::string& out) {
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char byte : bytes) {
    auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      out.push_back(byte);
    } else if (value < 0xA0) {
      unicode::append_utf8(out, kWindows1252High[value - 0x80]);
    } else {
      unicode::append_utf8(out, value);
    }
  }
}

void decode_utf16(std::string_view bytes, bool little_endian, std::string& out) {
  out.reserve(bytes.size() + bytes.size() / 2);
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

DecodedView decode_into(std::string_view content, std::string& storage) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  if (content.starts_with(kUtf8Mark)) {
    std::string_view rest = content.substr(kUtf8Mark.size());
    if (unicode::is_valid_utf8(rest)) return {rest, "UTF-8"};
    storage = unicode::decode_lossy(rest);
    return {storage, "UTF-8"};
  }
  if (unicode::is_valid_utf8(content)) return {content, "UTF-8"};
  if (content.starts_with("\xFF\xFE")) {
    decode_utf16(content.substr(2), true, storage);
    return {storage, "UTF-16LE"};
  }
  if (content.starts_with("\xFE\xFF")) {
    decode_utf16(content.substr(2), false, storage);
    return {storage, "UTF-16BE"};
  }
  decode_windows_1252(content, storage);
  return {storage, "Windows-1252"};
}

Decoded decode(std::string_view bytes) {
  std::string storage;
  DecodedView view = decode_into(bytes, storage);
  if (view.text.data() != storage.data()) storage.assign(view.text);
  return {std::move(storage), view.label};
}

}  // namespace tavo_import
