// The catalog cache's reads: grid pages, row ranges, positions, selection
// totals, snapshots, category counts and the stock report.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tavo_base/json.hpp"
#include "tavo_store/testing/catalog_fixture.hpp"

namespace tavo_store::testing {
namespace {

using Ids = std::vector<std::uint64_t>;

// Sets the window alone. Without a sort or a filter, the tests below expect the rows by ascending
// id.
GridQuery page(std::uint64_t offset, std::uint64_t limit) { return GridQuery{.offset = offset, .limit = limit}; }

// Keeps the order of the page, so a comparison with Ids checks the sort as well as the matches.
std::vector<std::uint64_t> row_ids(const GridPage& page) {
  std::vector<std::uint64_t> ids;
  for (const auto& row : page.rows) ids.push_back(row.id);
  return ids;
}

class GridReadTest : public CacheTest {
 protected:
  // Products 1..n named "Produit {id}".
  void fill(std::uint64_t n) {
    std::vector<ProductRow> rows;
    for (std::uint64_t id = 1; id <= n; ++id) rows.push_back(product(id, "Produit " + std::to_string(id)));
    write(rows);
  }
  // An error fails the test without ending it and gives an empty page. Tests that expect an error
  // call the store directly.
  GridPage read(const GridQuery& query) {
    auto result = store().query(query);
    EXPECT_TRUE(result.has_value()) << result.error().debug();
    return result.value_or(GridPage{});
  }
};

TEST_F(GridReadTest, PagesAreCappedWhileTheTotalCountsEveryMatch) {
  // An empty cache is not an error: it gives no rows and a total of 0.
  EXPECT_EQ(read(page(0, 10)), GridPage{});
  fill(1200);
  // The limit of 5000 is cut to 1000 rows, while the total still counts all 1200.
  GridPage big = read(page(0, 5000));
  EXPECT_EQ(big.total, 1200u);
  EXPECT_EQ(big.rows.size(), 1000u);
  // A limit of 0 reads no rows but still gives the total.
  EXPECT_EQ(read(page(0, 0)).total, 1200u);
  EXPECT_TRUE(read(page(0, 0)).rows.empty());
  EXPECT_TRUE(read(page(5000, 10)).rows.empty());
  // This offset does not fit a signed 64-bit integer, and adding the limit would wrap around to 9.
  // It must read as past the end.
  EXPECT_TRUE(read(page(UINT64_MAX, 10)).rows.empty());
  // Offsets start at 0: skipping 1198 rows leaves the last two.
  EXPECT_EQ(row_ids(read(page(1198, 10))), (Ids{1199, 1200}));
  // query_all ignores the query's window and the page cap, so offset 1100 and limit 1 change
  // nothing.
  auto all = store().query_all(page(1100, 1));
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->rows.size(), 1200u);
}

TEST_F(GridReadTest, RowsCarryTheCachedTextsAndFlags) {
  ProductRow free = product(3, "Échantillon", "0");
  free.active = false;
  free.image_id = 44;
  free.ean13 = "3760000000017";
  write({free, product(4, "Chaise")});
  GridPage result = read(page(0, 10));
  ASSERT_EQ(result.rows.size(), 2u);
  const GridRow& row = result.rows[0];
  // With a price of 0 there is nothing to take a margin of, so it has no value and is written as
  // null.
  EXPECT_EQ(row.margin, std::nullopt);
  EXPECT_FALSE(row.active);
  EXPECT_TRUE(result.rows[1].active);
  // Amounts are written as strings and keep their cached form, "0" beside "0.000000", while ids
  // and the quantity are JSON numbers.
  EXPECT_EQ(tavo_base::json::write(row),
            R"({"id":3,"reference":"REF-3","name":"Échantillon","category":"Accueil","price":"0",)"
            R"("priceTtc":"0.000000","wholesalePrice":"4.000000","margin":null,"quantity":5,)"
            R"("ean13":"3760000000017","active":false,"imageId":44})");
}

TEST_F(GridReadTest, SearchMatchesWordPrefixesAndTakesQuotesAsText) {
  ProductRow a = product(1, "Chaise \"Louis\" en chêne");
  // Searches look beyond the name: "ch-01" finds this reference, and "37600012" finds the second
  // product by the start of its ean13.
  a.reference = "CH-01";
  ProductRow b = product(2, "Table de chevet");
  b.ean13 = "3760001234567";
  write({a, b, product(3, "Lampe")});
  struct Case {
    std::string search;
    Ids ids;
  };
  // Case is ignored, and each word must begin some word of the product: "ch" finds both "Chaise"
  // and "chevet", but "chai LOU" only the first. OR, NEAR( and * are operators in SQLite's
  // full-text queries; here they must be taken as text, and so match nothing instead of failing.
  for (const auto& [search, ids] : std::vector<Case>{{"ch", {1, 2}},
                                                     {"chai LOU", {1}},
                                                     {"ch-01", {1}},
                                                     {"37600012", {2}},
                                                     {"\"Louis\"", {1}},
                                                     {"l'ou\"is", {}},
                                                     {"OR", {}},
                                                     {"NEAR(", {}},
                                                     {"*", {}}}) {
    SCOPED_TRACE(search);
    auto result = store().query(GridQuery{.search = search, .limit = 10});
    ASSERT_TRUE(result.has_value()) << result.error().debug();
    EXPECT_EQ(row_ids(*result), ids);
  }
}

TEST_F(GridReadTest, SearchesAreBoundedAndANulSeparatesWords) {
  write({product(1, "Chaise Louis")});
  // The length is explicit to keep the NUL: six letters, the NUL and five letters make 12.
  const std::string nul("chaise\0louis", 12);
  auto found = store().query(GridQuery{.search = nul, .limit = 10});
  ASSERT_TRUE(found.has_value()) << found.error().debug();
  EXPECT_EQ(row_ids(*found), (Ids{1}));

  std::string words;
  // Two hundred words is the most a search may hold; adding one more "ch" below makes 201, which
  // is refused.
  for (int i = 0; i < 200; ++i) words += "ch ";
  EXPECT_TRUE(store().query(GridQuery{.search = words, .limit = 10}).has_value());
  const auto too_long = tavo_core::AppError::validation("recherche trop longue");
  // Three ways past the limits: 201 words, 2001 letters, and 1001 letters followed by 1000 tabs.
  // The last shows that blanks count towards the length, since the letters alone would fit.
  const auto cases = {words + "ch", std::string(2001, 'e'), std::string(1001, 'e') + std::string(1000, '\t')};
  for (const std::string& search : cases) {
    EXPECT_EQ(store().query(GridQuery{.search = search, .limit = 10}).error(), too_long);
    // positions() must refuse the same searches as query(), or the grid and its selection would
    // disagree.
    EXPECT_EQ(store().positions(GridQuery{.search = search}, Ids{1}).error(), too_long);
  }
  // Two thousand letters, each a code point of two bytes, are still a search.
  std::string accents;
  for (int i = 0; i < 2000; ++i) accents += "\u00e9";
  // These are 4000 bytes, so a limit counted in bytes would refuse them.
  EXPECT_TRUE(store().query(GridQuery{.search = accents, .limit = 10}).has_value());
}

TEST_F(GridReadTest, ContainsMatchesWildcardsLiterally) {
  // The first name holds a percent sign, an underscore and a backslash as plain characters. The
  // other two are there to match by mistake if LIKE wildcards got through.
  write({product(1, "Remise 50%_\\ off"), product(2, "Remise 500 off"), product(3, "Remise 50x off")});
  auto query = [](std::string op, std::string value) {
    return GridQuery{.conditions = {{"name", std::move(op), std::move(value)}}, .limit = 10};
  };
  EXPECT_EQ(row_ids(read(query("contains", "50%_\\"))), (Ids{1}));
  // As a wildcard this would find all three names, since each has a 0.
  EXPECT_EQ(row_ids(read(query("contains", "0%"))), (Ids{1}));
  // A percent sign acting as a wildcard would match every name and leave this list empty.
  EXPECT_EQ(row_ids(read(query("notContains", "%"))), (Ids{2, 3}));
  // Taken literally, no name has an underscore right after "50"; as a wildcard it would stand for
  // the next character and match all three.
  EXPECT_EQ(row_ids(read(query("startsWith", "remise 50_"))), (Ids{}));
  EXPECT_EQ(row_ids(read(query("equals", "REMISE 500 OFF"))), (Ids{2}));
}

TEST_F(GridReadTest, FiltersAndSortsAgree) {
  ProductRow cheap = product(1, "b", "5");
  ProductRow mid = product(2, "A", "20.5", 0);
  mid.active = false;
  ProductRow dear = product(3, "c", "100", -2);
  dear.category_ids = {2, 8};
  // The same price as the first product in another spelling, to show that prices are compared by
  // value and not as text.
  ProductRow cheap_too = product(4, "d", "5.0");
  write({cheap, mid, dear, cheap_too});
  std::vector<CategoryRow> tree{category(2, 1, "Accueil", 1, 0), category(8, 2, "Sous", 2, 0),
                                category(9, 8, "Feuille", 3, 0)};
  ASSERT_TRUE(store().replace_categories(tree).has_value());
  // Linked only to category 9, which lies below 8, to tell a category from its subtree.
  ProductRow leaf = product(5, "e", "1");
  leaf.category_ids = {9};
  write({leaf});

  // Products 1 and 4 tie at 5, so the id decides. The descending sort below reverses the tie as
  // well and puts 4 before 1.
  EXPECT_EQ(row_ids(read(GridQuery{.sort = "price", .limit = 10})), (Ids{5, 1, 4, 2, 3}));
  EXPECT_EQ(row_ids(read(GridQuery{.sort = "price", .desc = true, .limit = 10})), (Ids{3, 2, 4, 1, 5}));
  // Names sort without regard to case: "A" comes before "b".
  EXPECT_EQ(row_ids(read(GridQuery{.sort = "name", .limit = 10})), (Ids{2, 1, 3, 4, 5}));
  EXPECT_EQ(row_ids(read(GridQuery{.active = false, .limit = 10})), (Ids{2}));
  // The quick filter takes negative stock too: product 2 has 0 and product 3 has -2.
  EXPECT_EQ(row_ids(read(GridQuery{.quick = "stockZero", .limit = 10})), (Ids{2, 3}));
  // The category alone, not its subtree; the subtree through the condition.
  EXPECT_EQ(row_ids(read(GridQuery{.category = 8, .limit = 10})), (Ids{3}));
  EXPECT_EQ(row_ids(read(GridQuery{.conditions = {{"categories", "in", "8"}}, .limit = 10})), (Ids{3, 5}));
  // The exact complement of the list above: products 3 and 5 are gone, the other three remain.
  EXPECT_EQ(row_ids(read(GridQuery{.conditions = {{"categories", "notIn", "8"}}, .limit = 10})), (Ids{1, 2, 4}));
  EXPECT_EQ(row_ids(read(GridQuery{.conditions = {{"id", "eq", "4"}}, .limit = 10})), (Ids{4}));
  // Price above 50 matches product 3, and quantity up to 0 matches 2 and 3. Joined by "or" they
  // give both, joined by "and" only 3.
  GridQuery either{.conditions = {{"price", "gt", "50"}, {"quantity", "lte", "0"}}, .any = true, .limit = 10};
  EXPECT_EQ(row_ids(read(either)), (Ids{2, 3}));
  either.any = false;
  EXPECT_EQ(row_ids(read(either)), (Ids{3}));
  // An empty margin needs a price of 0, as in the free sample above, and no product here has one.
  EXPECT_EQ(row_ids(read(GridQuery{.conditions = {{"margin", "empty", ""}}, .limit = 10})), (Ids{}));
}

TEST_F(GridReadTest, EveryKindOfConditionRunsAgainstTheCache) {
  ProductRow a = product(1, "a");
  a.image_id = 9;
  a.date_upd = "2024-05-01 10:00:00";
  ProductRow b = product(2, "b");
  b.date_upd = "2024-04-30 23:59:59";
  b.active = false;
  write({a, b});
  struct Case {
    Condition condition;
    Ids ids;
  };
  // A fixture product sells at 10, or 12 with tax, and costs 4, so its margin is (10 - 4) / 10 =
  // 60 percent and sits right on the "gte" bound. A bare date means the start of its day: 10:00 on
  // 1 May is already after "2024-05-01". The lastDays case finds nothing because both dates are
  // long past.
  std::vector<Case> cases{
      {{"hasImage", "is", "true"}, {1}},           {{"active", "is", "false"}, {2}},
      {{"dateUpd", "after", "2024-05-01"}, {1}},   {{"dateUpd", "before", "2024-05-01"}, {2}},
      {{"dateUpd", "lastDays", "7"}, {}},          {{"priceTtc", "eq", "12"}, {1, 2}},
      {{"margin", "gte", "60"}, {1, 2}},           {{"taxRate", "lt", "20"}, {}},
      {{"category", "equals", "accueil"}, {1, 2}}, {{"ean13", "empty", ""}, {1, 2}},
  };
  for (const auto& [condition, ids] : cases) {
    SCOPED_TRACE(condition.field + " " + condition.op + " " + condition.value);
    auto result = store().query(GridQuery{.conditions = {condition}, .limit = 10});
    ASSERT_TRUE(result.has_value()) << result.error().debug();
    EXPECT_EQ(row_ids(*result), ids);
  }
}

TEST_F(GridReadTest, TotalsFollowEveryChangeOfTheCache) {
  fill(5);
  GridQuery query{.conditions = {{"categories", "in", "8"}}, .limit = 10};
  GridQuery everything{.limit = 10};
  // Both totals are read before the first change and again after the later ones, so a count kept
  // too long would show up as the old number.
  EXPECT_EQ(read(query).total, 0u);
  EXPECT_EQ(read(everything).total, 5u);

  ProductRow linked = product(6, "Lié");
  linked.category_ids = {8};
  write({linked});
  EXPECT_EQ(read(query).total, 1u);
  EXPECT_EQ(read(everything).total, 6u);

  // A category below 8 brings its products into the subtree.
  ProductRow below = product(7, "Dessous");
  below.category_ids = {9};
  write({below});
  EXPECT_EQ(read(query).total, 1u);
  // Only the tree changes here, not the products: category 9 moves under 8, and product 7 joins
  // product 6 in the count.
  ASSERT_TRUE(store().replace_categories(std::vector{category(8, 2, "Haut", 2, 0), category(9, 8, "Bas", 3, 0)}));
  EXPECT_EQ(read(query).total, 2u);

  // Another connection to the same file (another session of the shop).
  {
    // This delete bypasses the store, which has to notice it from the database itself.
    auto other = sqlite::Database::open(path());
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE(other->exec("DELETE FROM products WHERE id = 6").has_value());
  }
  EXPECT_EQ(read(query).total, 1u);
  EXPECT_EQ(read(everything).total, 6u);
  // Six products were left after the delete from outside; removing two more gives 4.
  ASSERT_TRUE(store().remove_products(std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(read(everything).total, 4u);
  // Another value of the same condition is another count.
  query.conditions[0].value = "9";
  EXPECT_EQ(read(query).total, 1u);
}

// Deep windows and positions are read from the query's whole order once it
// is kept: every write, through this store or another connection, makes
// them read again.
TEST_F(GridReadTest, DeepWindowsAndPositionsFollowEveryChangeOfTheCache) {
  fill(3000);
  GridQuery deep{.sort = "id", .desc = true, .offset = 2500, .limit = 3};
  // Checks one state of the cache in three ways that must agree: the page, the position of product
  // 500, and the ids of the same rows. The page is read three times so that both the first read
  // and the repeated ones are covered.
  auto expect_deep = [&](const Ids& window, std::uint64_t position_of_500, std::uint64_t total) {
    for (int read_again = 0; read_again < 3; ++read_again) {
      GridPage page = read(deep);
      EXPECT_EQ(row_ids(page), window);
      EXPECT_EQ(page.total, total);
    }
    EXPECT_EQ(store().positions(deep, Ids{500}).value().positions, (Ids{position_of_500}));
    // Ranges leave out their end, so 2500 to 2503 is the same three rows as the page.
    EXPECT_EQ(store().ids_at(deep, std::vector<RowRange>{{2500, 2503}}).value(), window);
  };
  // In descending order 2500 products come before id 500, so it sits at position 2500.
  expect_deep({500, 499, 498}, 2500, 3000);
  write({product(3001, "Nouveau")});
  // The new highest id goes in front and moves the others down by one: the window starts at 501,
  // and 500 is now at 2501.
  expect_deep({501, 500, 499}, 2501, 3001);
  {
    auto other = sqlite::Database::open(path());
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE(other->exec("DELETE FROM products WHERE id = 3001").has_value());
  }
  expect_deep({500, 499, 498}, 2500, 3000);
  ASSERT_TRUE(store().remove_products(std::vector<std::uint64_t>{2999}));
  // 2999 stood before the window, so its removal moves the rows up by one, and the window now
  // starts at 499.
  expect_deep({499, 498, 497}, 2499, 2999);
}

TEST_F(GridReadTest, SelectionAtReadsTheRangesThenTheHiddenIds) {
  fill(11);
  // Without a sort field, desc reverses the id order: row 0 is product 11 and row 10 is product 1.
  GridQuery query{.desc = true};
  RangeSelection nothing = store().selection_at(query, {}, {}).value();
  // An empty selection gives plain "0" amounts, without decimals.
  EXPECT_EQ(nothing, (RangeSelection{{}, {0, "0", "0", 0}}));
  // Ends are left out: the first two ranges give 11, 10 and 10, 9. The third is cut at the last
  // row and gives 2, 1, and the reversed one gives nothing.
  std::vector<RowRange> ranges{{0, 2}, {1, 3}, {9, 20}, {5, 4}};
  Ids hidden{404, 11, 3, 3};
  RangeSelection selection = store().selection_at(query, ranges, hidden).value();
  // The ids keep repeats and the unknown 404, in the order of the ranges and then of the hidden
  // list.
  EXPECT_EQ(selection.ids, (Ids{11, 10, 10, 9, 2, 1, 404, 11, 3, 3}));
  // The totals take each known product once: 11, 10, 9, 2, 1 and 3 are six, at a price of 10 and a
  // stock of 5.
  EXPECT_EQ(selection.stats, (SelectionStats{6, "60.00", "10.00", 30}));
}

TEST_F(GridReadTest, SelectionCountsEachRowOnceWhateverTheOverlaps) {
  fill(200);
  // The fixed seed gives the same ranges on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<RowRange> ranges;
  std::set<std::uint64_t> covered;
  for (int n = 0; n < 3000; ++n) {
    // Starts go up to 229, so some ranges lie wholly past the 200 rows.
    const std::uint64_t start = random() % 230;
    const std::uint64_t end = start + (random() % 12);  // empty ones too
    // One range in fifty ends at half its start, which reverses it unless the start is 0.
    ranges.emplace_back(start, n % 50 == 0 ? start / 2 : end);
    // The reference answer, built row by row: the set drops overlaps, the cut at 200 drops rows
    // that do not exist, and a reversed range adds nothing.
    for (std::uint64_t at = start; at < std::min<std::uint64_t>(ranges.back().second, 200); ++at) covered.insert(at);
  }
  const RangeSelection selection = store().selection_at(GridQuery{}, ranges, {}).value();
  EXPECT_EQ(selection.stats.count, covered.size());
  // Each product has a stock of 5, so a row counted twice would show here as well.
  EXPECT_EQ(selection.stats.sum_stock, static_cast<std::int64_t>(5 * covered.size()));
}

TEST_F(GridReadTest, IdsAtReadsRangesInTheQueryOrder) {
  fill(11);
  std::vector<RowRange> ranges{{0, 2}, {10, 12}, {5, 3}};
  // The query's limit of 0 has no effect; the ranges alone choose the rows. The second is cut
  // after product 11 and the reversed one is empty.
  EXPECT_EQ(store().ids_at(page(0, 0), ranges).value(), (Ids{1, 2, 11}));
  GridQuery reversed{.desc = true};
  std::vector<RowRange> overlapping{{0, 2}, {1, 3}};
  // Row 1 lies in both ranges, so product 10 comes twice: overlaps are not merged.
  EXPECT_EQ(store().ids_at(reversed, overlapping).value(), (Ids{11, 10, 10, 9}));
}

TEST_F(GridReadTest, PositionsFollowTheFilterAndTheSort) {
  fill(10);
  GridQuery query{.conditions = {{"id", "ne", "7"}}, .sort = "id", .desc = true};
  // Product 5 passes the filter, 7 is filtered out and 999 does not exist.
  Ids selection{5, 7, 999, 7};
  auto result = store().positions(query, selection);
  ASSERT_TRUE(result.has_value()) << result.error().debug();
  EXPECT_EQ(result->positions, (Ids{4}));  // 10, 9, 8, 6, 5
  // Filtered and unknown ids are reported alike, in the order given and with their repeats.
  EXPECT_EQ(result->hidden, (Ids{7, 999, 7}));
  // The positions are the rows of the page the grid reads.
  query.offset = 4;
  query.limit = 1;
  EXPECT_EQ(row_ids(read(query)), (Ids{5}));

  auto none = store().positions(query, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, RowPositions{});
}

TEST_F(GridReadTest, SelectionStatsSumExactlyAndRoundHalfEven) {
  ProductRow a = product(1, "a", "10.000000", 3);
  ProductRow b = product(2, "b", "20.500000", -1);
  ProductRow c = product(3, "c", "0.005");
  ProductRow d = product(4, "d", "0.010");
  ProductRow e = product(5, "e", "0.125");
  write({a, b, c, d, e});
  struct Case {
    Ids ids;
    SelectionStats stats;
  };
  // A repeated id counts once and an unknown one not at all. 0.005 + 0.010 is exactly 0.015, a tie
  // that goes to the even 0.02, and its average 0.0075 rounds to 0.01. The single 0.125 is a tie
  // as well and goes down to the even 0.12. Binary floating point could not hold such ties
  // exactly.
  std::vector<Case> cases{
      {{}, {0, "0", "0", 0}},
      {{1, 2}, {2, "30.50", "15.25", 2}},
      {{1, 2, 2, 404}, {2, "30.50", "15.25", 2}},
      {{3, 4}, {2, "0.02", "0.01", 10}},
      {{5}, {1, "0.12", "0.12", 5}},
  };
  for (const auto& c : cases) {
    auto stats = store().selection_stats(c.ids);
    ASSERT_TRUE(stats.has_value()) << stats.error().debug();
    EXPECT_EQ(*stats, c.stats) << ::testing::PrintToString(c.ids);
  }
  EXPECT_EQ(tavo_base::json::write(store().selection_stats(Ids{1, 2}).value()),
            R"({"count":2,"sumPrice":"30.50","avgPrice":"15.25","sumStock":2})");
}

TEST_F(GridReadTest, PlainIdLists) {
  EXPECT_TRUE(store().all_ids()->empty());
  ProductRow other = product(2, "b");
  // The default category is 8, though the product is also linked to 2. ids_in_category(2) must
  // leave it out, so it goes by the default category and not by the links.
  other.category_id = 8;
  other.category_ids = {2, 8};
  write({product(3, "c"), other, product(1, "a")});
  EXPECT_EQ(store().all_ids().value(), (Ids{1, 2, 3}));
  auto in_home = store().ids_in_category(2).value();
  // Sorted first, so that the check does not depend on the order the store returns.
  std::sort(in_home.begin(), in_home.end());
  EXPECT_EQ(in_home, (Ids{1, 3}));
  EXPECT_TRUE(store().ids_in_category(9)->empty());
}

// --- planner reads --------------------------------------------------------

using PlannerReadTest = CacheTest;

TEST_F(PlannerReadTest, SnapshotsReadCachedValuesLeniently) {
  ProductRow a = product(5, "Chaise", "12.50", -3);
  a.category_ids = {12, 2, 7};
  a.ean13 = "0123";
  ProductRow b = product(3, "Table");
  b.category_ids = {};
  write({a, b});
  // A second connection puts odd texts straight into the cached columns: an exponent, a word and
  // an empty string.
  auto db = sqlite::Database::open(path());
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->exec("UPDATE products SET wholesale_price = '1.5E2', tax_rate = 'abc' WHERE id = 5; "
                       "UPDATE products SET wholesale_price = '' WHERE id = 3")
                  .has_value());

  auto snapshots = store().snapshots(Ids{5, 3, 5, 404});
  ASSERT_TRUE(snapshots.has_value()) << snapshots.error().debug();
  // The repeated 5 is read once and the unknown 404 is skipped. The result comes by id and not in
  // the order asked, so product 3 is first.
  ASSERT_EQ(snapshots->size(), 2u);
  const Snapshot& table = (*snapshots)[0];
  const Snapshot& chair = (*snapshots)[1];
  EXPECT_EQ(table.id, 3u);
  EXPECT_TRUE(table.category_ids.empty());
  // An empty or unreadable amount reads as zero instead of failing the whole read, while '1.5E2'
  // is understood as 150.
  EXPECT_TRUE(table.wholesale_price.is_zero());
  EXPECT_EQ(chair.price.to_string(), "12.50");
  EXPECT_EQ(chair.wholesale_price, dec("150"));
  EXPECT_TRUE(chair.tax_rate.is_zero());
  EXPECT_EQ(chair.quantity, -3);
  // Given as 12, 2, 7 and read back in ascending order.
  EXPECT_EQ(chair.category_ids, (Ids{2, 7, 12}));
  EXPECT_EQ(chair.weight, "0.500000");
  EXPECT_EQ(chair.ean13, "0123");
  EXPECT_TRUE(chair.active);

  // Every product at once, in id order, each with only its own categories.
  ProductRow c = product(8, "Banc");
  // Without categories and last in id order, this product would show links carried over from the
  // one before it.
  c.category_ids = {};
  write({c});
  auto all = store().all_snapshots();
  ASSERT_TRUE(all.has_value()) << all.error().debug();
  EXPECT_EQ(*all, store().snapshots(Ids{3, 5, 8}).value());
  ASSERT_EQ(all->size(), 3u);
  EXPECT_TRUE(all->back().category_ids.empty());
}

TEST_F(PlannerReadTest, EanOwnersAreExactMatchesMinusTheExcluded) {
  ProductRow a = product(42, "a");
  a.ean13 = "3760000000017";
  ProductRow b = product(57, "b");
  b.ean13 = "3760000000017";
  ProductRow c = product(60, "c");
  // A leading zero makes another code: the comparison is on the text, not on the number.
  c.ean13 = "03760000000017";
  write({a, b, c, product(70, "d")});
  EXPECT_EQ(store().ean_used_by("3760000000017", Ids{}).value(),
            (std::vector<EanOwner>{{42, "REF-42"}, {57, "REF-57"}}));
  EXPECT_EQ(store().ean_used_by("3760000000017", Ids{42}).value(), (std::vector<EanOwner>{{57, "REF-57"}}));
  // The trailing blank is not trimmed, so it matches nobody.
  EXPECT_TRUE(store().ean_used_by("3760000000017 ", Ids{})->empty());
  EXPECT_EQ(store().ean_used_by("", Ids{}).value(), (std::vector<EanOwner>{{70, "REF-70"}}));
}

TEST_F(PlannerReadTest, EansUnderAPrefixAreOneRangeRead) {
  std::vector<ProductRow> rows;
  // Codes around the prefix: one stored twice, the prefix itself, a shorter one, the first
  // neighbour above and one with a leading zero.
  const char* codes[] = {"3760123450010", "3760123450010", "3760123459",     "376012345",
                         "37601234",      "3760123460016", "03760123450010", ""};
  std::uint64_t id = 1;
  for (const char* code : codes) {
    ProductRow row = product(id++, "p");
    row.ean13 = code;
    rows.push_back(row);
  }
  write(rows);
  // Each code comes once, in text order. The prefix itself belongs to the result; "3760123460016"
  // already lies past the last code that starts with it.
  EXPECT_EQ(store().eans_with_prefix("376012345").value(),
            (std::vector<std::string>{"376012345", "3760123450010", "3760123459"}));
  // An empty prefix gives no codes, rather than all of them.
  EXPECT_TRUE(store().eans_with_prefix("")->empty());
  // The percent sign is an ordinary character here, not a wildcard.
  EXPECT_TRUE(store().eans_with_prefix("3760%")->empty());
}

TEST_F(PlannerReadTest, CategoryTreeCountsOwnLinksOnly) {
  // Written out of id order, with "B" before "A" at the same position, so the expected list shows
  // that neither the written order nor the name decides.
  std::vector<CategoryRow> tree{category(8, 3, "Sous", 2, 0), category(3, 2, "B", 1, 1), category(4, 2, "A", 1, 1),
                                category(2, 0, "Racine", 0, 0)};
  tree[3].is_root = true;
  tree[0].active = false;
  ASSERT_TRUE(store().replace_categories(tree).has_value());
  ProductRow both = product(1, "a");
  both.category_ids = {3, 8};
  ProductRow only_sub = product(2, "b");
  only_sub.category_ids = {8};
  write({both, only_sub});

  // The repeated 1 counts once in the selected numbers, and the unknown 404 counts nowhere.
  auto nodes = store().category_tree(Ids{1, 1, 404});
  ASSERT_TRUE(nodes.has_value()) << nodes.error().debug();
  // Category 8 is linked to both products, one of them selected. Category 3 counts only product 1
  // and adds nothing from its child 8, and the root stays at 0.
  std::vector<CategoryNode> expected{
      {2, 0, "Racine", 0, true, true, 0, 0, 0},
      {3, 2, "B", 1, true, false, 1, 1, 1},
      {4, 2, "A", 1, true, false, 0, 1, 0},
      {8, 3, "Sous", 2, false, false, 1, 0, 2},
  };
  EXPECT_EQ(*nodes, expected);
  EXPECT_EQ(tavo_base::json::write(expected[3]),
            R"({"id":8,"parentId":3,"name":"Sous","depth":2,"active":false,"isRoot":false,"selected":1,)"
            R"("position":0,"products":2})");

  auto db = sqlite::Database::open(path());
  ASSERT_TRUE(db.has_value());
  // The tree is not read leniently: one negative depth makes the whole call fail.
  ASSERT_TRUE(db->exec("UPDATE categories SET depth = -1 WHERE id = 4").has_value());
  auto broken = store().category_tree(Ids{});
  ASSERT_FALSE(broken.has_value());
  // A search from position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(broken.error().text().rfind("cache local : ", 0), 0u);
}

TEST_F(PlannerReadTest, StockReportTotalsAndGroupsByDefaultCategory) {
  auto empty = store().stock_report();
  ASSERT_TRUE(empty.has_value()) << empty.error().debug();
  // An empty cache still gives a total line, filled with zeros, and an empty list of categories.
  EXPECT_EQ(tavo_base::json::write(*empty),
            R"({"total":{"label":"Total","products":0,"active":0,"units":0,"valueCost":0.0,"valueRetail":0.0,)"
            R"("outOfStock":0,"negative":0,"noCost":0},"byCategory":[]})");

  ProductRow a = product(1, "a", "10", 3);  // cost 4
  ProductRow b = product(2, "b", "20", -3);
  b.wholesale_price = dec("0.000000");
  ProductRow c = product(3, "c", "7.5", 2);
  c.category = "Jardin";
  c.active = false;
  write({a, b, c});
  auto report = store().stock_report();
  ASSERT_TRUE(report.has_value()) << report.error().debug();
  // Negative stock is not subtracted: units are 3 + 2, cost is 3 × 4 + 2 × 4 = 20 and retail is 3
  // × 10 + 2 × 7.5 = 45. Product b counts as out of stock, as negative and as without cost.
  EXPECT_EQ(report->total, (StockLine{"Total", 3, 2, 5, 20.0, 45.0, 1, 1, 1}));
  ASSERT_EQ(report->by_category.size(), 2u);
  EXPECT_EQ(report->by_category[0], (StockLine{"Accueil", 2, 2, 3, 12.0, 30.0, 1, 1, 1}));
  // The inactive product is missing only from the active count; its units and values are still
  // included.
  EXPECT_EQ(report->by_category[1], (StockLine{"Jardin", 1, 0, 2, 8.0, 15.0, 0, 0, 0}));
}

}  // namespace
}  // namespace tavo_store::testing
