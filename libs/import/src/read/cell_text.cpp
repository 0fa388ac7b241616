#include "cell_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "tavo_base/json.hpp"
#include "tavo_base/unicode.hpp"
#include "trim_cell.hpp"

namespace tavo_import::xlsx {

namespace {

std::optional<std::uint32_t> parse_digits(std::string_view text, std::uint32_t max) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value == 0 || value > max) return std::nullopt;
  return value;
}

std::optional<char32_t> hex_value(std::string_view digits) {
  char32_t value = 0;
  for (char c : digits) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<char32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// The "_xHHHH_" escape at the start of `text`, if there is one.
std::optional<char32_t> escape_at(std::string_view text) {
  if (text.size() < 7 || text[0] != '_' || (text[1] != 'x' && text[1] != 'X') || text[6] != '_') return std::nullopt;
  return hex_value(text.substr(2, 4));
}

// A decimal already in the form the user reads: no exponent, no leading
// zero, no trailing zero after the point, and at most 15 significant digits
// (any such decimal reads back from a double as the same digits, so they
// are its shortest ones).
bool plain_decimal(std::string_view number) {
  if (number.starts_with('-')) number.remove_prefix(1);
  std::size_t point = number.find('.');
  if (point == std::string_view::npos || point == 0 || point + 1 == number.size() || number.back() == '0') {
    return false;
  }
  std::string_view whole = number.substr(0, point);
  std::string_view fraction = number.substr(point + 1);
  if (whole.size() > 1 && whole.front() == '0') return false;
  auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(whole) || !digits(fraction)) return false;
  std::size_t significant = whole == "0" ? fraction.size() - fraction.find_first_not_of('0') : number.size() - 1;
  return significant <= 15;
}

// A whole number as the user reads it: digits without a leading zero, few
// enough to read back as the same 64-bit integer.
bool plain_whole(std::string_view number) {
  std::string_view digits = number.starts_with('-') ? number.substr(1) : number;
  // "-0" reads as 0, "007" as 7.
  if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && number.size() > 1)) return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<CellRef> parse_cell_ref(std::string_view text) {
  std::size_t letters = 0;
  std::uint32_t column = 0;
  while (letters < text.size() && letters < 4) {
    char c = text[letters];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    ++letters;
  }
  if (letters == 0 || column > kMaxColumn) return std::nullopt;
  std::optional<std::uint32_t> row = parse_digits(text.substr(letters), kMaxRow);
  if (!row) return std::nullopt;
  return CellRef{*row, column};
}

std::optional<std::uint32_t> parse_row_number(std::string_view text) { return parse_digits(text, kMaxRow); }

void append_number_text(std::string& out, std::string_view value) {
  std::string_view number = trim_cell(value);
  // Most numbers are whole and already in the form the user reads.
  if (plain_whole(number)) {
    out.append(number);
    return;
  }
  const char* first = number.data();
  const char* last = number.data() + number.size();
  std::int64_t whole = 0;
  if (auto [end, error] = std::from_chars(first, last, whole); error == std::errc() && end == last) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, whole).ptr);
    return;
  }
  if (plain_decimal(number)) {
    out.append(number);
    return;
  }
  double real = 0;
  auto [end, error] = std::from_chars(first, last, real);
  if (error != std::errc() || end != last || !std::isfinite(real)) {
    out.append(value);
    return;
  }
  if (real == 0) {
    out.push_back('0');  // minus zero too
    return;
  }
  // The shortest digits that read back, never the double's exact binary
  // expansion (1.23456789012345E+18 is 1234567890123450000), and no ".0".
  std::string text = tavo_base::json::float_text(real);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  out.append(text);
}

void append_unescaped(std::string& out, std::string_view text) {
  std::size_t done = 0;
  for (std::size_t at = text.find('_'); at != std::string_view::npos; at = text.find('_', at)) {
    std::optional<char32_t> code = escape_at(text.substr(at));
    if (!code) {
      ++at;
      continue;
    }
    out.append(text.substr(done, at - done));
    at += 7;
    // A character past U+FFFF is escaped as its two UTF-16 halves.
    if (*code >= 0xD800 && *code < 0xDC00) {
      if (std::optional<char32_t> low = escape_at(text.substr(at)); low && *low >= 0xDC00 && *low < 0xE000) {
        *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
        at += 7;
      }
    }
    tavo_base::unicode::append_utf8(out, *code);
    done = at;
  }
  out.append(text.substr(done));
}

}  // namespace tavo_import::xlsx
