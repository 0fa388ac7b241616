/*
 * Chooses a reader by the content's first bytes, then applies the checks common to both formats: a
 * header that is not empty and a limit on data rows. The name serves only to refuse an .xls file
 * that is not a ZIP container. The first failure ends the call with its error.
 */
#include "tavo_import/read.hpp"

#include <memory>
#include <string>

#include "readers.hpp"

namespace tavo_import {

namespace {

using tavo_core::AppError;

bool is_zip(std::string_view content) { return content.starts_with(std::string_view("PK\x03\x04", 4)); }

bool named_xls(std::string_view name) {
  // Without this, the subtraction below would wrap around for a shorter name.
  if (name.size() < 4) return false;
  std::string_view end = name.substr(name.size() - 4);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return end[0] == '.' && lower(end[1]) == 'x' && lower(end[2]) == 'l' && lower(end[3]) == 's';
}

}  // namespace

std::expected<SharedTable, AppError> read(std::string_view name, std::string_view content,
                                          const WorkbookLimits& limits) {
  // A ZIP container is a workbook whatever its name says.
  if (!is_zip(content) && named_xls(name)) {
    return std::unexpected(
        AppError::validation("format .xls non pris en charge : enregistrez le fichier en .xlsx ou .csv"));
  }
  std::expected<ReadTable, AppError> found = is_zip(content) ? read_workbook(content, limits) : read_text(content);
  if (!found) return std::unexpected(std::move(found.error()));

  bool has_header = false;
  // One named column is enough; the others may have empty headers.
  for (std::string_view header : found->table.headers()) has_header = has_header || !header.empty();
  if (!has_header) {
    return std::unexpected(
        AppError::validation("première ligne vide : les en-têtes de colonnes sont attendus en ligne 1"));
  }
  // The text reader stops one row past the limit, so for text the number reported is at most
  // kMaxRows + 1.
  if (found->data_rows > kMaxRows) {
    return std::unexpected(AppError::validation(std::to_string(found->data_rows) +
                                                " lignes : " + std::to_string(kMaxRows) + " au plus par fichier"));
  }
  return std::make_shared<const Table>(std::move(found->table));
}

}  // namespace tavo_import
