#pragma once
// French forms of amounts and dates, and the cell rule of the
// semicolon-separated files the accounting export writes.

#include <string>
#include <string_view>

#include "tavo_base/decimal.hpp"

namespace tavo_core::accounting {

// Rounded to the cent (half away from zero), two decimals, a comma, no
// grouping: 1234.5 → "1234,50"; a value that rounds to zero has no sign.
std::string fr(const tavo_base::Decimal& value);

// "2024-03-15" → "15/03/2024", or "150324" when `short_form`. Parts are taken
// by byte position; one the text cannot hold is empty.
std::string dmy(std::string_view date, bool short_form);

// One cell: tabs, line breaks and NULs become spaces; a cell holding the separator
// or a double quote is quoted, its quotes doubled.
std::string field(std::string_view text, char separator);

}  // namespace tavo_core::accounting
