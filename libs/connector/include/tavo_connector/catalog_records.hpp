#pragma once
// The catalog as the companion module lists it: product pages, categories,
// product images and the small id-and-name reference shared by many answers.
//
// Each record reads in object or array form (fields in declaration order)
// with json::read_text<T> from a module answer, and, where a connector first
// parses the answer into an untyped value, with json::read_value<T>.
// Product rows and categories are only read; images and references are also
// written (compact, keys in declaration order).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_base/decimal.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

// One product. Prices, tax rate and weight arrive as decimal text and are
// read as exact decimals: a JSON number in their place fails the row.
struct ProductRow {
  std::uint64_t id = 0;
  std::string reference;
  std::string name;
  std::uint64_t category_id = 0;  // the default category
  std::string category;
  tavo_base::Decimal price;            // tax excluded
  tavo_base::Decimal wholesale_price;  // cost, tax excluded
  tavo_base::Decimal tax_rate;         // percent: 20 is 20 %
  std::int64_t quantity = 0;           // may be negative
  std::string ean13;                   // empty: none
  tavo_base::Decimal weight;
  bool active = false;
  std::string date_upd;                     // "YYYY-MM-DD HH:MM:SS", compared as text
  std::uint64_t image_id = 0;               // cover image; 0: none (absent reads 0, null fails)
  std::vector<std::uint64_t> category_ids;  // every category, the default included
};

// One page of products. Null and an absent key mean the same for the last
// three fields: not given. An absent `has_more` is not true.
struct ProductPage {
  std::vector<ProductRow> items;
  std::optional<std::uint64_t> next_after_id;
  std::optional<bool> has_more;
  std::optional<std::vector<std::uint64_t>> missing_ids;  // products_by_ids: ids not found

  bool more() const { return has_more.value_or(false); }
};

struct CategoryRow {
  std::uint64_t id = 0;
  std::uint64_t parent_id = 0;  // 0 at the top of the tree
  std::string name;
  std::uint32_t depth = 0;
  std::uint32_t position = 0;  // rank among siblings
  bool active = false;
  bool is_root = false;
};

// The answer of the category list.
struct CategoryList {
  std::vector<CategoryRow> items;
};

struct ProductImage {
  std::uint64_t id = 0;
  std::uint64_t product_id = 0;
  std::uint32_t position = 0;
  bool cover = false;
  bool operator==(const ProductImage&) const = default;
};

// A manufacturer, carrier, customer group, country or tax rule group.
struct NamedRef {
  std::uint64_t id = 0;
  std::string name;
  bool operator==(const NamedRef&) const = default;
};

// The manufacturers answer: {"items": [NamedRef...]}.
struct NamedRefItems {
  std::vector<NamedRef> items;
};

const tavo_base::json::Kind& tavo_json_kind(const ProductRow*);
const tavo_base::json::Kind& tavo_json_kind(const ProductPage*);
const tavo_base::json::Kind& tavo_json_kind(const CategoryRow*);
const tavo_base::json::Kind& tavo_json_kind(const CategoryList*);
const tavo_base::json::Kind& tavo_json_kind(const ProductImage*);
const tavo_base::json::Kind& tavo_json_kind(const NamedRef*);
const tavo_base::json::Kind& tavo_json_kind(const NamedRefItems*);

}  // namespace tavo_connector
