// A worksheet's cells, streamed: only non-empty cells are kept as they come
// (their text one after the other, with their column), then laid out over
// the used range, the rectangle that holds them all. Rows past the most a
// file may hold are counted, not kept; the used range is checked against the
// cell bound before a single row of it is built, so a lone far cell
// (A1 beside XFD1048576) cannot make the table huge.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "cell_text.hpp"
#include "huge_pages.hpp"
#include "table_builder.hpp"
#include "trim_cell.hpp"
#include "xlsx.hpp"

namespace tavo_import::xlsx {

namespace {

enum class CellType { Number, Shared, Inline, Formula, Boolean, Error, Date };

CellType cell_type(std::string_view type) {
  if (type == "s") return CellType::Shared;
  if (type == "inlineStr") return CellType::Inline;
  if (type == "str") return CellType::Formula;
  if (type == "b") return CellType::Boolean;
  if (type == "e") return CellType::Error;
  if (type == "d") return CellType::Date;
  return CellType::Number;
}

std::string cell_name(CellRef at) {
  std::string letters;
  for (std::uint32_t column = at.column; column > 0; column = (column - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + ((column - 1) % 26)));
  }
  return letters + std::to_string(at.row);
}

class SheetHandler : public XmlHandler {
 public:
  SheetHandler(const SharedStrings& strings, const WorkbookLimits& limits)
      : strings_(strings),
        cell_limit_(std::min<std::uint64_t>(limits.cells, std::numeric_limits<std::uint32_t>::max() - 1)),
        text_limit_(std::min<std::uint64_t>(limits.text_bytes, std::numeric_limits<std::uint32_t>::max() - 1)) {}

  std::expected<void, std::string> start(std::string_view name, const XmlAttributes& attributes) override {
    if (name == "sheetData") {
      in_data_ = true;
      return {};
    }
    if (!in_data_) return {};
    if (name == "row") return start_row(attributes.get("r"));
    if (name == "c") return start_cell(attributes.get("r"), attributes.get("t"));
    if (!in_cell_) return {};
    if (name == "v" || (name == "t" && in_inline_ && phonetic_ == 0)) {
      collecting_ = true;
      raw_.clear();
    } else if (name == "is") {
      in_inline_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    }
    return {};
  }

  std::expected<void, std::string> end(std::string_view name) override {
    if (name == "sheetData") {
      in_data_ = false;
    } else if (!in_cell_) {
      return {};
    } else if (name == "c") {
      in_cell_ = false;
      return end_cell();
    } else if (name == "v" && collecting_) {
      collecting_ = false;
      has_value_ = true;
    } else if (name == "t" && collecting_) {
      collecting_ = false;
      append_unescaped(inline_, raw_);
    } else if (name == "rPh" && phonetic_ > 0) {
      --phonetic_;
    } else if (name == "is") {
      in_inline_ = false;
    }
    return {};
  }

  void text(std::string_view chars) override {
    if (collecting_) raw_.append(chars);
  }

  // Room for the cells of a sheet part of `part_bytes`, taken at once as
  // the table takes it (a kept cell's markup is at least 15 bytes:
  // <c><v>1</v></c>). A hint only: the declared size may lie.
  void reserve(std::uint64_t part_bytes) {
    text_.reserve(std::min(part_bytes, text_limit_));
    cells_.reserve(std::min(part_bytes / 15, cell_limit_));
    prefer_huge_pages(text_.data(), text_.capacity());
    for (CellEnds::Room room : cells_.reserved_room()) prefer_huge_pages(room.data, room.bytes);
  }

  std::expected<ReadTable, std::string> finish();

 private:
  std::expected<void, std::string> start_row(std::string_view number) {
    if (number.empty()) {
      if (row_ >= kMaxRow) return std::unexpected("ligne au-delà de " + std::to_string(kMaxRow));
      ++row_;
    } else {
      std::optional<std::uint32_t> parsed = parse_row_number(number);
      if (!parsed) return std::unexpected("numéro de ligne « " + std::string(number) + " » invalide");
      if (*parsed <= row_) return std::unexpected("ligne " + std::string(number) + " en double ou dans le désordre");
      row_ = *parsed;
    }
    column_ = 0;
    return {};
  }

