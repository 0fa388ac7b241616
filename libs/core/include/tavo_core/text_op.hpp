#pragma once
// The text edit that texts_preview applies to the selected products.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tavo_base/json.hpp"

namespace tavo_core::texts {

enum class TextMode { Template, Replace };  // "template", "replace"
// "name", "descriptionShort", "metaTitle", "metaDescription", "linkRewrite"
enum class TextField { Name, DescriptionShort, MetaTitle, MetaDescription, LinkRewrite };

struct TextOp {
  TextMode mode = TextMode::Template;
  std::vector<TextField> fields;
  std::vector<std::uint64_t> langs;
  // One [field, template] pair per field; written as two-element arrays.
  std::vector<std::pair<TextField, std::string>> templates;
  std::string search;
  std::string replace;
  bool case_sensitive = false;
};

const tavo_base::json::Kind& tavo_json_kind(const TextMode*);
const tavo_base::json::Kind& tavo_json_kind(const TextField*);
const tavo_base::json::Kind& tavo_json_kind(const TextOp*);

}  // namespace tavo_core::texts
