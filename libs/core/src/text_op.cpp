/*
 * Describes the text operation, its modes and its fields to the JSON layer, through static
 * descriptions selected by pointer type and built on first use.
 */
#include "tavo_core/text_op.hpp"

namespace tavo_core::texts {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const TextMode*) {
  static const json::UnitEnum<TextMode> kind{json::TypeName{"TextMode"}, {"template", "replace"}};
  return kind;
}

const json::Kind& tavo_json_kind(const TextField*) {
  static const json::UnitEnum<TextField> kind{
      json::TypeName{"TextField"}, {"name", "descriptionShort", "metaTitle", "metaDescription", "linkRewrite"}};
  return kind;
}

const json::Kind& tavo_json_kind(const TextOp*) {
  // The settings that belong to a single mode, templates on one side and search, replace and
  // caseSensitive on the other, are registered as defaulted.
  static const json::Record<TextOp> kind{"TextOp",
                                         json::field("mode", &TextOp::mode),
                                         json::field("fields", &TextOp::fields),
                                         json::field("langs", &TextOp::langs),
                                         json::defaulted("templates", &TextOp::templates),
                                         json::defaulted("search", &TextOp::search),
                                         json::defaulted("replace", &TextOp::replace),
                                         json::defaulted("caseSensitive", &TextOp::case_sensitive)};
  return kind;
}

}  // namespace tavo_core::texts
