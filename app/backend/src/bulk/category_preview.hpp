#pragma once
// "category_preview": add categories to the selected products, remove them,
// or replace them, optionally with a new default category; planned from the
// catalog cache.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_core/categories.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::bulk {

struct CategoryPreviewLine {
  std::uint64_t id = 0;
  std::string reference;
  std::string name;
  std::vector<std::uint64_t> before;
  std::vector<std::uint64_t> after;
  std::uint64_t default_before = 0;
  std::uint64_t default_after = 0;
  std::optional<tavo_core::categories::Blocked> blocked;
};
const tavo_base::json::Kind& tavo_json_kind(const CategoryPreviewLine*);

struct CategoryPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t selected = 0;   // ids given, repeats and unknown ones included
  std::uint64_t changed = 0;    // products with a line, blocked ones included
  std::uint64_t unchanged = 0;  // cached products without a line
  std::uint64_t blocked = 0;
  std::uint64_t added = 0;                 // links added by the lines that are not blocked
  std::uint64_t removed = 0;               // links removed by them
  std::vector<CategoryPreviewLine> lines;  // blocked first, then by id; at most kPreviewLineCap
};
const tavo_base::json::Kind& tavo_json_kind(const CategoryPreview*);

std::expected<CategoryPreview, tavo_core::AppError> category_preview(const Host& host, const catalog::Current& current,
                                                                     std::span<const std::uint64_t> ids,
                                                                     const tavo_core::categories::CategoryOp& op);

}  // namespace tavo_app_lib::bulk
