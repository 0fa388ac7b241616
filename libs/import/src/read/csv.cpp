// Delimited text: double quotes around a field that holds the separator, a
// line end or a quote (doubled); records end at LF, CR or CR LF. The reader
// is lenient where spreadsheets are sloppy (a quote inside an unquoted field
// is a character like any other) and strict only where a record cannot be
// told apart from the next: a quote left open to the end of the file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "cell_text.hpp"
#include "readers.hpp"
#include "table_builder.hpp"
#include "trim_cell.hpp"

namespace tavo_import {

namespace {

using tavo_core::AppError;

bool line_end(char c) { return c == '\n' || c == '\r'; }

AppError unreadable(std::size_t line, std::string_view why) {
  return AppError::validation("ligne " + std::to_string(line) + " illisible : " + std::string(why));
}

// Reads records from text in UTF-8, or from Windows-1252 bytes as they
// are (`kWindows1252`), each field converted as it is appended: the
// separators, quotes and line ends are the same bytes in both.
template <bool kWindows1252>
class CsvReader {
 public:
  CsvReader(std::string_view text, char separator) : text_(text), separator_(separator) {
    field_end_[static_cast<unsigned char>(separator)] = true;
    field_end_['\n'] = true;
    field_end_['\r'] = true;
  }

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
      if (pos_ < text_.size() && text_[pos_] == '"') {
        if (!read_quoted(builder.text())) return kOpenQuote;
        append(builder.text(), unquoted());
        builder.end_trimmed_cell();
      } else if constexpr (kWindows1252) {
        append(builder.text(), unquoted());
        builder.end_trimmed_cell();
      } else {
        // Text taken as it is trims the same before it is copied as after.
        builder.add_cell(trim_cell(unquoted()));
      }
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
  static void append(std::string& out, std::string_view bytes) {
    if constexpr (kWindows1252) {
      append_windows_1252(out, bytes);
    } else {
      out.append(bytes);
    }
  }

  // Appends a quoted field's characters, from its opening quote to its
  // closing one; false when the quote is left open.
  bool read_quoted(std::string& out) {
    ++pos_;
    for (;;) {
      std::size_t quote = text_.find('"', pos_);
      if (quote == std::string_view::npos) return false;
      append(out, text_.substr(pos_, quote - pos_));
      pos_ = quote + 1;
      if (pos_ < text_.size() && text_[pos_] == '"') {
        out.push_back('"');
        ++pos_;
        continue;
      }
      return true;
    }
  }

  // Unquoted text, or what follows a closing quote, up to the field's end.
  std::string_view unquoted() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && !field_end_[static_cast<unsigned char>(text_[pos_])]) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  std::string_view text_;
  char separator_;
  std::array<bool, 256> field_end_{};
  std::size_t pos_ = 0;
};

// The bytes of a text that matter for the room its table takes.
struct ByteCounts {
  std::size_t separators = 0;
  std::size_t line_ends = 0;
  std::size_t high = 0;  // bytes past ASCII
};

// Counted eight bytes at a time: a whole-file pass must cost little beside
// reading the records.
ByteCounts count_bytes(std::string_view text, char separator) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  // How many bytes have their high bit set in `marks` (no other bit set):
  // summed by a multiplication, which every x86-64 has, unlike popcnt.
  auto count_marks = [](std::uint64_t marks) { return static_cast<std::size_t>(((marks >> 7) * kOnes) >> 56); };
  // How many bytes of `word` equal `byte`, exactly.
  auto matches = [&](std::uint64_t word, char byte) {
    std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
    return count_marks(~(((x & kLow7) + kLow7) | x | kLow7));
  };
  ByteCounts counts;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    counts.separators += matches(word, separator);
    counts.line_ends += matches(word, '\n') + matches(word, '\r');
    counts.high += count_marks(word & ~kLow7);
  }
  for (char c : text.substr(at)) {
    counts.separators += static_cast<std::size_t>(c == separator);
    counts.line_ends += static_cast<std::size_t>(line_end(c));
    counts.high += static_cast<std::size_t>(static_cast<unsigned char>(c) >= 0x80);
  }
  return counts;
}

// Room for the whole table at once: each field ends at a separator or a
// line end (or the end of the text), and a Windows-1252 byte past ASCII
// takes three bytes in UTF-8 at most.
template <bool kWindows1252>
void reserve_for(TableBuilder& builder, std::string_view text, char separator) {
  ByteCounts counts = count_bytes(text, separator);
  std::size_t ends = counts.separators + counts.line_ends + 1;
  std::size_t text_bytes = kWindows1252 ? text.size() + (2 * counts.high) : text.size();
  constexpr std::size_t kMostCellsReserved = std::size_t{1} << 26;
  builder.reserve(text_bytes, std::min(ends, kMostCellsReserved), std::min(counts.line_ends + 1, kMaxRows + 2));
}

template <bool kWindows1252>
std::expected<ReadTable, AppError> read_records(std::string_view text, std::string label) {
  char separator = kWindows1252 ? detect_separator_windows_1252(text) : detect_separator(text);
  CsvReader<kWindows1252> reader(text, separator);
  TableBuilder builder;
  reserve_for<kWindows1252>(builder, text, separator);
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
  return ReadTable{builder.finish(std::move(label), separator == '\t' ? "tabulation" : std::string(1, separator)),
                   data_rows};
}

}  // namespace

std::expected<ReadTable, AppError> read_text(std::string_view content) {
  TextEncoding found = detect_encoding(content);
  // Windows-1252 is converted cell by cell: converting the whole file first
  // would hold its text twice.
  if (found.kind == TextEncoding::Kind::Windows1252) {
    return read_records<true>(found.body, encoding_label(found.kind));
  }
  std::string storage;
  DecodedView decoded = decode_into(found, storage);
  return read_records<false>(decoded.text, decoded.label);
}

}  // namespace tavo_import
