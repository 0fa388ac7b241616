/*
 * Holds a table as one run of text with two lists of offsets: where each cell's text ends, and at
 * which cell each row starts. A cell therefore begins where the previous one ended, so text has to
 * be appended before its cell is closed, and cells before their row. Finishing moves the table
 * out, which makes it the builder's last call.
 */
#include "tavo_import/table.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "huge_pages.hpp"
#include "table_builder.hpp"
#include "trim_cell.hpp"

namespace tavo_import {

std::vector<std::string> RowView::strings() const {
  std::vector<std::string> cells;
  cells.reserve(size_);
  for (std::string_view cell : *this) cells.emplace_back(cell);
  return cells;
}

// Cells go in untrimmed, and each row keeps its own length.
Table Table::make(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                  std::string encoding, std::string separator) {
  TableBuilder builder;
  for (const std::string& header : headers) builder.add_cell(header);
  builder.end_row();
  for (const std::vector<std::string>& row : rows) {
    for (const std::string& cell : row) builder.add_cell(cell);
    builder.end_row();
  }
  return builder.finish(std::move(encoding), std::move(separator));
}

void TableBuilder::reserve(std::size_t text_bytes, std::size_t cells, std::size_t rows) {
  table_.text_.reserve(text_bytes);
  table_.cell_ends_.reserve(cells);
  table_.row_start_.reserve(rows + 1);
  prefer_huge_pages(table_.text_.data(), table_.text_.capacity());
  for (CellEnds::Room room : table_.cell_ends_.reserved_room()) prefer_huge_pages(room.data, room.bytes);
}

void TableBuilder::end_trimmed_cell() {
  std::string& text = table_.text_;
  std::size_t start = table_.cell_ends_.start(table_.cell_ends_.size());
  std::string_view raw = std::string_view(text).substr(start);
  std::string_view trimmed = trim_cell(raw);
  // With "ab" already closed and " x " appended, start is 2 and lead is 1: "x" moves down to
  // offset 2 and the text shrinks to 3 bytes. The ranges may overlap, hence memmove.
  if (trimmed.size() != raw.size()) {
    std::size_t lead = static_cast<std::size_t>(trimmed.data() - raw.data());
    if (lead != 0) std::memmove(text.data() + start, text.data() + start + lead, trimmed.size());
    text.resize(start + trimmed.size());
  }
  push_cell_end(text.size());
}

void TableBuilder::add_cells(std::string_view text, std::span<const std::uint32_t> ends) {
  std::size_t base = table_.text_.size();
  table_.text_.append(text);
  constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
  // Near the 32-bit range, cells go one by one through push_cell_end, which raises too_large_
  // instead of letting an offset wrap.
  if (base + text.size() >= kMost || table_.cell_ends_.size() + ends.size() >= kMost) {
    for (std::uint32_t end : ends) push_cell_end(base + end);
    return;
  }
  table_.cell_ends_.append(static_cast<std::uint32_t>(base), ends);
}

void TableBuilder::drop_row() {
  // The last row start is the open row's first cell, so ended rows stay untouched.
  std::uint32_t first = table_.row_start_.back();
  table_.text_.resize(table_.cell_ends_.start(first));
  table_.cell_ends_.truncate(first);
}

void TableBuilder::take_rows(std::string text, CellEnds ends, std::size_t width) {
  table_.text_ = std::move(text);
  table_.cell_ends_ = std::move(ends);
  std::size_t cells = table_.cell_ends_.size();
  table_.row_start_.reserve((cells / width) + 1);
  // The start of the first row is already listed: 6 cells of width 3 add 3 and 6. A width of zero
  // would break the division above and never end this loop.
  for (std::size_t end = width; end <= cells; end += width)
    table_.row_start_.push_back(static_cast<std::uint32_t>(end));
}

Table TableBuilder::finish(std::string encoding, std::string separator) {
  table_.encoding_ = std::move(encoding);
  table_.separator_ = std::move(separator);
  // Unused room is left as it is: shrinking would copy the whole table,
  // and room never written to holds no memory.
  return std::move(table_);
}

}  // namespace tavo_import
