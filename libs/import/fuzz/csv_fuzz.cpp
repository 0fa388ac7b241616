// Fuzz target of the delimited-text reader: decoding, separator detection
// and records, from any bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "readers.hpp"
#include "table_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.starts_with(std::string_view("PK\x03\x04", 4))) return 0;  // a workbook: the other target's
  auto table = tavo_import::read("fichier.csv", bytes);
  fuzz::check(table, false);

  tavo_import::Decoded decoded = tavo_import::decode(bytes);
  if (!tavo_base::unicode::is_valid_utf8(decoded.text)) std::abort();
  char separator = tavo_import::detect_separator(decoded.text);
  if (separator != ';' && separator != '\t' && separator != ',' && separator != '|') std::abort();
  // The reader takes Windows-1252 bytes as they are: it must find what the
  // decoded text shows.
  if (table && ((*table)->encoding() != decoded.label ||
                (*table)->separator() != (separator == '\t' ? std::string("tabulation") : std::string(1, separator)))) {
    std::abort();
  }

  // Runs of unquoted fields are read in bulk: reading every field on its own
  // must give the same table, or the same error.
  auto bulk = tavo_import::read_text(bytes, tavo_import::CsvFill::Bulk);
  auto cell_by_cell = tavo_import::read_text(bytes, tavo_import::CsvFill::CellByCell);
  bool same = bulk ? cell_by_cell && bulk->data_rows == cell_by_cell->data_rows &&
                         fuzz::same_tables(bulk->table, cell_by_cell->table)
                   : !cell_by_cell && bulk.error().text() == cell_by_cell.error().text();
  if (!same) std::abort();
  return 0;
}
