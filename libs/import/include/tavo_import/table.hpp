#pragma once
// One read import file: a header row and the data rows, every cell trimmed
// text, with the labels of what was found (format or text encoding, and the
// separator of a text file).
//
// A file may hold up to 200,000 rows: cells are not kept as separate strings
// but as one text buffer and where each cell ends, so a table costs its text
// plus a little over two bytes a cell. A table is built once by `read` (or
// `Table::make`), then shared read-only as `SharedTable`, never copied.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_import/cell_ends.hpp"

namespace tavo_import {

class Table;

// The cells of one row (or of the header row), addressed by column position.
// Valid as long as its table lives.
class RowView {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    iterator() = default;
    iterator(const RowView* row, std::size_t column) : row_(row), column_(column) {}
    std::string_view operator*() const { return (*row_)[column_]; }
    iterator& operator++() {
      ++column_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++column_;
      return before;
    }
    difference_type operator-(const iterator& other) const {
      return static_cast<difference_type>(column_) - static_cast<difference_type>(other.column_);
    }
    bool operator==(const iterator& other) const { return column_ == other.column_; }

   private:
    const RowView* row_ = nullptr;
    std::size_t column_ = 0;
  };

  RowView(const Table& table, std::size_t first_cell, std::size_t size)
      : table_(&table), first_cell_(first_cell), size_(size) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The cell at `column`, which must be below size().
  std::string_view operator[](std::size_t column) const;
  // The cell at `column`, or the empty text past the row's end (a text
  // file's rows may be shorter than its header row).
  std::string_view cell(std::size_t column) const { return column < size_ ? (*this)[column] : std::string_view(); }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size_}; }
  // The cells as owned strings (tests, error files).
  std::vector<std::string> strings() const;

 private:
  const Table* table_;
  std::size_t first_cell_;
  std::size_t size_;
};

class Table {
 public:
  // The data rows, in file order.
  class Rows {
   public:
    explicit Rows(const Table& table) : table_(&table) {}
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    RowView operator[](std::size_t index) const;

    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = RowView;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = RowView;

      iterator() = default;
      iterator(const Table* table, std::size_t index) : table_(table), index_(index) {}
      RowView operator*() const { return Rows(*table_)[index_]; }
      iterator& operator++() {
        ++index_;
        return *this;
      }
      iterator operator++(int) {
        iterator before = *this;
        ++index_;
        return before;
      }
      bool operator==(const iterator& other) const { return index_ == other.index_; }

     private:
      const Table* table_ = nullptr;
      std::size_t index_ = 0;
    };
    iterator begin() const { return {table_, 0}; }
    iterator end() const { return {table_, size()}; }

   private:
    const Table* table_;
  };

  // A table from owned cells: for planners' tests and small built tables.
  // Cells are taken as given (the caller trims them when it must).
  static Table make(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                    std::string encoding = "UTF-8", std::string separator = ";");

  Table(Table&&) noexcept = default;
  Table& operator=(Table&&) noexcept = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  RowView headers() const { return row_view(0); }
  Rows rows() const { return Rows(*this); }
  // "XLSX", "UTF-8", "UTF-16LE", "UTF-16BE" or "Windows-1252".
  const std::string& encoding() const { return encoding_; }
  // Empty for a workbook; "tabulation", ";", "," or "|" for a text file.
  const std::string& separator() const { return separator_; }

 private:
  friend class RowView;
  friend class TableBuilder;
  Table() = default;

  RowView row_view(std::size_t stored_row) const {
    std::size_t first = row_start_[stored_row];
    return {*this, first, row_start_[stored_row + 1] - first};
  }
  std::string_view cell_text(std::size_t cell) const {
    std::uint32_t start = cell_ends_.start(cell);
    return {text_.data() + start, cell_ends_.end(cell) - start};
  }

  // Every cell's text, one after the other.
  std::string text_;
  // Where each cell ends in text_.
  CellEnds cell_ends_;
  // Stored row r (0 is the header row) holds cells row_start_[r] to
  // row_start_[r + 1] - 1.
  std::vector<std::uint32_t> row_start_{0};
  std::string encoding_;
  std::string separator_;
};

// How an open file is held: shared by the session and the commands working
// on it, never copied.
using SharedTable = std::shared_ptr<const Table>;

inline std::string_view RowView::operator[](std::size_t column) const {
  return table_->cell_text(first_cell_ + column);
}

inline std::size_t Table::Rows::size() const { return table_->row_start_.size() - 2; }
inline RowView Table::Rows::operator[](std::size_t index) const { return table_->row_view(index + 1); }

}  // namespace tavo_import
