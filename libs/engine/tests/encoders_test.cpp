/*
 * Checks how the text values of a change become the JSON sent to the shop. One test covers the
 * plain fields, where the field name picks the JSON type. The others cover the fields that carry a
 * JSON payload, where the pair of old and new text decides between creating, updating and
 * deleting. Each result is compared as compact text, and unusable input is expected to give null,
 * false or an empty list rather than an error.
 */
#include "tavo_engine/encoders.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tavo_engine {
namespace {

using nlohmann::json;

// Comparing text also fixes the key order and the form of numbers. Object keys come out sorted, so
// "attributes" stands before "clientKey" whatever the order in the input.
std::string text_of(const JsonValue& value) { return value.text(); }

struct Case {
  const char* field;
  const char* text;
  const char* expected;  // compact JSON
};

TEST(JsonValueTest, TypesEachFieldFamily) {
  // Booleans are true for the exact text "true" alone. Numbers take one optional plus, then digits
  // up to 18446744073709551615, the largest 64-bit value; anything else is null. Lists drop the
  // parts that are no number, so "1, 2" loses " 2" because of its space. Prices and unknown fields
  // stay strings, which keeps "12.50" from losing its zero.
  const Case cases[] = {
      {"active", "true", "true"},
      {"active", "1", "false"},
      {"active", "TRUE", "false"},
      {"active", "", "false"},
      {"availableForOrder", " true", "false"},
      {"state", "+12", "12"},
      {"state", "12", "12"},
      {"state", "-3", "null"},
      {"state", " 12", "null"},
      {"state", "12a", "null"},
      {"state", "", "null"},
      {"state", "+", "null"},
      {"state", "-", "null"},
      {"state", "++1", "null"},
      {"manufacturer", "18446744073709551615", "18446744073709551615"},
      {"manufacturer", "18446744073709551616", "null"},
      {"categoryPosition", "007", "7"},
      {"texts", "{\"1\":{\"name\":\"A\"}}", "{\"1\":{\"name\":\"A\"}}"},
      {"texts", "{pas du json", "null"},
      {"categoryImage", "", "null"},
      {"categories", "3,4,x,,5", "[3,4,5]"},
      {"groups", "1, 2", "[1]"},
      {"groups", "", "[]"},
      {"groups", ",,", "[]"},
      {"price", "12.50", "\"12.50\""},
      {"reference", "", "\"\""},
      {"Active", "true", "\"true\""},  // names are compared exactly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(json_value(c.field, c.text)), c.expected) << c.field << " <- \"" << c.text << "\"";
  }
}

TEST(CreateValueTest, PayloadOrDeletionByClientKey) {
  // A change holds the product id, the field, the old text and the new text. With a new text the
  // payload goes out as it is. With an empty one the old payload only supplies the clientKey of
  // what to delete.
  EXPECT_EQ(text_of(create_value({5, "create", "", R"({"clientKey":"k1","name":"A"})"})),
            R"({"clientKey":"k1","name":"A"})");
  EXPECT_EQ(text_of(create_value({5, "create", R"({"name":"A","clientKey":"k1"})", ""})),
            R"({"clientKey":"k1","delete":true})");
  // An old text without a usable clientKey still gives a deletion, with a null key.
  EXPECT_EQ(text_of(create_value({5, "groupCreate", "", ""})), R"({"clientKey":null,"delete":true})");
  EXPECT_EQ(text_of(create_value({5, "create", "[1]", ""})), R"({"clientKey":null,"delete":true})");
  EXPECT_EQ(text_of(create_value({5, "create", "", "{cassé"})), "null");
  EXPECT_EQ(text_of(specific_price_value({5, "specificPrice", R"({"clientKey":"sp"})", ""})),
            R"({"clientKey":"sp","delete":true})");
}

TEST(ImagesValueTest, CreateOrDeleteTheImagesOfACreation) {
  EXPECT_EQ(text_of(images_value({1, "images", "", R"([{"url":"u"}])"})), R"({"create":[{"url":"u"}]})");
  // Elements without a clientKey become null instead of being skipped, so the list keeps its
  // length: three old images, three entries.
  EXPECT_EQ(text_of(images_value({1, "images", R"([{"clientKey":"a"},{"id":9},3])", ""})),
            R"({"delete":["a",null,null]})");
  EXPECT_EQ(text_of(images_value({1, "images", "", ""})), R"({"delete":[]})");
  // An old value that is no array counts as no images at all.
  EXPECT_EQ(text_of(images_value({1, "images", R"({"clientKey":"a"})", ""})), R"({"delete":[]})");
}

TEST(CombinationsValueTest, UpdateFormExpectsTheMatchingOldElement) {
  // Old and new elements are paired by id. Old 7 supplies "expect", new 7 supplies "set", and the
  // id is taken out of both. Old 8 has no new counterpart and produces nothing.
  const Change change{1, "combinations", R"([{"id":7,"quantity":1},{"id":8,"quantity":4}])",
                      R"([{"id":7,"quantity":3}])"};
  EXPECT_EQ(text_of(combinations_value(change)),
            R"({"update":[{"expect":{"quantity":1},"id":7,"set":{"quantity":3}}]})");

  const Change unmatched{1, "combinations", R"([{"id":8,"quantity":1}])", R"([{"id":7,"quantity":3}])"};
  EXPECT_EQ(text_of(combinations_value(unmatched)), R"({"update":[{"expect":null,"id":7,"set":{"quantity":3}}]})");

  // Ids match by type as well as value: 7.0 is not the combination 7.
  const Change float_id{1, "combinations", R"([{"id":7.0,"quantity":1}])", R"([{"id":7,"quantity":3}])"};
  EXPECT_EQ(text_of(combinations_value(float_id)), R"({"update":[{"expect":null,"id":7,"set":{"quantity":3}}]})");

  // Later elements without an id, or that are no objects, are still carried.
  const Change mixed{1, "combinations", R"([{"quantity":2},{"id":7,"quantity":1}])",
                     R"([{"id":7,"quantity":3},{"quantity":5},4])"};
  EXPECT_EQ(text_of(combinations_value(mixed)), R"({"update":[{"expect":{"quantity":1},"id":7,"set":{"quantity":3}},)"
                                                R"({"expect":{"quantity":2},"id":null,"set":{"quantity":5}},)"
                                                R"({"expect":{"quantity":2},"id":null,"set":4}]})");
}

TEST(CombinationsValueTest, CreateAndDeleteForms) {
  // With no old value and no id in the new elements, the list goes out whole under "create". Text
  // that is no JSON gives a null there, unlike the empty list of "[]".
  EXPECT_EQ(text_of(combinations_value({1, "combinations", "", R"([{"clientKey":"c1","attributes":[3]}])"})),
            R"({"create":[{"attributes":[3],"clientKey":"c1"}]})");
  EXPECT_EQ(text_of(combinations_value({1, "combinations", "", "[]"})), R"({"create":[]})");
  EXPECT_EQ(text_of(combinations_value({1, "combinations", "", "pas du json"})), R"({"create":null})");
  // Deletion goes by clientKey, so an element known only by its id becomes null.
  EXPECT_EQ(text_of(combinations_value({1, "combinations", R"([{"clientKey":"c1"},{"id":4}])", ""})),
            R"({"delete":["c1",null]})");
  EXPECT_EQ(text_of(combinations_value({1, "combinations", "{}", ""})), R"({"delete":[]})");
}

}  // namespace
}  // namespace tavo_engine
