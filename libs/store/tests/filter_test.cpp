/*
 * Checks the SQL text, ordering and named parameters that grid queries and single conditions are
 * turned into. Whole queries go through Filter::from, while the parameterised suite calls
 * condition_sql directly with one condition and a fixed index. No database is opened and the
 * strings are compared exactly, so even a change of spacing or clause order fails here. Input that
 * cannot be used is expected to drop out quietly, leaving the rest of the query standing.
 */
#include "tavo_store/filter.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace tavo_store {
namespace {

GridQuery empty_query() { return GridQuery{}; }

TEST(FilterTest, EmptyQuerySortsByIdWithNoClauseAndNoParams) {
  Filter filter = Filter::from(empty_query());
  EXPECT_EQ(filter.where_sql, "");
  // The id tie-breaker is appended whatever the sort, so the default sort by id names it twice.
  EXPECT_EQ(filter.order_by, "ORDER BY id ASC, id ASC");
  EXPECT_TRUE(filter.params().empty());
  EXPECT_EQ(filter.tests, 0u);
}

TEST(FilterTest, ConditionsJoinWithTheirOwnIndexesWhenOneIsDropped) {
  GridQuery query;
  // The space in "1 234,5" groups digits and the comma is the decimal mark, giving 1234.5. "nom"
  // is not a known field, so the middle condition drops out. The last one still binds :c2, its
  // place in the query, and :c1 is never used.
  query.conditions = {{"price", "gt", "1 234,5"}, {"nom", "eq", "x"}, {"quantity", "lt", "3"}};
  Filter filter = Filter::from(query);
  EXPECT_EQ(filter.where_sql, "WHERE (CAST(price AS REAL) > :c0 AND quantity < :c2)");
  std::vector<NamedValue> expected{{":c0", 1234.5}, {":c2", 3.0}};
  EXPECT_EQ(filter.params(), expected);
  EXPECT_EQ(filter.tests, 2u);  // the dropped condition is no test

  // With a single condition left there is nothing to join, so "any" gives the same text as "all",
  // parentheses included.
  query.any = true;
  query.conditions.resize(1);
  EXPECT_EQ(Filter::from(query).where_sql, "WHERE (CAST(price AS REAL) > :c0)");
  EXPECT_EQ(Filter::from(query).tests, 1u);
}

TEST(FilterTest, ClausesComeInOrderAndParamsFollowThem) {
  GridQuery query;
  // Spaces, tabs and the no-break space all separate words, and the blanks at both ends give no
  // empty word.
  query.search = "  chaise \t  bois\u00a0 ";
  query.active = false;
  query.quick = "belowCost";
  query.category = 12;
  query.conditions = {{"name", "contains", "pin"}};
  query.sort = "name";
  query.desc = true;
  Filter filter = Filter::from(query);
  EXPECT_EQ(filter.where_sql,
            "WHERE id IN (SELECT rowid FROM products_fts WHERE products_fts MATCH :fts) AND active = :active AND "
            "CAST(price AS REAL) < CAST(wholesale_price AS REAL) AND id IN (SELECT product_id FROM "
            "product_categories WHERE category_id = :category) AND (name LIKE '%' || :c0 || '%' ESCAPE '\\')");
  // Descending order applies to the tie-breaker as well as to the chosen column.
  EXPECT_EQ(filter.order_terms, "name COLLATE NOCASE DESC, id DESC");
  // Parameters follow the order of their clauses. belowCost compares two columns and so binds
  // nothing, and active = false is bound as the integer 0.
  std::vector<NamedValue> expected{{":fts", std::string("\"chaise\"* \"bois\"*")},
                                   {":active", std::int64_t{0}},
                                   {":category", std::int64_t{12}},
                                   {":c0", std::string("pin")}};
  EXPECT_EQ(filter.params(), expected);
  // Search, active flag, quick filter, category and the one condition make five.
  EXPECT_EQ(filter.tests, 5u);
}

TEST(FilterTest, SearchWordsAreQuotedPrefixesWithQuotesDoubled) {
  EXPECT_EQ(fts_expression("   \t "), std::nullopt);
  EXPECT_EQ(fts_expression(""), std::nullopt);
  // A double quote inside a word is doubled so that it stays part of the quoted FTS string; the
  // star after the closing quote asks for a prefix match.
  EXPECT_EQ(fts_expression("a\"b  c"), "\"a\"\"b\"* \"c\"*");
  // A blank search adds no clause, so it shows every row and not none.
  EXPECT_EQ(Filter::from(GridQuery{.search = "  "}).where_sql, "");
}

TEST(FilterTest, QuickFiltersAndSortKeys) {
  struct Case {
    std::optional<std::string> quick;
    std::string where;
  };
  // Keys are compared with case: "stockzero" is unknown and filters nothing, just like an absent
  // key.
  for (const auto& [quick, where] : std::vector<Case>{{"noEan", "WHERE ean13 = ''"},
                                                      {"stockZero", "WHERE quantity <= 0"},
                                                      {"stockzero", ""},
                                                      {std::nullopt, ""}}) {
    EXPECT_EQ(Filter::from(GridQuery{.quick = quick}).where_sql, where) << quick.value_or("null");
  }
  struct SortCase {
    std::optional<std::string> sort;
    std::string terms;
  };
  // An unknown sort key falls back to id. "weight" and "dateUpd" are fields a condition may test,
  // yet they are not sort keys.
  for (const auto& [sort, terms] : std::vector<SortCase>{{"reference", "reference ASC, id ASC"},
                                                         {"priceTtc", "CAST(price_ttc AS REAL) ASC, id ASC"},
                                                         {"weight", "id ASC, id ASC"},
                                                         {"dateUpd", "id ASC, id ASC"},
                                                         {std::nullopt, "id ASC, id ASC"}}) {
    EXPECT_EQ(Filter::from(GridQuery{.sort = sort}).order_terms, terms) << sort.value_or("null");
  }
}

// One condition: its rendering and bound value, or nothing when it is left
// out.
struct ConditionCase {
  Condition condition;
  // Empty when the condition is expected to be left out altogether.
  std::optional<std::string> sql;
  // Empty when the SQL is expected to bind no parameter.
  std::optional<SqlValue> value;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the case in its
// messages.
void PrintTo(const ConditionCase& c, std::ostream* out) {
  *out << c.condition.field << " " << c.condition.op << " \"" << c.condition.value << "\"";
}

class ConditionSqlTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionSqlTest, Renders) {
  const auto& c = GetParam();
  // Index 3 makes the parameter name :c3, which shows that the name comes from the argument and
  // not from a fixed start at 0.
  auto rendered = condition_sql(3, c.condition);
  if (!c.sql) {
    EXPECT_EQ(rendered, std::nullopt);
    return;
  }
  const std::string& sql = *c.sql;
  if (!rendered) {
    // Records the failure and returns, because the lines below dereference the result.
    ADD_FAILURE() << "left out: " << sql;
    return;
  }
  const ConditionSql& got = *rendered;
  EXPECT_EQ(got.sql, sql);
  if (c.value) {
    // ASSERT and not EXPECT: the next lines read params[0].
    ASSERT_EQ(got.params.size(), 1u);
    EXPECT_EQ(got.params[0].name, ":c3");
    EXPECT_EQ(got.params[0].value, *c.value);
  } else {
    EXPECT_TRUE(got.params.empty());
  }
}

// The walk starts at the bound category itself and goes down through its children. UNION drops ids
// already seen, so it ends even if parent links form a loop. The line break and indentation belong
// to the compared text.
const std::string kTreeIn =
    "id IN (SELECT product_id FROM product_categories WHERE category_id IN\n"
    "                     (WITH RECURSIVE t(id) AS (SELECT :c3 UNION SELECT c.id FROM categories c JOIN t ON "
    "c.parent_id = t.id) SELECT id FROM t))";

// Numbers are trimmed and bound as doubles, so " -1.5e2 " gives -150.0 and id 42 gives 42.0. Text
// has %, _ and the backslash escaped, so they match literally. A flag is 1 only for exactly "true"
// after trimming; "True" gives 0. Dates are checked by shape alone: 2024-13-99 passes, 2024-5-1
// does not. "+30" days becomes the modifier "-30 days", while 4294967296 (2^32) is refused.
// 9223372036854775808 is one above the largest signed 64-bit value. substr(3) cuts "id " so that
// NOT can go before IN.
INSTANTIATE_TEST_SUITE_P(
    Filter, ConditionSqlTest,
    ::testing::Values(
        // numbers
        ConditionCase{{"id", "eq", "42"}, "id = :c3", 42.0},
        ConditionCase{{"weight", "gte", " -1.5e2 "}, "CAST(weight AS REAL) >= :c3", -150.0},
        ConditionCase{{"price", "lte", "1\u00a0000,25"}, "CAST(price AS REAL) <= :c3", 1000.25},
        ConditionCase{{"price", "ne", "+3"}, "CAST(price AS REAL) <> :c3", 3.0},
        ConditionCase{{"price", "eq", ""}, std::nullopt, std::nullopt},
        ConditionCase{{"price", "eq", "abc"}, std::nullopt, std::nullopt},
        ConditionCase{{"price", "eq", "nan"}, std::nullopt, std::nullopt},
        ConditionCase{{"price", "eq", "1e"}, std::nullopt, std::nullopt},
        ConditionCase{{"margin", "empty", "ignored"}, "CAST(margin AS REAL) IS NULL", std::nullopt},
        ConditionCase{{"price", "between", "1"}, std::nullopt, std::nullopt},
        ConditionCase{{"Price", "eq", "1"}, std::nullopt, std::nullopt},
        // texts
        ConditionCase{
            {"name", "contains", " 5%_\\ "}, "name LIKE '%' || :c3 || '%' ESCAPE '\\'", std::string("5\\%\\_\\\\")},
        ConditionCase{
            {"reference", "notContains", "a"}, "reference NOT LIKE '%' || :c3 || '%' ESCAPE '\\'", std::string("a")},
        ConditionCase{{"category", "startsWith", "Ch"}, "category LIKE :c3 || '%' ESCAPE '\\'", std::string("Ch")},
        ConditionCase{{"name", "equals", " 50%  "}, "name = :c3 COLLATE NOCASE", std::string("50%")},
        ConditionCase{{"name", "notEquals", "x"}, "name <> :c3 COLLATE NOCASE", std::string("x")},
        ConditionCase{{"name", "equals", "   "}, std::nullopt, std::nullopt},
        ConditionCase{{"ean13", "empty", ""}, "ean13 = ''", std::nullopt},
        ConditionCase{{"ean13", "notEmpty", ""}, "ean13 <> ''", std::nullopt},
        // flags
        ConditionCase{{"active", "is", "true"}, "active = 1", std::nullopt},
        ConditionCase{{"active", "is", "True"}, "active = 0", std::nullopt},
        ConditionCase{{"hasImage", "is", " true "}, "(image_id > 0) = 1", std::nullopt},
        ConditionCase{{"active", "eq", "true"}, std::nullopt, std::nullopt},
        // dates
        ConditionCase{{"dateUpd", "after", "2024-05-01T10:00"}, "date_upd >= :c3", std::string("2024-05-01")},
        ConditionCase{{"dateUpd", "before", "2024-13-99"}, "date_upd < :c3", std::string("2024-13-99")},
        ConditionCase{{"dateUpd", "after", "2024-5-1"}, std::nullopt, std::nullopt},
        ConditionCase{
            {"dateUpd", "lastDays", "+30"}, "date_upd >= datetime('now', 'localtime', :c3)", std::string("-30 days")},
        ConditionCase{{"dateUpd", "lastDays", "-30"}, std::nullopt, std::nullopt},
        ConditionCase{{"dateUpd", "lastDays", "4294967296"}, std::nullopt, std::nullopt},
        // category tree
        ConditionCase{{"categories", "in", "12"}, kTreeIn, std::int64_t{12}},
        ConditionCase{{"categories", "notIn", "-12"}, "id NOT " + kTreeIn.substr(3), std::int64_t{-12}},
        ConditionCase{{"categories", "in", "-"}, std::nullopt, std::nullopt},
        ConditionCase{{"categories", "in", "9223372036854775808"}, std::nullopt, std::nullopt}));

}  // namespace
}  // namespace tavo_store