  std::expected<void, std::string> start_cell(std::string_view reference, std::string_view type) {
    if (reference.empty()) {
      if (row_ == 0 || column_ >= kMaxColumn) return std::unexpected(std::string("cellule sans position"));
      at_ = {row_, column_ + 1};
    } else {
      std::optional<CellRef> parsed = parse_cell_ref(reference);
      if (!parsed) return std::unexpected("référence de cellule « " + std::string(reference) + " » invalide");
      at_ = *parsed;
    }
    std::uint64_t position = std::uint64_t{at_.row} << 16 | at_.column;
    if (position <= last_position_) {
      return std::unexpected("cellule " + cell_name(at_) + " en double ou dans le désordre");
    }
    last_position_ = position;
    row_ = at_.row;
    column_ = at_.column;
    in_cell_ = true;
    type_ = cell_type(type);
    has_value_ = false;
    collecting_ = false;
    in_inline_ = false;
    phonetic_ = 0;
    raw_.clear();
    inline_.clear();
    return {};
  }

  std::expected<void, std::string> end_cell() {
    std::size_t start = text_.size();
    if (auto converted = append_value(); !converted) return converted;
    std::string_view cell = std::string_view(text_).substr(start);
    std::string_view trimmed = trim_cell(cell);
    if (trimmed.empty()) {
      text_.resize(start);
      return {};
    }
    if (trimmed.size() != cell.size()) {
      std::size_t lead = static_cast<std::size_t>(trimmed.data() - cell.data());
      if (lead != 0) std::memmove(text_.data() + start, text_.data() + start + lead, trimmed.size());
      text_.resize(start + trimmed.size());
    }
    return keep(start);
  }

  // Appends the cell's value as text.
  std::expected<void, std::string> append_value() {
    switch (type_) {
      case CellType::Number:
        if (has_value_) append_number_text(text_, raw_);
        return {};
      case CellType::Shared: {
        if (!has_value_) return {};
        std::string_view index_text = trim_cell(raw_);
        std::size_t index = 0;
        auto [end, error] = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
        if (error != std::errc() || end != index_text.data() + index_text.size() || index >= strings_.size()) {
          return std::unexpected("cellule " + cell_name(at_) + " : chaîne partagée « " + raw_ + " » absente");
        }
        text_.append(strings_[index]);
        return {};
      }
      case CellType::Inline: text_.append(inline_); return {};
      case CellType::Formula:
        if (has_value_) append_unescaped(text_, raw_);
        return {};
      case CellType::Boolean:
        if (has_value_) {
          std::string_view value = trim_cell(raw_);
          if (!value.empty()) text_.push_back(value == "0" || value == "false" ? '0' : '1');
        }
        return {};
      case CellType::Error:
      case CellType::Date:
        if (has_value_) text_.append(raw_);
        return {};
    }
    return {};
  }

  // Keeps the non-empty cell whose text starts at `start`.
  std::expected<void, std::string> keep(std::size_t start) {
    bool new_row = at_.row != last_found_row_;
    if (new_row) {
      last_found_row_ = at_.row;
      ++rows_found_;
      // The header row and one row past the most a file may hold are kept:
      // the read fails on the count, so later rows are only counted.
      storing_ = rows_found_ <= kMaxRows + 2;
    }
    if (!storing_) {
      text_.resize(start);
      return {};
    }
    if (cells_.size() >= cell_limit_) return std::unexpected("plus de " + std::to_string(cell_limit_) + " cellules");
    if (text_.size() > text_limit_) {
      return std::unexpected("plus de " + std::to_string(text_limit_) + " octets de texte dans les cellules");
    }
    if (new_row) {
      row_first_.push_back(static_cast<std::uint32_t>(cells_.size()));
      row_column_.push_back(static_cast<std::uint16_t>(at_.column));
    } else if (at_.column != last_kept_column_ + 1 && cell_column_.empty()) {
      list_columns();
    }
    if (!cell_column_.empty()) cell_column_.push_back(static_cast<std::uint16_t>(at_.column));
    last_kept_column_ = at_.column;
    cells_.push_back(static_cast<std::uint32_t>(text_.size()));
    min_column_ = std::min(min_column_, at_.column);
    max_column_ = std::max(max_column_, at_.column);
    return {};
  }

  // The first gap inside a row: from now on each cell's column is kept.
  void list_columns() {
    cell_column_.reserve(cells_.size() + 1);
    for (std::size_t row = 0; row < row_first_.size(); ++row) {
      std::size_t row_end = row + 1 < row_first_.size() ? row_first_[row + 1] : cells_.size();
      for (std::size_t cell = row_first_[row]; cell < row_end; ++cell) {
        cell_column_.push_back(static_cast<std::uint16_t>(row_column_[row] + (cell - row_first_[row])));
      }
    }
  }

