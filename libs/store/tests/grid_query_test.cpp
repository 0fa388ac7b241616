/*
 * Reads grid queries and their conditions from JSON and checks the defaults, the accepted shapes
 * and the exact text of refusals. Both types can come as an object with named fields or as an
 * array in field order, and the array has to be complete. The messages are compared word for word,
 * so a change in wording fails here.
 */
#include "tavo_store/grid_query.hpp"

#include <gtest/gtest.h>

#include "tavo_base/testing/read_error.hpp"

namespace json = tavo_base::json;
using tavo_store::Condition;
using tavo_store::GridQuery;

namespace {

using tavo_base::testing::error_of;

TEST(GridQueryArgs, OffsetAndLimitAloneGiveTheDefaults) {
  auto q = json::read_value<GridQuery>(R"({"offset":0,"limit":50})");
  ASSERT_TRUE(q) << q.error();
  EXPECT_EQ(q->search, "");
  EXPECT_FALSE(q->active);
  EXPECT_FALSE(q->quick);
  EXPECT_FALSE(q->category);
  EXPECT_TRUE(q->conditions.empty());
  EXPECT_FALSE(q->any);
  EXPECT_FALSE(q->sort);
  EXPECT_FALSE(q->desc);
  EXPECT_EQ(q->offset, 0u);
  EXPECT_EQ(q->limit, 50u);
}

TEST(GridQueryArgs, Refusals) {
  // An explicit null passes for active, quick, category and sort, but search, any and conditions
  // refuse it although they may be left out. The expected text "ok" means the input was read
  // without an error.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"offset":0})", "missing field `limit`"},
      {R"({})", "missing field `offset`"},
      {R"({"search":null,"offset":0,"limit":1})", "invalid type: null, expected a string"},
      {R"({"conditions":null,"offset":0,"limit":1})", "invalid type: null, expected a sequence"},
      // Keys are visited in byte order: `any` before `search`.
      {R"({"search":null,"any":null,"offset":0,"limit":1})", "invalid type: null, expected a boolean"},
      {R"({"active":null,"quick":null,"category":null,"sort":null,"offset":0,"limit":1})", "ok"},
      {R"({"category":-1,"offset":0,"limit":1})", "invalid value: integer `-1`, expected u64"},
      {R"({"category":0,"offset":0,"limit":1})", "ok"},
      {R"({"offset":1.5,"limit":1})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"offset":0,"limit":1,"conditions":[{"field":"price"}]})", "missing field `op`"},
      {R"({"offset":0,"limit":1,"conditions":[3]})", "invalid type: integer `3`, expected struct Condition"},
      {R"(["",null,null,null,[],false,null,false,0,20])", "ok"},
      {R"(["",null,null,null,[],false,null,false,0])", "invalid length 9, expected struct GridQuery with 10 elements"},
      {R"(["",null,null,null,[],false,null,false,0,20,1])", "invalid length 11, expected fewer elements in array"},
      {R"(null)", "invalid type: null, expected struct GridQuery"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(error_of<GridQuery>(input), expected) << input;
}

TEST(GridQueryArgs, Conditions) {
  // The object leaves out "value", which becomes an empty string. "stock" is read without
  // complaint: whether a field is known is not checked at this stage.
  auto q = json::read_value<GridQuery>(
      R"({"offset":0,"limit":1,"any":true,"conditions":[{"field":"price","op":"gt"},["stock","eq","0"]]})");
  ASSERT_TRUE(q) << q.error();
  ASSERT_EQ(q->conditions.size(), 2u);
  EXPECT_EQ(q->conditions[0].value, "");
  EXPECT_EQ(q->conditions[1].field, "stock");
  EXPECT_EQ(q->conditions[1].value, "0");
  EXPECT_TRUE(q->any);
  // Unlike the object, the array form cannot leave out its last element.
  EXPECT_EQ(error_of<Condition>(R"(["price"])"), "invalid length 1, expected struct Condition with 3 elements");
  EXPECT_EQ(error_of<Condition>(R"(["a","b","c","d"])"), "invalid length 4, expected fewer elements in array");
}

}  // namespace
