// Delimited text: double quotes around a field that holds the separator, a
// line end or a quote (doubled); records end at LF, CR or CR LF. The reader
// is lenient where spreadsheets are sloppy (a quote inside an unquoted field
// is a character like any other) and strict only where a record cannot be
// told apart from the next: a quote left open to the end of the file.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "cell_batch.hpp"
#include "cell_text.hpp"
#include "field_ends.hpp"
#include "readers.hpp"
#include "table_builder.hpp"
#include "trim_cell.hpp"

namespace tavo_import {

namespace {

using tavo_core::AppError;

bool line_end(char c) { return c == '\n' || c == '\r'; }

// No byte of `bytes` lies past ASCII; looked at eight bytes at a time.
bool plain_ascii(std::string_view bytes) {
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if ((word & kHighs) != 0) return false;
  }
  for (; at < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) >= 0x80) return false;
  }
  return true;
}

// Bits set in `bits`, summed by a multiplication (every x86-64 has one,
// unlike popcnt).
std::size_t bit_count(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555;
  bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<std::size_t>((bits * 0x0101010101010101) >> 56);
}

AppError unreadable(std::size_t line, std::string_view why) {
  return AppError::validation("ligne " + std::to_string(line) + " illisible : " + std::string(why));
}

// Reads records from text in UTF-8, or from Windows-1252 bytes as they
// are (`kWindows1252`), each field converted as it is appended: the
// separators, quotes and line ends are the same bytes in both.
//
// Runs of unquoted fields are read in bulk (`CsvFill::Bulk`): their ends
// found many at a time and their cells handed to the table in batches. A
// quoted field, and in Windows-1252 a field with a byte past ASCII, is read
// on its own, as every field is with `CsvFill::CellByCell`; both give the
// same table.
template <bool kWindows1252>
class CsvReader {
 public:
  CsvReader(std::string_view text, char separator, CsvFill fill)
      : text_(text), separator_(separator), bulk_(fill == CsvFill::Bulk), ends_(text, separator) {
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
      if (bulk_ && !at_quote()) {
        RunEnd run_end = read_run(builder, fields);
        if (run_end == RunEnd::Record) return std::nullopt;
        if (run_end == RunEnd::TooWide) return kTooWide;
      }
      if (at_quote()) {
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
      if (skip_field_end()) return std::nullopt;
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

  enum class RunEnd { Record, Quote, TooWide };

  bool at_quote() const { return pos_ < text_.size() && text_[pos_] == '"'; }

  // Steps past the end of the field read up to `pos`: true when it ended
  // the record.
  static bool past_field_end(std::string_view text, char separator, std::size_t& pos) {
    if (pos >= text.size()) return true;
    char c = text[pos++];
    if (c == separator) return false;
    if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    return true;
  }
  bool skip_field_end() { return past_field_end(text_, separator_, pos_); }

  // Reads unquoted fields from field number `fields` on, up to the end of the
  // record (`Record`), a field opening with a quote (`Quote`, `fields` then
  // its number) or a field past the widest record (`TooWide`). The loop
  // works on locals: it writes bytes, which could else stand for any member.
  RunEnd read_run(TableBuilder& builder, std::size_t& fields) {
    const std::string_view text = text_;
    const char separator = separator_;
    std::size_t pos = pos_;
    std::size_t field = fields;
    FieldEnds ends = ends_;
    CellBatch::Fill fill = batch_.start(text.data() + text.size());
    // Cells before this position are read one by one: the last window
    // looked at from before it held none to take at once.
    std::size_t one_by_one_until = 0;
    RunEnd run_end = RunEnd::Record;
    for (;;) {
      if (pos < text.size() && text[pos] == '"') {
        run_end = RunEnd::Quote;
        break;
      }
      std::size_t taken = 0;
      if (pos >= one_by_one_until && text.size() - pos >= kWindow + kOverread && field + kWindow <= xlsx::kMaxColumn) {
        if (!fill.has_room(kWindow, kWindow)) fill = batch_.flush(builder, fill);
        taken = take_window(fill, text.data() + pos);
        if (taken == 0) one_by_one_until = pos + kWindow;
      }
      if (taken != 0) {
        // Every cell taken but the last ended at a separator.
        field += bit_count(taken) - 1;
        pos += static_cast<std::size_t>(std::bit_width(taken)) - 1;
      } else {
        std::size_t end = ends.next(pos);
        add_one(builder, fill, std::string_view(text.data() + pos, end - pos));
        pos = end;
      }
      if (past_field_end(text, separator, pos)) break;
      if (++field > xlsx::kMaxColumn) {
        run_end = RunEnd::TooWide;
        break;
      }
    }
    batch_.flush(builder, fill);
    pos_ = pos;
    fields = field;
    ends_ = ends;
    return run_end;
  }

  // A window of text looked at in one go, and how far past it a short cell
  // is copied from.
  static constexpr std::size_t kWindow = ByteMasks::kBytes;
  static constexpr std::size_t kOverread = 16;

  // Adds the cells that lie wholly within the 64 bytes from `from` (a
  // field's start, not a quote), up to the first line end, and need no
  // care: none opens with a quote or has white space or a byte past ASCII
  // at either end (in Windows-1252: anywhere). Gives where the cells taken
  // end, bit i for byte i; none when the first cell needs care.
  std::uint64_t take_window(CellBatch::Fill& fill, const char* from) const {
    ByteMasks masks = byte_masks(from, kWindow, separator_);
    std::uint64_t ends = masks.field_ends;
    // Up to the first line end, which ends the record.
    if (masks.line_ends != 0) ends &= masks.line_ends ^ (masks.line_ends - 1);
    std::uint64_t starts = (ends << 1) | 1;
    std::uint64_t lasts = ends >> 1;
    std::uint64_t edge_care = masks.spaces | masks.high;
    std::uint64_t care = ((starts & (edge_care | masks.quotes)) | (lasts & edge_care)) & ~masks.field_ends;
    if constexpr (kWindows1252) care |= masks.high;
    // Cells ending before the first byte that needs care do not hold it.
    if (care != 0) ends &= (std::uint64_t{1} << std::countr_zero(care)) - 1;
    std::size_t start = 0;
    for (std::uint64_t rest = ends; rest != 0; rest &= rest - 1) {
      auto end = static_cast<std::size_t>(std::countr_zero(rest));
      fill.add_followed(std::string_view(from + start, end - start));
      start = end + 1;
    }
    return ends;
  }

  // Adds one unquoted cell, trimmed (in Windows-1252, converted).
  void add_one(TableBuilder& builder, CellBatch::Fill& fill, std::string_view cell) {
    if (kWindows1252 && !plain_ascii(cell)) {
      fill = batch_.flush(builder, fill);
      append(builder.text(), cell);
      builder.end_trimmed_cell();
      return;
    }
    cell = trim_cell(cell);
    if (!fill.has_room(1, cell.size())) fill = batch_.flush(builder, fill);
    if (fill.has_room(1, cell.size())) {
      fill.add(cell);
    } else {
      builder.add_cell(cell);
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
  bool bulk_;
  std::array<bool, 256> field_end_{};
  FieldEnds ends_;
  CellBatch batch_;
  std::size_t pos_ = 0;
};

// The bytes of a text that matter for the room its table takes.
struct ByteCounts {
  std::size_t separators = 0;
  std::size_t line_ends = 0;
  std::size_t high = 0;  // bytes past ASCII
};

// Counted sixty-four bytes at a time: a whole-file pass must cost little
// beside reading the records.
ByteCounts count_bytes(std::string_view text, char separator) {
  ByteCounts counts;
  for (std::size_t at = 0; at < text.size(); at += ByteMasks::kBytes) {
    ByteMasks masks = byte_masks(text.data() + at, text.size() - at, separator);
    counts.separators += bit_count(masks.field_ends & ~masks.line_ends);
    counts.line_ends += bit_count(masks.line_ends);
    counts.high += bit_count(masks.high);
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
std::expected<ReadTable, AppError> read_records(std::string_view text, std::string label, CsvFill fill) {
  char separator = kWindows1252 ? detect_separator_windows_1252(text) : detect_separator(text);
  CsvReader<kWindows1252> reader(text, separator, fill);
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

std::expected<ReadTable, AppError> read_text(std::string_view content, CsvFill fill) {
  TextEncoding found = detect_encoding(content);
  // Windows-1252 is converted cell by cell: converting the whole file first
  // would hold its text twice.
  if (found.kind == TextEncoding::Kind::Windows1252) {
    return read_records<true>(found.body, encoding_label(found.kind), fill);
  }
  std::string storage;
  DecodedView decoded = decode_into(found, storage);
  return read_records<false>(decoded.text, decoded.label, fill);
}

}  // namespace tavo_import
