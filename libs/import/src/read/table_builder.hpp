#pragma once
// Fills a `Table` cell by cell, row by row, straight into its compact form:
// a reader appends a cell's text to text() and ends the cell; a row is ended
// or, when the reader finds it blank, dropped.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "tavo_import/table.hpp"

namespace tavo_import {

class TableBuilder {
 public:
  // Where the next cell's text goes.
  std::string& text() { return table_.text_; }

  // Ends the cell appended since the previous one, as is.
  void end_cell() { push_cell_end(); }
  // Ends the cell appended since the previous one, trimming it in place.
  void end_trimmed_cell();
  // Ends a cell whose text already sits in text(), up to `end` (a cell
  // ending where the previous one ended is empty).
  void end_cell_at(std::size_t end) {
    if (end > std::numeric_limits<std::uint32_t>::max()) {
      too_large_ = true;
      return;
    }
    table_.cell_end_.push_back(static_cast<std::uint32_t>(end));
  }
  // Appends `text` as a whole cell.
  void add_cell(std::string_view text) {
    table_.text_.append(text);
    push_cell_end();
  }

  std::size_t row_cells() const { return table_.cell_end_.size() - 1 - table_.row_start_.back(); }
  // Every cell of the row being filled is empty.
  bool row_blank() const { return table_.text_.size() == table_.cell_end_[table_.row_start_.back()]; }
  void end_row() { table_.row_start_.push_back(static_cast<std::uint32_t>(table_.cell_end_.size() - 1)); }
  // Forgets the cells of the row being filled.
  void drop_row();
  // Rows ended so far, the header row included.
  std::size_t rows() const { return table_.row_start_.size() - 1; }

  // The text or the cells outgrew the offsets' range: the table cannot be
  // built (a reader checks this after each row).
  bool too_large() const { return too_large_; }

  Table finish(std::string encoding, std::string separator);

 private:
  void push_cell_end() {
    if (table_.text_.size() >= std::numeric_limits<std::uint32_t>::max() ||
        table_.cell_end_.size() >= std::numeric_limits<std::uint32_t>::max()) {
      too_large_ = true;
      return;
    }
    table_.cell_end_.push_back(static_cast<std::uint32_t>(table_.text_.size()));
  }

  Table table_;
  bool too_large_ = false;
};

}  // namespace tavo_import
