#include "tavo_import/table.hpp"

#include <cstring>

#include "table_builder.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_import {

std::vector<std::string> RowView::strings() const {
  std::vector<std::string> cells;
  cells.reserve(size_);
  for (std::string_view cell : *this) cells.emplace_back(cell);
  return cells;
}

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

void TableBuilder::end_trimmed_cell() {
  std::string& text = table_.text_;
  std::size_t start = table_.cell_end_.back();
  std::string_view raw = std::string_view(text).substr(start);
  std::string_view trimmed = tavo_base::unicode::trim(raw);
  if (trimmed.size() != raw.size()) {
    std::size_t lead = static_cast<std::size_t>(trimmed.data() - raw.data());
    if (lead != 0) std::memmove(text.data() + start, text.data() + start + lead, trimmed.size());
    text.resize(start + trimmed.size());
  }
  push_cell_end();
}

void TableBuilder::drop_row() {
  std::uint32_t first = table_.row_start_.back();
  table_.text_.resize(table_.cell_end_[first]);
  table_.cell_end_.resize(first + 1);
}

Table TableBuilder::finish(std::string encoding, std::string separator) {
  table_.encoding_ = std::move(encoding);
  table_.separator_ = std::move(separator);
  // Give back a large unused tail only: shrinking copies, and a copy of the
  // whole table would double the peak the table costs.
  auto shrink = [](auto& buffer) {
    if (buffer.capacity() - buffer.size() > buffer.size() / 4) buffer.shrink_to_fit();
  };
  shrink(table_.text_);
  shrink(table_.cell_end_);
  shrink(table_.row_start_);
  return std::move(table_);
}

}  // namespace tavo_import
