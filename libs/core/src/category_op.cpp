#include "tavo_core/category_op.hpp"

namespace tavo_core::categories {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const CategoryMode*) {
  static const json::UnitEnum<CategoryMode> kind{json::TypeName{"CategoryMode"}, {"add", "remove", "replace"}};
  return kind;
}

const json::Kind& tavo_json_kind(const CategoryOp*) {
  // The default category may also be left off the array form (two or three
  // elements).
  static const json::Record<CategoryOp> kind{"CategoryOp", json::field("mode", &CategoryOp::mode),
                                             json::field("categories", &CategoryOp::categories),
                                             json::defaulted("defaultCategory", &CategoryOp::default_category)};
  return kind;
}

}  // namespace tavo_core::categories
