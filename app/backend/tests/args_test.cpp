/*
 * Feeds JSON text to the readers of the command argument types and checks either that it is
 * accepted or the exact error text it yields. The tests work from tables or single calls to
 * error_of, which gives "ok" for input that reads cleanly and the message otherwise. A few inputs
 * are also read into real values, to check what ends up in the fields and, for a draft, that
 * writing gives the same JSON back. The messages are compared as whole strings, so rewording one,
 * or reordering the variants it lists, breaks these tests.
 */
#include <gtest/gtest.h>

#include "args/bulk.hpp"
#include "args/categories.hpp"
#include "args/cells.hpp"
#include "args/combos.hpp"
#include "args/groups.hpp"
#include "args/values.hpp"
#include "tavo_base/json_args.hpp"
#include "tavo_base/testing/read_error.hpp"

namespace json = tavo_base::json;
using namespace tavo_app_lib;

namespace {

using tavo_base::testing::error_of;

// Both members point at string literals, which live as long as the program, so a table of cases
// owns nothing.
struct Case {
  const char* input;
  const char* expected;
};

// An operation can be an object with a `kind` or an array whose first element is the tag. Lengths
// in the array errors leave the tag out: `["active"]` counts as 0 and `["active",true,1]` as 2.
// Too few and too many elements also get different wording.
TEST(FieldOpArgs, Variants) {
  const Case cases[] = {
      {R"({"kind":"active","active":true})", "ok"},
      {R"({"kind":"active"})", "missing field `active`"},
      {R"(["active"])", "invalid length 0, expected struct variant FieldOp::Active with 1 element"},
      {R"(["active",true,1])", "invalid length 2, expected 1 element in sequence"},
      {R"({"kind":"value","field":"reference","value":"R1"})", "ok"},
      {R"({"kind":"value","field":"reference"})", "missing field `value`"},
      {R"({"kind":"stock","mode":"set","value":2.5,"floorZero":false})",
       "invalid type: floating point `2.5`, expected i64"},
      {R"({"kind":"Active","active":true})", "unknown variant `Active`, expected one of `active`, `stock`, `value`"},
      {R"({"kind":"toggle"})", "unknown variant `toggle`, expected one of `active`, `stock`, `value`"},
      {R"({"kind":0})", "invalid type: integer `0`, expected variant identifier"},
      {R"(null)", "invalid type: null, expected internally tagged enum FieldOp"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<bulk::FieldOp>(c.input), c.expected) << c.input;

  // The input leaves out the only-if-empty flag, which must then read as false. std::get throws if
  // the reader picked another alternative, so this line checks the variant too.
  auto op = json::read_value<bulk::FieldOp>(R"({"kind":"value","field":"weight","value":"1"})");
  ASSERT_TRUE(op);
  EXPECT_FALSE(std::get<bulk::FieldOp::Value>(op->variant).only_if_empty);

  // Reading through Args puts the argument and command names in front of the reader's own message,
  // here the one for an object without its tag.
  json::Args args("field_preview", R"({"op":{"active":true}})");
  EXPECT_EQ(args.required<bulk::FieldOp>("op").error(),
            "invalid args `op` for command `field_preview`: missing field `kind`");
}

// Ids are read as u64 and positions as u32, hence the bounds tried here: 4294967296 is 2^32, one
// past the largest u32, and -1 fails for both types. An empty array has no first element to act as
// the tag, so it is reported as a missing `kind` and not as a wrong length.
TEST(CategoryEditArgs, Variants) {
  const Case cases[] = {
      {R"({"kind":"create","name":"Chaussures","parentId":2,"active":true})", "ok"},
      {R"({"kind":"create","name":"Chaussures","parentId":2})", "missing field `active`"},
      {R"({"kind":"active","ids":[1,2],"active":false})", "ok"},
      {R"({"kind":"move","id":3,"parentId":2,"position":1000000})", "ok"},
      {R"({"kind":"move","id":3,"parentId":2,"position":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"move","id":3,"parentId":2,"position":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"delete","id":-1})", "invalid value: integer `-1`, expected u64"},
      {R"(["delete",1,2,3,4])", "invalid length 4, expected 1 element in sequence"},
      {R"(["delete"])", "invalid length 0, expected struct variant CategoryEdit::Delete with 1 element"},
      {R"(["move",1,2])", "invalid length 2, expected struct variant CategoryEdit::Move with 3 elements"},
      {R"([])", "missing field `kind`"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<categories::CategoryEdit>(c.input), c.expected) << c.input;

  // In the array form the fields follow the tag by position, so 12 lands in the id and "Shoes" in
  // the name.
  auto edit = json::read_value<categories::CategoryEdit>(R"(["rename",12,"Shoes"])");
  ASSERT_TRUE(edit) << edit.error();
  const auto& rename = std::get<categories::CategoryEdit::Rename>(edit->variant);
  EXPECT_EQ(rename.id, 12u);
  EXPECT_EQ(rename.name, "Shoes");
}

// The reduction must be a string. " 5,5 " passes with its spaces and decimal comma, so the reader
// leaves the text unjudged, while the bare number 5 is refused.
TEST(GroupEditArgs, Variants) {
  const Case cases[] = {
      {R"({"kind":"create","name":"Pros","reduction":" 5,5 ","taxIncluded":false,"showPrices":true})", "ok"},
      {R"({"kind":"create","name":"Pros","reduction":5,"taxIncluded":false,"showPrices":true})",
       "invalid type: integer `5`, expected a string"},
      {R"({"kind":"update","id":4,"name":"Pros","reduction":"0","taxIncluded":true})", "missing field `showPrices`"},
      {R"(["delete",4])", "invalid length 1, expected struct variant GroupEdit::Delete with 2 elements"},
      {R"(["delete",4,1])", "ok"},
      {R"({"kind":"remove"})", "unknown variant `remove`, expected one of `create`, `update`, `delete`"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<groups::GroupEdit>(c.input), c.expected) << c.input;
}

TEST(CellAndDraftArgs, Records) {
  EXPECT_EQ(error_of<cells::CellEdit>(R"({"id":"12","column":"price","value":"1"})"),
            "invalid type: string \"12\", expected u64");
  // A plain record has no tag, so here the whole array is counted: two elements where three are
  // needed.
  EXPECT_EQ(error_of<cells::CellEdit>(R"([12,"price"])"), "invalid length 2, expected struct CellEdit with 3 elements");
  // The first cell is complete, but one bad element fails the whole list.
  EXPECT_EQ(error_of<std::vector<cells::CellEdit>>(R"([[12,"price",""],null])"),
            "invalid type: null, expected struct CellEdit");

  // "abc" as a price impact and a negative quantity are both accepted, so reading a draft checks
  // types and not whether the values make sense.
  auto draft = json::read_value<combos::Draft>(
      R"({"attributeIds":[3,9],"label":"Rouge - L","reference":"R-L","ean13":"","priceImpact":"abc",)"
      R"("quantity":-3,"default":true})");
  ASSERT_TRUE(draft) << draft.error();
  EXPECT_EQ(draft->quantity, -3);
  EXPECT_EQ(draft->price_impact, "abc");
  // The comparison is on text, so the order of the keys and their camelCase names are part of what
  // is checked.
  EXPECT_EQ(json::write(std::vector<combos::Draft>{*draft}),
            R"([{"attributeIds":[3,9],"label":"Rouge - L","reference":"R-L","ean13":"","priceImpact":"abc",)"
            R"("quantity":-3,"default":true}])");
  EXPECT_EQ(error_of<combos::Draft>(R"([[1],"a","b","c","d",1])"),
            "invalid length 6, expected struct Draft with 7 elements");
}

TEST(PlainArgumentValues, RangesImagesTexts) {
  EXPECT_EQ(error_of<args::Ranges>("[[0,10],[20,25]]"), "ok");
  EXPECT_EQ(error_of<args::Ranges>("[[0,10,3]]"), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(error_of<args::Ranges>("[[0,-1]]"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(error_of<args::ImagesByProduct>(R"({"12":[3,4]})"), "ok");
  // JSON object keys are strings, so a numeric key is parsed from its text. "x" is no number at
  // all, whereas "-1" is one but falls outside u64, which gives a different message.
  EXPECT_EQ(error_of<args::ImagesByProduct>(R"({"x":[3]})"), "invalid value: expected key to be a number in quotes");
  EXPECT_EQ(error_of<args::ImagesByProduct>(R"({"-1":[3]})"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(error_of<args::TextsByLanguage>(R"({"1":{"metaTitle":"T"}})"), "ok");
  EXPECT_EQ(error_of<args::TextsByLanguage>(R"({"1":{"metaTitle":null}})"), "invalid type: null, expected a string");
}

}  // namespace
