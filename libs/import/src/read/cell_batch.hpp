#pragma once
// Cells handed to a table builder many at a time: a file of one-character
// cells would else spend more on adding each cell (growing the text, checking
// the offsets' range, opening a group of ends) than on reading it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "table_builder.hpp"

namespace tavo_import {

class CellBatch {
 public:
  static constexpr std::size_t kCells = 512;
  static constexpr std::size_t kBytes = 8192;

  // Where a batch's cells are written, one after the other. A reader's loop
  // holds it in locals, so that writing a cell's bytes is never taken for a
  // change of the counts.
  struct Fill {
    char* text;
    std::uint32_t* ends;
    // Cells given to add() are views into one text that runs up to
    // `source_end`: a short cell is copied sixteen bytes at once, reading on
    // past its end within that text.
    const char* source_end;
    std::size_t used = 0;
    std::size_t count = 0;

    // Room for `cells` more cells of `bytes` bytes in all.
    bool has_room(std::size_t cells, std::size_t bytes) const {
      return cells <= kCells - count && bytes <= kBytes - used;
    }
    // Adds `cell`, which fits and which is followed in its text by at least
    // sixteen bytes.
    void add_followed(std::string_view cell) {
      char* to = text + used;
      if (cell.size() <= kShort) {
        std::memcpy(to, cell.data(), kShort);
      } else {
        std::memcpy(to, cell.data(), cell.size());
      }
      used += cell.size();
      ends[count++] = static_cast<std::uint32_t>(used);
    }
    // Adds `cell`, which fits.
    void add(std::string_view cell) {
      char* to = text + used;
      if (cell.size() <= kShort && source_end - cell.data() >= static_cast<std::ptrdiff_t>(kShort)) {
        std::memcpy(to, cell.data(), kShort);
      } else {
        std::memcpy(to, cell.data(), cell.size());
      }
      used += cell.size();
      ends[count++] = static_cast<std::uint32_t>(used);
    }
  };

  // An empty batch over texts that run up to `source_end`.
  Fill start(const char* source_end) { return {text_.data(), ends_.data(), source_end}; }

  // Hands the cells of `fill` to `builder`, before anything else is added
  // to it; gives the empty batch to go on with.
  Fill flush(TableBuilder& builder, Fill fill) {
    if (fill.count != 0) builder.add_cells(std::string_view(fill.text, fill.used), std::span(fill.ends, fill.count));
    return start(fill.source_end);
  }

 private:
  static constexpr std::size_t kShort = 16;

  // Left uninitialised: only the bytes and ends added are ever read. The
  // text has room for a short cell's whole sixteen bytes at its end.
  std::array<char, kBytes + kShort> text_;
  std::array<std::uint32_t, kCells> ends_;
};

}  // namespace tavo_import
