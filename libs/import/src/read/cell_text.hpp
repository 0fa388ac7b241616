#pragma once
// How the values of a workbook's cells become text, and how cells are
// addressed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo_import::xlsx {

// The largest sheet a spreadsheet application makes: XFD1048576.
inline constexpr std::uint32_t kMaxColumn = 16384;
inline constexpr std::uint32_t kMaxRow = 1048576;

struct CellRef {
  std::uint32_t row;     // from 1
  std::uint32_t column;  // from 1 (A)
};

// "C3" → row 3, column 3; nothing for anything else or past XFD1048576.
std::optional<CellRef> parse_cell_ref(std::string_view text);
// A row number, 1 to 1048576.
std::optional<std::uint32_t> parse_row_number(std::string_view text);

// Appends a number cell's stored value as the user reads it: whole numbers
// without decimal point or exponent, others in the shortest decimal form
// that reads back the same, never in exponent form. A value that is no
// number is appended unchanged.
void append_number_text(std::string& out, std::string_view value);

// Appends a stored string with its "_xHHHH_" escapes (how workbooks keep
// characters XML cannot hold) turned back into characters.
void append_unescaped(std::string& out, std::string_view text);

}  // namespace tavo_import::xlsx
