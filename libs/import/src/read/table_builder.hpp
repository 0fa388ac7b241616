#pragma once
// Fills a `Table` cell by cell, row by row, straight into its compact form:
// a reader appends a cell's text to text() and ends the cell; a row is ended
// or, when the reader finds it blank, dropped.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "tavo_import/table.hpp"

namespace tavo_import {

class TableBuilder {
 public:
  // Room for a table of up to these sizes, taken at once: growing by
  // doubling would hold the old and the new buffer at the same time. Room
  // never written to costs address space, not memory.
  void reserve(std::size_t text_bytes, std::size_t cells, std::size_t rows);

  // Where the next cell's text goes.
  std::string& text() { return table_.text_; }

  // Ends the cell appended since the previous one, trimming it in place.
  void end_trimmed_cell();
  // Ends a cell whose text already sits in text(), up to `end` (a cell
  // ending where the previous one ended is empty).
  void end_cell_at(std::size_t end) { push_cell_end(end); }
  // Appends `text` as a whole cell.
  void add_cell(std::string_view text) {
    table_.text_.append(text);
    push_cell_end(table_.text_.size());
  }

  // Appends cells at once: their texts one after the other in `text`, and
  // where each ends in it.
  void add_cells(std::string_view text, std::span<const std::uint32_t> ends);

  std::size_t row_cells() const { return table_.cell_ends_.size() - table_.row_start_.back(); }
  // Every cell of the row being filled is empty.
  bool row_blank() const { return table_.text_.size() == table_.cell_ends_.start(table_.row_start_.back()); }
  void end_row() { table_.row_start_.push_back(static_cast<std::uint32_t>(table_.cell_ends_.size())); }
  // Forgets the cells of the row being filled.
  void drop_row();
  // Rows ended so far, the header row included.
  std::size_t rows() const { return table_.row_start_.size() - 1; }

  // Takes a whole table at once, as rows of `width` cells, into a builder
  // that holds nothing yet.
  void take_rows(std::string text, CellEnds ends, std::size_t width);

  // The text or the cells outgrew the offsets' range: the table cannot be
  // built (a reader checks this after each row).
  bool too_large() const { return too_large_; }

  Table finish(std::string encoding, std::string separator);

 private:
  void push_cell_end(std::size_t end) {
    if (end >= std::numeric_limits<std::uint32_t>::max() ||
        table_.cell_ends_.size() >= std::numeric_limits<std::uint32_t>::max()) {
      too_large_ = true;
      return;
    }
    table_.cell_ends_.push_back(static_cast<std::uint32_t>(end));
  }

  Table table_;
  bool too_large_ = false;
};

}  // namespace tavo_import
