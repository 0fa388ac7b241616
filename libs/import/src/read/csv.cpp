// Delimited text: double quotes around a field that holds the separator, a
// line end or a quote (doubled); records end at LF, CR or CR LF. The reader
// is lenient where spreadsheets are sloppy (a quote inside an unquoted field
// is a character like any other) and strict only where a record cannot be
// told apart from the next: a quote left open to the end of the file.

#include <algorithm>
#include <optional>
#include <string>

#include "cell_text.hpp"
#include "readers.hpp"
#include "table_builder.hpp"

namespace tavo_import {

namespace {

using tavo_core::AppError;

bool line_end(char c) { return c == '\n' || c == '\r'; }

AppError unreadable(std::size_t line, std::string_view why) {
  return AppError::validation("ligne " + std::to_string(line) + " illisible : " + std::string(why));
}

class CsvReader {
 public:
  CsvReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

  // Skips the line ends before the next record; false at the end of the text.
  bool next_record() {
    while (pos_ < text_.size() && line_end(text_[pos_])) ++pos_;
    return pos_ < text_.size();
  }

  // Reads one record's fields into the builder's current row, each trimmed;
  // why it cannot be read otherwise. A record is as wide as a sheet at most:
  // a line of separators alone would else make millions of columns.
  std::optional<std::string_view> read_record(TableBuilder& builder) {
    for (std::size_t fields = 1;; ++fields) {
      if (fields > xlsx::kMaxColumn) return kTooWide;
      if (!read_field(builder.text())) return kOpenQuote;
      builder.end_trimmed_cell();
      if (pos_ >= text_.size()) return std::nullopt;
      char c = text_[pos_++];
      if (c == separator_) continue;
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      return std::nullopt;
    }
  }

  static constexpr std::string_view kOpenQuote = "guillemet non fermé";
  static constexpr std::string_view kTooWide = "plus de 16384 colonnes";
  static_assert(xlsx::kMaxColumn == 16384);

 private:
  // Appends one field's characters; stops before the separator or line end.
  bool read_field(std::string& out) {
    if (pos_ < text_.size() && text_[pos_] == '"') {
      ++pos_;
      for (;;) {
        std::size_t quote = text_.find('"', pos_);
        if (quote == std::string_view::npos) return false;
        out.append(text_.substr(pos_, quote - pos_));
        pos_ = quote + 1;
        if (pos_ < text_.size() && text_[pos_] == '"') {
          out.push_back('"');
          ++pos_;
          continue;
        }
        break;
      }
    }
    // Unquoted text, or what follows a closing quote, up to the field's end.
    std::size_t start = pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == separator_ || line_end(c)) break;
      ++pos_;
    }
    out.append(text_.substr(start, pos_ - start));
    return true;
  }

  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
};

}  // namespace

std::expected<ReadTable, AppError> read_text(std::string_view content) {
  std::string storage;
  DecodedView decoded = decode_into(content, storage);
  char separator = detect_separator(decoded.text);

  CsvReader reader(decoded.text, separator);
  TableBuilder builder;
  // Every field ends at a separator or a line end (or the end of the text).
  std::size_t ends = 1;
  std::size_t line_ends = 1;
  for (char c : decoded.text) {
    if (line_end(c)) {
      ++ends;
      ++line_ends;
    } else if (c == separator) {
      ++ends;
    }
  }
  constexpr std::size_t kMostCellsReserved = std::size_t{1} << 26;
  builder.reserve(decoded.text.size(), std::min(ends, kMostCellsReserved), std::min(line_ends, kMaxRows + 2));
  if (!reader.next_record()) return std::unexpected(AppError::validation("fichier vide"));
  if (auto why = reader.read_record(builder)) return std::unexpected(unreadable(1, *why));
  builder.end_row();

  std::size_t data_rows = 0;
  for (std::size_t record = 0; data_rows <= kMaxRows && reader.next_record(); ++record) {
    if (auto why = reader.read_record(builder)) return std::unexpected(unreadable(record + 2, *why));
    if (builder.row_blank()) {
      builder.drop_row();
      continue;
    }
    builder.end_row();
    ++data_rows;
    if (builder.too_large()) return std::unexpected(unreadable(record + 2, "fichier trop volumineux"));
  }
  std::string label = decoded.label;
  return ReadTable{builder.finish(std::move(label), separator == '\t' ? "tabulation" : std::string(1, separator)),
                   data_rows};
}

}  // namespace tavo_import
