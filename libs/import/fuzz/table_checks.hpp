#pragma once
// What every read must give, whatever the bytes: a table that keeps the
// reader's promises, or a Validation error with a text; never a crash.

#include <cstddef>
#include <cstdlib>
#include <expected>

#include "tavo_base/unicode.hpp"
#include "tavo_import/read.hpp"

namespace fuzz {

inline void check(const std::expected<tavo_import::SharedTable, tavo_core::AppError>& read, bool workbook) {
  namespace unicode = tavo_base::unicode;
  if (!read) {
    if (read.error().kind() != tavo_core::AppError::Kind::Validation || read.error().text().empty()) std::abort();
    return;
  }
  const tavo_import::Table& table = **read;
  bool named = false;
  auto check_cell = [](std::string_view cell) {
    if (unicode::trim(cell) != cell || !unicode::is_valid_utf8(cell)) std::abort();
  };
  for (std::string_view header : table.headers()) {
    check_cell(header);
    named = named || !header.empty();
  }
  if (!named || table.rows().size() > tavo_import::kMaxRows) std::abort();
  for (tavo_import::RowView row : table.rows()) {
    if (workbook && row.size() != table.headers().size()) std::abort();
    bool blank = true;
    for (std::string_view cell : row) {
      check_cell(cell);
      blank = blank && cell.empty();
    }
    if (blank) std::abort();
  }
  if (workbook != (table.encoding() == "XLSX")) std::abort();
}

// Two tables hold the same cells, row by row, and the same labels.
inline bool same_tables(const tavo_import::Table& a, const tavo_import::Table& b) {
  auto same_row = [](tavo_import::RowView x, tavo_import::RowView y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i] != y[i]) return false;
    }
    return true;
  };
  if (a.encoding() != b.encoding() || a.separator() != b.separator() || a.rows().size() != b.rows().size() ||
      !same_row(a.headers(), b.headers())) {
    return false;
  }
  for (std::size_t r = 0; r < a.rows().size(); ++r) {
    if (!same_row(a.rows()[r], b.rows()[r])) return false;
  }
  return true;
}

}  // namespace fuzz
