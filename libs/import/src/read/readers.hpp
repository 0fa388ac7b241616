#pragma once
// The two readers behind `read`, and what they hand back for its final
// checks.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"
#include "tavo_import/read.hpp"
#include "tavo_import/table.hpp"

namespace tavo_import {

struct ReadTable {
  Table table;
  // Non-blank data rows found: a workbook counts the rows it did not keep.
  std::size_t data_rows = 0;
};

// How a text file's unquoted fields are read: in runs (as `read` does), or
// one by one, the plainest way (for tests and fuzzing to compare the two).
enum class CsvFill { Bulk, CellByCell };
std::expected<ReadTable, tavo_core::AppError> read_text(std::string_view content, CsvFill fill = CsvFill::Bulk);
std::expected<ReadTable, tavo_core::AppError> read_workbook(std::string_view content, const WorkbookLimits& limits);

// How a text file's bytes are encoded, and its bytes after any mark.
struct TextEncoding {
  enum class Kind { Utf8, Utf8Lossy, Utf16Le, Utf16Be, Windows1252 };
  std::string_view body;
  Kind kind;
};
TextEncoding detect_encoding(std::string_view content);
const char* encoding_label(TextEncoding::Kind kind);

// The text of a decoded file: a view into the content when its bytes can be
// taken as they are, else into `storage`.
struct DecodedView {
  std::string_view text;
  const char* label;
};
DecodedView decode_into(TextEncoding found, std::string& storage);

// Windows-1252 bytes as UTF-8: the most room they take (three bytes for
// each byte past ASCII), and appending them.
std::size_t windows_1252_room(std::string_view bytes);
void append_windows_1252(std::string& out, std::string_view bytes);

// The separator of a Windows-1252 text, guessed from its bytes as they are.
char detect_separator_windows_1252(std::string_view bytes);

}  // namespace tavo_import
