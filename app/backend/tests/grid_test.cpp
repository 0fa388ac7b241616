/*
 * Checks how ranges of grid rows and loose product ids become selections, statistics, category
 * counts, positions and journal labels. The fixture fills a store in a temporary directory, moves
 * it into the catalog cache of a session and makes that session the current one, so no
 * synchronisation has to run first. The tests that work on rows share one query whose rows come
 * out in id order, so row n, counted from zero, holds product n + 1.
 */
#include <gtest/gtest.h>

#include "grid/grid.hpp"
#include "journal/journal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_store/testing/catalog_fixture.hpp"
#include "test_host.hpp"

namespace tavo_app_lib {
namespace {

using tavo_store::testing::category;
using tavo_store::testing::product;

// A session whose catalog cache holds five products in two categories.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tavo_store::Store::open(dir_.path() / "p1.db");
    ASSERT_TRUE(opened);
    auto& store = opened->store;
    ASSERT_TRUE(store.replace_categories(std::vector{category(2, 1, "Accueil", 1, 0), category(5, 2, "Thés", 2, 0)}));
    std::vector<tavo_connector::ProductRow> rows;
    for (std::uint64_t id = 1; id <= 5; ++id) rows.push_back(product(id, "Produit " + std::to_string(id)));
    // Index 2 is product 3, which ends up in both categories; the category counts below depend on
    // it.
    rows[2].category_ids = {2, 5};
    ASSERT_TRUE(store.apply_rows(rows));
    session_ = std::make_shared<catalog::Session>();
    session_->shop_profile.id = "p1";
    // The store moves into the cache here, so the `store` reference must not be used after this
    // line.
    session_->catalog_store = std::make_shared<tavo_engine::CatalogCache>(std::move(store));
    current_.replace(session_);
  }

  static tavo_store::GridQuery by_id() {
    auto query = tavo_base::json::read_value<tavo_store::GridQuery>(std::string_view(R"({"offset":0,"limit":100})"));
    EXPECT_TRUE(query) << query.error();
    return *query;
  }

  // Declared first and so destroyed last: the directory outlives the session whose database lies
  // in it.
  testing::TempDir dir_;
  catalog::Current current_;
  std::shared_ptr<catalog::Session> session_;
};

TEST_F(GridTest, SelectionJoinsRangesAndHiddenIds) {
  // Range ends are exclusive and cut to the grid: {0, 2} gives ids 1 and 2, {4, 99} gives only 5,
  // {3, 1} gives nothing. The hidden ids follow in the order given, even when repeated, but the
  // statistics count 1 once and leave out the unknown 99, hence 3 products.
  const auto selection = bulk::catalog_selection(current_, by_id(), {{0, 2}, {4, 99}, {3, 1}}, {99, 1});
  ASSERT_TRUE(selection) << selection.error().debug();
  EXPECT_EQ(selection->ids, (std::vector<std::uint64_t>{1, 2, 5, 99, 1}));
  EXPECT_EQ(
      tavo_base::json::write(*selection),
      R"({"ids":[1,2,5,99,1],"hidden":[99,1],"stats":{"count":3,"sumPrice":"30.00","avgPrice":"10.00","sumStock":15}})");
}

TEST_F(GridTest, SelectionRefusesMoreRangesThanProducts) {
  // No grid of five rows sends six ranges that select rows; ranges that
  // select nothing are not counted.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> six(6, {0, 1});
  const auto refused = bulk::catalog_selection(current_, by_id(), six, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), tavo_core::AppError::validation("sélection : plus de plages que de produits"));
  // A thousand ranges that start past the last row pass the limit, and the one real range picks
  // row 4, product 5.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> empty_ones(1000, {7, 9});
  empty_ones.emplace_back(4, 5);
  const auto selection = bulk::catalog_selection(current_, by_id(), empty_ones, {});
  ASSERT_TRUE(selection) << selection.error().debug();
  EXPECT_EQ(selection->ids, (std::vector<std::uint64_t>{5}));
}

TEST_F(GridTest, EmptySelectionHasZeroStatistics) {
  const auto selection = bulk::catalog_selection(current_, by_id(), {}, {});
  ASSERT_TRUE(selection);
  EXPECT_EQ(tavo_base::json::write(selection->stats), R"({"count":0,"sumPrice":"0","avgPrice":"0","sumStock":0})");
}

TEST_F(GridTest, CategoryCountsOwnAssociations) {
  // Product 3 counts in both categories and product 4 only in the first, hence 2 and 1 selected.
  const auto tree = bulk::category_tree(current_, {3, 4});
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->size(), 2u);
  EXPECT_EQ((*tree)[0].selected, 2u);
  EXPECT_EQ((*tree)[0].products, 5u);
  EXPECT_EQ((*tree)[1].selected, 1u);
  EXPECT_EQ((*tree)[1].products, 1u);
}

TEST_F(GridTest, PageAndPositionsAgree) {
  const auto page = catalog::catalog_query(current_, by_id());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 5u);
  // Positions come back in ascending order, not in the order asked: product 2 is at row 1 and
  // product 4 at row 3. An id the grid does not hold goes to `hidden`.
  const auto positions = bulk::catalog_positions(current_, by_id(), {4, 42, 2});
  ASSERT_TRUE(positions);
  EXPECT_EQ(positions->positions, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(positions->hidden, (std::vector<std::uint64_t>{42}));
}

TEST_F(GridTest, JournalLabelsBySource) {
  const std::vector<tavo_store::journal::LineRow> lines = {{3, "price", "1", "2", "ok", std::nullopt},
                                                           {99, "price", "1", "2", "ok", std::nullopt},
                                                           {5, "name", "a", "b", "ok", std::nullopt}};
  // The kind decides whether the ids in the lines are read as products or categories. Product 99
  // does not exist and gets no label.
  const auto products = bulk::line_labels(*session_, "texts", lines);
  ASSERT_TRUE(products);
  EXPECT_EQ(*products, (std::map<std::uint64_t, std::string>{{3, "REF-3 · Produit 3"}, {5, "REF-5 · Produit 5"}}));
  // Category 2 is labelled although no line names it, so this map is not limited to the ids of the
  // lines.
  const auto categories = bulk::line_labels(*session_, "category_texts", lines);
  EXPECT_EQ(*categories, (std::map<std::uint64_t, std::string>{{2, "Accueil"}, {5, "Thés"}}));
  for (const char* kind : {"order_state", "customer_newsletter", "group_delete", "cart_rules_purge", "export"}) {
    EXPECT_TRUE(bulk::line_labels(*session_, kind, lines)->empty()) << kind;
  }
}

}  // namespace
}  // namespace tavo_app_lib
