#pragma once
// The product planner's own pieces, shared by its source files: the typed
// values of a row, the table as the planner reads it, and the state of one
// `plan` call.

#include <array>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tavo_import/plan.hpp"
#include "tavo_import/table.hpp"

namespace tavo_import::plan::detail {

struct NamedId {
  std::string text;  // the trimmed cell as typed
  std::uint64_t id = 0;
};
using Ids = std::vector<std::uint64_t>;
struct Urls {
  std::vector<std::string> list;
};
using Value = std::variant<std::string, Decimal, std::int64_t, bool, NamedId, Ids, Urls>;
// One slot per Field; an empty or missing cell leaves its slot empty.
using Values = std::array<std::optional<Value>, kFieldCount>;

template <class T>
const T* get(const Values& values, Field field) {
  const auto& slot = values[static_cast<std::size_t>(field)];
  return slot ? std::get_if<T>(&*slot) : nullptr;
}
inline bool has(const Values& values, Field field) { return values[static_cast<std::size_t>(field)].has_value(); }

// Category cells repeat across a price list: each text is resolved once.
class CategoryMemo {
 public:
  explicit CategoryMemo(const Categories& categories) : categories_(categories) {}
  const std::expected<std::uint64_t, std::string>& resolve(std::string_view text);

 private:
  const Categories& categories_;
  std::unordered_map<std::string, std::expected<std::uint64_t, std::string>> cache_;
};

// The cell's value (nothing when the trimmed cell is empty) or the row's
// rejection message.
std::expected<std::optional<Value>, std::string> parse_cell(Field field, std::string_view raw,
                                                            const PlanContext& context, CategoryMemo& memo);

struct CategoryChoice {
  Ids ids;  // ascending, distinct, the default included
  std::uint64_t default_id = 0;
};
std::optional<CategoryChoice> categories_of(const Values& values, const Ids& current, std::uint64_t current_default);

// The row's tax-excluded price: `price`, else `priceTtc` (typed as
// `ttc_cell`) converted at `rate`, else nothing; a conversion that cannot be
// made is the field's message.
std::expected<std::optional<Decimal>, std::string> final_price(const Values& values, const Decimal& rate,
                                                               std::string_view ttc_cell);

// The text a Diff shows for a write value of `key`.
std::string display(const Values& values, const Categories& categories, std::string_view key, std::string_view text);

// A new product's or combination's stock: `quantity`, else `quantityAdd`, else 0.
std::int64_t initial_quantity(const Values& values);
// A creation's reference and EAN13: the key cell gives the one matched on,
// the row's other value (or nothing) the other.
std::pair<std::string, std::string> new_codes(const Values& values, MatchKey key, const std::string& key_cell);

// The labels of the product-only fields the row fills, joined by ", ".
std::string ignored_for_combo(const Values& values);

// "{} « {} » non numérique" for a price that cannot be converted.
std::string not_numeric(Field field, std::string_view cell);

// Compact JSON text of a string.
std::string json_string(std::string_view text);

// A field a row changes on a matched product, in the raw texts of the write.
struct ProductChange {
  Field field;
  std::string key;
  std::string before;
  std::string after;
};

// One `plan` call.
class Planner {
 public:
  Planner(const Table& table, const Options& options, const PlanContext& context, std::size_t shown);
  Planned run();

 private:
  struct Row {
    std::size_t index;
    Line line;
    Values values;
    std::array<std::string_view, kFieldCount> cells{};  // trimmed, as typed
    bool detailed = true;                               // its line may be shown: fill its diffs
  };

  std::string_view key_label() const;
  std::optional<std::string_view> cell(std::size_t row, std::optional<std::size_t> column) const;
  std::string lookup_key(std::string_view text) const;
  void plan_row(Row& row);
  bool read_values(Row& row);
  void match(Row& row);
  void find_repeated_keys();
  void update_product(Row& row, const Product& product);
  void record_update(Row& row, const Product& product);
  void create_product(Row& row);
  void update_combination(Row& row, const Combination& combination);
  void create_combination(Row& row);
  void withdraw_waiting_creations();
  // Products by trimmed, lowercased reference (combination parents).
  const std::unordered_map<std::string, std::vector<const Product*>>& products_by_reference() const {
    return options_.key == MatchKey::Reference ? products_by_key_ : products_by_reference_;
  }

  const Table& table_;
  const Table::Rows rows_;
  const Options& options_;
  const PlanContext& context_;
  const std::size_t shown_;
  CategoryMemo memo_;
  Planned out_;

  std::array<std::optional<std::size_t>, kFieldCount> columns_{};  // first column of each field
  std::unordered_map<std::string, std::vector<const Product*>> products_by_key_;
  std::unordered_map<std::string, std::vector<const Combination*>> combos_by_key_;
  std::unordered_map<std::uint64_t, const Product*> products_by_id_;
  std::unordered_map<std::string, std::vector<const Product*>> products_by_reference_;  // matched on EAN only
  std::vector<ProductChange> changes_;                                        // one row's, reused from row to row
  std::vector<std::string> row_keys_;                                         // each row's key, trimmed and lowercased
  std::vector<bool> repeated_;                                                // the row's key is on another row too
  std::unordered_map<std::string_view, std::vector<std::uint64_t>> repeats_;  // lines of each repeated key
  std::unordered_map<std::uint64_t, std::vector<const Combination*>> combos_by_product_;
  std::map<std::pair<std::uint64_t, Ids>, std::uint64_t> planned_combos_;
};

}  // namespace tavo_import::plan::detail
