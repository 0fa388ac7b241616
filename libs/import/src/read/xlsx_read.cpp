/*
 * Turns a workbook's bytes into a table by running the steps in order, the first failure ending
 * the read as a validation error with a French message.
 */
#include "readers.hpp"
#include "xlsx.hpp"

namespace tavo_import {

namespace {

using tavo_core::AppError;

AppError error_of(xlsx::Failure failure) {
  switch (failure.kind) {
    case xlsx::Failure::Kind::Workbook: return AppError::validation("classeur illisible : " + failure.text);
    case xlsx::Failure::Kind::NoSheet: return AppError::validation("classeur sans feuille");
    case xlsx::Failure::Kind::Sheet: break;
  }
  // Sheet breaks out of the switch to here, so a value outside the enum also gets a message.
  return AppError::validation("feuille illisible : " + failure.text);
}

}  // namespace

std::expected<ReadTable, AppError> read_workbook(std::string_view content, const WorkbookLimits& limits) {
  auto archive = xlsx::ZipArchive::open(content);
  if (!archive) return std::unexpected(AppError::validation("classeur illisible : " + archive.error()));
  // Checked before any part is parsed; a count equal to the limit passes. With a limit of 1000,
  // 1001 entries give "feuille illisible : plus de 1000 entrées dans le classeur".
  if (archive->entries() > limits.entries) {
    return std::unexpected(error_of(
        {xlsx::Failure::Kind::Sheet, "plus de " + std::to_string(limits.entries) + " entrées dans le classeur"}));
  }
  auto parts = xlsx::first_sheet(*archive, limits);
  if (!parts) return std::unexpected(error_of(std::move(parts.error())));
  // Loaded before the sheet, whose reading takes them; the part name is empty when the workbook
  // has none.
  auto strings = xlsx::read_shared_strings(*archive, parts->shared_strings, limits);
  if (!strings) return std::unexpected(error_of(std::move(strings.error())));
  auto table = xlsx::read_sheet(*archive, parts->sheet, *strings, limits);
  if (!table) return std::unexpected(error_of(std::move(table.error())));
  return std::move(*table);
}

}  // namespace tavo_import
