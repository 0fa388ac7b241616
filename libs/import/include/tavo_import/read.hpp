#pragma once
// Reading the file a user opens for an import: an XLSX workbook or a
// delimited text file (UTF-8, UTF-16 or Windows-1252) becomes a `Table`.
//
// Nothing here knows what the columns mean. Functions keep no state between
// calls and touch no shared data.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"
#include "tavo_import/table.hpp"

namespace tavo_import {

// The most data rows a file may hold.
inline constexpr std::size_t kMaxRows = 200000;

// Bounds on what a workbook may make the reader do: a ZIP container is
// small on disk and may inflate without end, so every part is counted as it
// is inflated (the sizes a container declares can lie). Beyond any bound the
// read fails with "feuille illisible : …", before memory runs out.
struct WorkbookLimits {
  // Entries of the container.
  std::uint64_t entries = 10000;
  // Inflated bytes of any one part (sheet, shared strings, workbook…).
  std::uint64_t part_bytes = std::uint64_t{1} << 30;
  // Entries of the shared-string table.
  std::uint64_t shared_strings = 5000000;
  // Cells of the table: the used width times the kept rows.
  std::uint64_t cells = 40000000;
  // Bytes of cell text kept (shared strings may repeat a long text).
  std::uint64_t text_bytes = std::uint64_t{1} << 30;
};

// The file's name serves only to recognise the old ".xls" format; `content`
// is the whole file. Fails with a Validation error whose text tells the user
// what is wrong ("fichier vide", "ligne 3 illisible : guillemet non fermé"…).
std::expected<SharedTable, tavo_core::AppError> read(std::string_view name, std::string_view content,
                                                     const WorkbookLimits& limits = {});

// A text file's bytes as UTF-8 text, with the label of the decoding used.
// Never fails: malformed input reads as U+FFFD.
struct Decoded {
  std::string text;
  std::string label;  // "UTF-8", "UTF-16LE", "UTF-16BE" or "Windows-1252"
};
Decoded decode(std::string_view bytes);

// The field separator of a decoded text: ';', '\t', ',' or '|'.
char detect_separator(std::string_view text);

}  // namespace tavo_import
