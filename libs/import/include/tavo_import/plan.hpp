#pragma once
// The product import planner: an opened import table, the user's column
// mapping and an in-memory copy of the shop catalog in; for every data row
// what the import will do out (field writes, creations, combination work,
// the preview lines and their counters). Pure: nothing is kept between calls.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "tavo_base/decimal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_import/categories.hpp"
#include "tavo_store/journal_change.hpp"

namespace tavo_import {
class Table;
}

namespace tavo_import::plan {

using tavo_base::Decimal;

// How rows are matched to the shop. The numbers equal those of the two
// Field values of the same name: the planner finds the key column through it.
enum class MatchKey { Reference = 0, Ean13 = 1 };
const tavo_base::json::Kind& tavo_json_kind(const MatchKey*);

// An importable column role. The order is significant: values are parsed
// and changes listed in it.
enum class Field {
  Reference,
  Ean13,
  Name,
  WholesalePrice,
  Price,
  PriceTtc,
  Quantity,
  QuantityAdd,
  Weight,
  Active,
  Manufacturer,
  Categories,
  DefaultCategory,
  Images,
  ParentReference,
  Attributes,
};
inline constexpr std::size_t kFieldCount = 16;
const tavo_base::json::Kind& tavo_json_kind(const Field*);

// "Référence", "Prix de vente TTC", …
std::string_view field_label(Field field);
std::string_view field_name(Field field);

enum class Action { Update, Create, Unchanged, Missing, Error };
const tavo_base::json::Kind& tavo_json_kind(const Action*);

struct Options {
  std::vector<std::optional<Field>> mapping;  // one per table column
  MatchKey key = MatchKey::Reference;
  bool create = false;
};
const tavo_base::json::Kind& tavo_json_kind(const Options*);

struct Product {
  std::uint64_t id = 0;
  std::string reference;
  std::string ean13;
  std::string name;
  std::vector<std::uint64_t> categories;
  std::uint64_t default_category = 0;
  Decimal price;  // tax excluded
  Decimal wholesale_price;
  Decimal tax_rate;  // percent
  std::int64_t quantity = 0;
  Decimal weight;
  bool active = false;
  // The current brand as the shop told it (0: none); unknown when it could
  // not tell, or was not asked.
  std::optional<std::uint64_t> manufacturer;
};

struct Combination {
  std::uint64_t id = 0;
  std::uint64_t product_id = 0;
  std::string reference;
  std::string ean13;
  std::vector<std::uint64_t> attribute_ids;  // ascending
  Decimal price_impact;                      // tax excluded
  std::int64_t quantity = 0;
};

struct AttributeGroup {
  std::string name;
  std::vector<std::pair<std::uint64_t, std::string>> values;  // id, name
};

struct PlanContext {
  std::vector<Product> products;
  std::unordered_map<std::string, std::uint64_t> manufacturers;  // lowercased name → id
  Categories categories;
  std::vector<Combination> combinations;
  std::vector<AttributeGroup> groups;
  Decimal default_tax_rate;  // percent, for creations
};

struct Diff {
  Field field = Field::Reference;
  std::string before;
  std::string after;
  bool operator==(const Diff&) const = default;
};
const tavo_base::json::Kind& tavo_json_kind(const Diff*);

struct Line {
  std::uint64_t line = 0;
  std::string key;
  std::string name;
  std::optional<std::uint64_t> product_id;
  Action action = Action::Error;
  std::vector<Diff> diffs;
  std::string detail;
};
const tavo_base::json::Kind& tavo_json_kind(const Line*);

struct Counts {
  std::uint64_t update = 0;
  std::uint64_t create = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t missing = 0;
  std::uint64_t error = 0;
  void add(Action action);
  bool operator==(const Counts&) const = default;
};
const tavo_base::json::Kind& tavo_json_kind(const Counts*);

// One field write on an existing product, in the raw texts of the write:
// the journal's own change, so that a plan of 200,000 rows becomes the
// pending plan without a copy.
using Write = tavo_store::journal::Change;

// A JSON scalar of a combination write: a text, or a number for "quantity".
using ComboValue = std::variant<std::string, std::int64_t>;

struct ComboWrite {
  ComboValue before;
  ComboValue after;
  std::string key;  // "reference", "ean13", "quantity" or "priceImpact"
  std::uint64_t product_id = 0;
  std::uint64_t combination_id = 0;
};

struct Creation {
  std::uint64_t line = 0;
  std::string object;  // compact JSON of the new product, keys in alphabetical order
};

struct ComboCreation {
  std::uint64_t line = 0;
  std::uint64_t product_id = 0;
  std::string object;  // compact JSON, keys in alphabetical order
};

struct Planned {
  std::vector<Line> lines;
  std::vector<Write> writes;
  std::vector<Creation> creations;
  std::vector<ComboWrite> combo_writes;
  std::vector<ComboCreation> combo_creations;
  Counts counts;
  // The products whose brand write has no known brand to go back to.
  std::vector<std::uint64_t> brand_unknown;
};

// Every row is planned in full, but for the diffs of a line neither in error
// nor missing: they are filled only while the line can be among the first
// `shown` such lines (a preview shows no more; a price list of 200,000 rows
// would otherwise build them all for nothing).
Planned plan(const Table& table, const Options& options, const PlanContext& context,
             std::size_t shown = std::numeric_limits<std::size_t>::max());

// One combination operation of the pending plan: compact JSON arrays of the
// product's combinations before and after (before empty for creations).
struct ComboOp {
  std::string before;
  std::uint64_t product_id = 0;
  std::string after;
  bool operator==(const ComboOp&) const = default;
};
// Updates grouped by product then combination, then creations by product;
// `stamp` only goes into the creations' client keys.
std::vector<ComboOp> combination_ops(const Planned& planned, std::string_view stamp);

// A header reduced to the form the aliases are written in.
std::string norm(std::string_view header);
// One suggested field per header; each field goes to one column at most.
std::vector<std::optional<Field>> suggest(const std::vector<std::string>& headers);

// 6 decimals, ties to even: "12.500000".
std::string money(const Decimal& value);
// ttc × 100 / (rate + 100) at 6 decimals; nothing when it cannot be computed
// (a rate of −100, an overflow).
std::optional<Decimal> ht_from_ttc(const Decimal& ttc, const Decimal& rate);

}  // namespace tavo_import::plan
