#pragma once
// The catalogue grid's query turned into SQL over the catalog cache: one
// WHERE clause, one ORDER BY and the values to bind by name. Every value the
// user typed travels as a bound parameter; the SQL text holds only fixed
// fragments and the literals 0 and 1. The page, the row ranges, the
// positions and the export all go through this one translation, so a row
// has the same place and visibility in every view of a query.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_store/grid_query.hpp"

namespace tavo_store {

// A value bound to an SQLite parameter: integer, real or text.
using SqlValue = std::variant<std::int64_t, double, std::string>;

struct NamedValue {
  std::string name;  // ":c0", ":fts", …
  SqlValue value;

  bool operator==(const NamedValue&) const = default;
};

// One rendered condition: its SQL fragment and at most one named value.
struct ConditionSql {
  std::string sql;
  std::vector<NamedValue> params;

  bool operator==(const ConditionSql&) const = default;
};

// Renders the condition at `index` of the query's list, or nothing when its
// field, operator or value cannot be used. The parameter is named after the
// index, so a dropped condition never renames the ones after it.
std::optional<ConditionSql> condition_sql(std::size_t index, const Condition& condition);

struct Filter {
  // "WHERE …" or empty.
  std::string where_sql;
  // "{expression} {dir}, id {dir}": the id breaks ties, so a row's place is
  // total and stable for a query.
  std::string order_terms;
  // "ORDER BY " + order_terms.
  std::string order_by;
  // The full-text expression, when the search holds a word.
  std::optional<std::string> fts;
  std::optional<bool> active;
  std::optional<std::uint64_t> category;
  // The values of the rendered conditions, in condition order.
  std::vector<NamedValue> condition_params;
  // How many tests a row must pass: the clauses, counting each rendered
  // condition on its own.
  std::size_t tests = 0;

  // Never fails: what cannot be used is left out.
  static Filter from(const GridQuery& query);

  // Every value to bind, in order: ":fts", ":active", ":category" (each when
  // present), then the conditions' values. Every name occurs in where_sql.
  std::vector<NamedValue> params() const;
};

// The search text as an FTS5 expression: each white-space separated word as
// a quoted prefix string ("word"*), joined by spaces; nothing without words.
// A NUL separates words like a space.
std::optional<std::string> fts_expression(std::string_view search);

// The longest search the full-text index is asked (its query parser slows
// down much faster than the text grows): beyond either bound the search is
// refused with Validation "recherche trop longue".
inline constexpr std::size_t kMaxSearchWords = 200;
inline constexpr std::size_t kMaxSearchCodePoints = 2000;
std::optional<tavo_core::AppError> check_search(std::string_view search);

}  // namespace tavo_store
