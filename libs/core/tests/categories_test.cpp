/*
 * Checks the rules that turn a product's categories and one requested change into a
 * before-and-after line. A change that alters nothing yields no line, and one that would leave the
 * product in a bad state yields a line marked as blocked. A small helper that joins ids into text
 * is covered as well.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tavo_core/categories.hpp"

namespace tavo_core::categories {
namespace {

using Ids = std::vector<std::uint64_t>;

// Both sets come out sorted and without duplicates, so {5, 2, 5} plus 10 reads {2, 5} to {2, 5,
// 10}. A given default joins the set by itself: replacing with an empty list and default 9 gives
// {9}. Removing everything reports NoCategoryLeft, although the default is gone too. A default
// outside the set is not reported when nothing else changes.
TEST(CategoryRules, PlanCategories) {
  struct Case {
    const char* what;
    Ids current;
    std::uint64_t current_default;
    CategoryOp op;
    std::optional<CategoryLine> expected;
  };
  const Case cases[] = {
      {"add what is there", {2, 5}, 2, {CategoryMode::Add, {5}, std::nullopt}, std::nullopt},
      {"add with default", {2}, 2, {CategoryMode::Add, {7}, 7}, CategoryLine{{2}, {2, 7}, 2, 7, std::nullopt}},
      {"remove the default",
       {2, 5},
       2,
       {CategoryMode::Remove, {2}, std::nullopt},
       CategoryLine{{2, 5}, {5}, 2, 2, Blocked::DefaultRemoved}},
      {"remove everything",
       {2, 5},
       2,
       {CategoryMode::Remove, {2, 5}, std::nullopt},
       CategoryLine{{2, 5}, {}, 2, 2, Blocked::NoCategoryLeft}},
      {"replace by default only", {2}, 2, {CategoryMode::Replace, {}, 9}, CategoryLine{{2}, {9}, 2, 9, std::nullopt}},
      {"replace with default",
       {2},
       2,
       {CategoryMode::Replace, {3, 3, 1}, 3},
       CategoryLine{{2}, {1, 3}, 2, 3, std::nullopt}},
      {"replace keeping default",
       {2},
       2,
       {CategoryMode::Replace, {3, 3, 1}, std::nullopt},
       CategoryLine{{2}, {1, 3}, 2, 2, Blocked::DefaultRemoved}},
      {"stray default, nothing else", {4, 5}, 9, {CategoryMode::Add, {4}, std::nullopt}, std::nullopt},
      {"duplicates in the product",
       {5, 2, 5},
       2,
       {CategoryMode::Add, {10}, std::nullopt},
       CategoryLine{{2, 5}, {2, 5, 10}, 2, 2, std::nullopt}},
      {"only the default changes",
       {2, 9},
       2,
       {CategoryMode::Add, {}, 9},
       CategoryLine{{2, 9}, {2, 9}, 2, 9, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(plan_categories(c.current, c.current_default, c.op), c.expected) << c.what;
}

// The order given is kept, since this helper does not sort.
TEST(CategoryRules, IdsToText) {
  EXPECT_EQ(ids_to_text(Ids{1, 22, 333}), "1,22,333");
  EXPECT_EQ(ids_to_text(Ids{}), "");
  EXPECT_EQ(ids_to_text(Ids{5, 2}), "5,2");
}

}  // namespace
}  // namespace tavo_core::categories
