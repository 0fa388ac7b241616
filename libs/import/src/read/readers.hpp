#pragma once
// The two readers behind `read`, and what they hand back for its final
// checks.

#include <cstddef>
#include <expected>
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

std::expected<ReadTable, tavo_core::AppError> read_text(std::string_view content);
std::expected<ReadTable, tavo_core::AppError> read_workbook(std::string_view content, const WorkbookLimits& limits);

// The text of a decoded file: a view into `content` when its bytes can be
// taken as they are, else into `storage`.
struct DecodedView {
  std::string_view text;
  const char* label;
};
DecodedView decode_into(std::string_view content, std::string& storage);

}  // namespace tavo_import
