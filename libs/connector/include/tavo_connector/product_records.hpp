#pragma once
// Per-product answers of the companion module beyond the catalog rows: texts
// by language, combinations with their attribute groups and images, and the
// extra product fields. Read from module answers (ProductFields from the
// "extra" member of a parsed answer, with json::read_value); written into
// command results, compact, keys in declaration order. No field takes null.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tavo_connector/catalog_records.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

// ---------------------------------------------------------------------------
// Texts

struct Language {
  std::uint64_t id = 0;
  std::string iso;
  std::string name;
  bool operator==(const Language&) const = default;
};

// One product's texts in one language (the long description is not carried).
struct ProductTexts {
  std::uint64_t id = 0;
  std::uint64_t lang_id = 0;  // a Language id; not checked against the list
  std::string reference;
  std::string manufacturer;
  std::string category;
  std::string name;
  std::string description_short;  // HTML
  std::string meta_title;
  std::string meta_description;
  std::string link_rewrite;
  bool operator==(const ProductTexts&) const = default;
};

struct TextsData {
  std::vector<Language> languages;
  std::vector<ProductTexts> items;
  bool operator==(const TextsData&) const = default;
};

// ---------------------------------------------------------------------------
// Combinations

struct AttributeValue {
  std::uint64_t id = 0;
  std::string name;
  std::string color;  // as the shop stores it; may be empty
  bool operator==(const AttributeValue&) const = default;
};

struct AttributeGroup {
  std::uint64_t id = 0;
  std::string name;
  bool is_color = false;
  std::vector<AttributeValue> values;
  bool operator==(const AttributeGroup&) const = default;
};

struct CombinationRow {
  std::uint64_t id = 0;
  std::uint64_t product_id = 0;  // absent: 0
  std::string reference;
  std::string ean13;
  std::string price_impact;  // decimal text, kept byte for byte
  std::int64_t quantity = 0;
  bool is_default = false;  // JSON key "default"
  std::vector<std::uint64_t> attribute_ids;
  std::vector<std::uint64_t> image_ids;  // absent: none
  bool operator==(const CombinationRow&) const = default;
};

// The answer for a list of products; only read.
struct Combinations {
  std::vector<AttributeGroup> groups;
  std::vector<CombinationRow> combinations;
  std::vector<ProductImage> images;  // absent: none
};

// ---------------------------------------------------------------------------
// Extra product fields

struct ProductFieldValues {
  std::uint64_t id = 0;
  // Field key → value text; every value must be a JSON string. Held and
  // written in byte order of the keys.
  std::map<std::string, std::string> values;
  bool operator==(const ProductFieldValues&) const = default;
};

struct ProductFields {
  std::vector<std::string> fields;         // keys the shop supports, module order
  std::vector<NamedRef> tax_rules_groups;  // absent: none; null fails
  std::vector<ProductFieldValues> items;   // absent: none; null fails
  bool operator==(const ProductFields&) const = default;
};

const tavo_base::json::Kind& tavo_json_kind(const Language*);
const tavo_base::json::Kind& tavo_json_kind(const ProductTexts*);
const tavo_base::json::Kind& tavo_json_kind(const TextsData*);
const tavo_base::json::Kind& tavo_json_kind(const AttributeValue*);
const tavo_base::json::Kind& tavo_json_kind(const AttributeGroup*);
const tavo_base::json::Kind& tavo_json_kind(const CombinationRow*);
const tavo_base::json::Kind& tavo_json_kind(const Combinations*);
const tavo_base::json::Kind& tavo_json_kind(const ProductFieldValues*);
const tavo_base::json::Kind& tavo_json_kind(const ProductFields*);

}  // namespace tavo_connector