  std::uint32_t column_of(std::size_t row, std::size_t cell) const {
    if (!cell_column_.empty()) return cell_column_[cell];
    return row_column_[row] + static_cast<std::uint32_t>(cell - row_first_[row]);
  }

  // Every kept row fills the used range from its first column to its last.
  bool rectangular(std::size_t width) const {
    if (!cell_column_.empty() || cells_.size() != width * row_first_.size()) return false;
    return std::all_of(row_column_.begin(), row_column_.end(),
                       [this](std::uint16_t column) { return column == min_column_; });
  }

  const SharedStrings& strings_;
  std::uint64_t cell_limit_;
  std::uint64_t text_limit_;

  bool in_data_ = false;
  std::uint32_t row_ = 0;
  std::uint32_t column_ = 0;
  std::uint64_t last_position_ = 0;

  // The cell being read.
  bool in_cell_ = false;
  CellRef at_{0, 0};
  CellType type_ = CellType::Number;
  bool has_value_ = false;
  bool collecting_ = false;
  bool in_inline_ = false;
  int phonetic_ = 0;
  std::string raw_;
  std::string inline_;

  // The kept cells: text_ holds their texts in order, cells_ where each
  // ends; row_first_ the first cell of each row and row_column_ its column.
  // While every row's cells stand side by side that says each cell's column;
  // after the first gap cell_column_ lists them.
  std::string text_;
  CellEnds cells_;
  std::vector<std::uint32_t> row_first_;
  std::vector<std::uint16_t> row_column_;
  std::vector<std::uint16_t> cell_column_;
  std::uint32_t last_kept_column_ = 0;
  std::uint32_t min_column_ = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t max_column_ = 0;
  // Rows holding a non-empty cell, kept or not.
  std::size_t rows_found_ = 0;
  std::uint32_t last_found_row_ = 0;
  bool storing_ = true;
};

std::expected<ReadTable, std::string> SheetHandler::finish() {
  TableBuilder builder;
  if (rows_found_ == 0) {
    builder.end_row();
    return ReadTable{builder.finish("XLSX", ""), 0};
  }
  std::size_t data_rows = rows_found_ - 1;
  std::uint64_t width = max_column_ - min_column_ + 1;
  // Past the row bound only the header row is laid out: the read fails on
  // the count.
  std::size_t kept = data_rows > kMaxRows ? 1 : row_first_.size();
  if (width * kept > cell_limit_) {
    return std::unexpected(std::to_string(width) + " colonnes sur " + std::to_string(kept) + " lignes : plus de " +
                           std::to_string(cell_limit_) + " cellules");
  }
  // Most sheets fill their used range: their cells are the table as kept.
  if (kept == row_first_.size() && rectangular(width)) {
    builder.take_rows(std::move(text_), std::move(cells_), width);
    return ReadTable{builder.finish("XLSX", ""), data_rows};
  }
  builder.text() = std::move(text_);
  std::uint32_t previous_end = 0;
  for (std::size_t row = 0; row < kept; ++row) {
    std::size_t cell = row_first_[row];
    std::size_t row_end = row + 1 < row_first_.size() ? row_first_[row + 1] : cells_.size();
    for (std::uint32_t column = min_column_; column <= max_column_; ++column) {
      if (cell < row_end && column_of(row, cell) == column) previous_end = cells_.end(cell++);
      builder.end_cell_at(previous_end);
    }
    builder.end_row();
  }
  return ReadTable{builder.finish("XLSX", ""), data_rows};
}

}  // namespace

std::expected<ReadTable, Failure> read_sheet(const ZipArchive& archive, const std::string& part,
                                             const SharedStrings& strings, const WorkbookLimits& limits) {
  std::unique_ptr<SheetHandler> handler;
  auto fresh = [&]() -> XmlHandler& {
    handler.reset();  // the first read's cells go before the second read's room is taken
    handler = std::make_unique<SheetHandler>(strings, limits);
    handler->reserve(std::min(archive.declared_size(part), limits.part_bytes));
    return *handler;
  };
  if (auto parsed = parse_part(archive, part, limits, fresh); !parsed) {
    return std::unexpected(Failure{Failure::Kind::Sheet, std::move(parsed.error().text)});
  }
  auto table = handler->finish();
  if (!table) return std::unexpected(Failure{Failure::Kind::Sheet, std::move(table.error())});
  return std::move(*table);
}

}  // namespace tavo_import::xlsx
