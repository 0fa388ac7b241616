/*
 * Pins how product texts, combinations and product fields are read from JSON and written back.
 * Good input comes in both accepted forms, objects with named keys and arrays in field order, and
 * is then written and read again. A table of bad inputs per type follows, each matched against the
 * start of its error, since one bad nested value fails the whole read. Texts and combinations go
 * through read_text, product fields through read_value, which accepts repeated keys.
 */
#include "tavo_connector/product_records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record_test_support.hpp"
#include "tavo_base/json.hpp"

namespace tavo_connector {
namespace {

namespace json = tavo_base::json;
using test_support::ReadCase;
using test_support::text_error;
using test_support::value_error;
using ::testing::StartsWith;

// The item in object form. The failure table edits it by exact substring, so changing its spacing
// or key order means updating the patterns given to item_with.
constexpr const char* kTexts =
    R"({"id":12,"langId":1,"reference":"R","manufacturer":"","category":"Cuisine","name":"Tasse",)"
    R"("descriptionShort":"<p>Belle</p>","metaTitle":"T","metaDescription":"D","linkRewrite":"tasse"})";

TEST(TextsData, ReadsAndWritesBack) {
  // The second language and second item use the array form, where position alone decides the
  // field: of the ten values, the three empty strings are descriptionShort, metaTitle and
  // metaDescription, and "mug" is linkRewrite.
  const std::string text =
      std::string(R"({"languages":[{"id":1,"iso":"fr","name":"Français"},[2,"en","English"]],"items":[)") + kTexts +
      R"(,[12,2,"R","M","Kitchen","Mug","","","","mug"]]})";
  auto data = json::read_text<TextsData>(text);
  ASSERT_TRUE(data) << data.error();
  ASSERT_EQ(data->languages.size(), 2u);
  EXPECT_EQ(data->languages[1], (Language{2, "en", "English"}));
  ASSERT_EQ(data->items.size(), 2u);
  EXPECT_EQ(data->items[0].description_short, "<p>Belle</p>");
  EXPECT_EQ(data->items[1].link_rewrite, "mug");
  const std::string written = json::write(*data);
  EXPECT_EQ(json::write(data->languages[0]), R"({"id":1,"iso":"fr","name":"Français"})");
  EXPECT_THAT(written, StartsWith(R"({"languages":[{"id":1,"iso":"fr","name":"Français"},)"));
  auto back = json::read_text<TextsData>(written);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, *data);
}

TEST(TextsData, FailsWhole) {
  // Swaps one fragment of kTexts and wraps the item in a document with no languages. If the
  // fragment is not found, replace throws std::out_of_range, so a stale pattern breaks the test
  // instead of trying unedited text.
  auto item_with = [](std::string_view from, std::string_view to) {
    std::string item = kTexts;
    item.replace(item.find(from), from.size(), to);
    return R"({"languages":[],"items":[)" + item + "]}";
  };
  // The last row, [1], is taken as the array form: 1 lands in the languages slot, and its type is
  // reported before the missing second element. The empty array checked after the loop has nothing
  // to mistype and gives the length error.
  const struct {
    std::string name, text, error_prefix;
  } cases[] = {
      {"no items", R"({"languages":[[1,"fr","Français"]]})", "missing field `items`"},
      {"null manufacturer", item_with(R"("manufacturer":"")", R"("manufacturer":null)"), "invalid type: null"},
      {"no linkRewrite", item_with(R"(,"linkRewrite":"tasse")", ""), "missing field `linkRewrite`"},
      {"nine values", R"({"languages":[],"items":[[12,2,"R","M","K","Mug","","",""]]})",
       "invalid length 9, expected struct ProductTexts with 10 elements"},
      {"short language", R"({"languages":[[1,"fr"]],"items":[]})",
       "invalid length 2, expected struct Language with 3 elements"},
      {"not a record", "[1]", "invalid type: integer `1`, expected a sequence"},
  };
  // text_error returns "" on success, which starts with none of these prefixes, so input that
  // reads after all fails its row.
  for (const auto& c : cases) EXPECT_THAT(text_error<TextsData>(c.text), StartsWith(c.error_prefix)) << c.name;
  EXPECT_THAT(text_error<TextsData>("[]"), StartsWith("invalid length 0, expected struct TextsData with 2 elements"));
}

TEST(Combinations, ReadsWithDefaults) {
  auto empty = json::read_text<Combinations>(R"({"groups":[],"combinations":[]})");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->images.empty());

  // The first combination omits productId and imageIds and so takes 0 and an empty list; the
  // second, an array, supplies all nine values.
  auto full = json::read_text<Combinations>(
      R"({"groups":[{"id":1,"name":"Taille","isColor":false,"values":[{"id":11,"name":"S","color":""}]},)"
      R"([2,"Couleur",true,[[21,"Rouge","#ff0000"]]]],)"
      R"("combinations":[{"id":100,"reference":"R-S","ean13":"","priceImpact":"0.000000","quantity":-3,)"
      R"("default":true,"attributeIds":[11,21]},[101,12,"R-M","","1.5",4,false,[12],[31]]],)"
      R"("images":[{"id":31,"productId":12,"position":1,"cover":true}]})");
  ASSERT_TRUE(full) << full.error();
  const CombinationRow& first = full->combinations.at(0);
  EXPECT_EQ(first.product_id, 0u);
  // Price impacts stay text, so the trailing zeros survive both this read and the write below.
  EXPECT_EQ(first.price_impact, "0.000000");
  EXPECT_EQ(first.quantity, -3);
  EXPECT_TRUE(first.is_default);
  EXPECT_TRUE(first.image_ids.empty());
  EXPECT_EQ(full->combinations.at(1).image_ids, (std::vector<std::uint64_t>{31}));
  EXPECT_TRUE(full->groups.at(1).is_color);
  EXPECT_EQ(full->images.at(0).id, 31u);

  // Written for command results and read back the same.
  EXPECT_EQ(json::write(first),
            R"({"id":100,"productId":0,"reference":"R-S","ean13":"","priceImpact":"0.000000","quantity":-3,)"
            R"("default":true,"attributeIds":[11,21],"imageIds":[]})");
  EXPECT_EQ(json::write(full->groups.at(1)),
            R"({"id":2,"name":"Couleur","isColor":true,"values":[{"id":21,"name":"Rouge","color":"#ff0000"}]})");
  for (const auto& group : full->groups) EXPECT_EQ(*json::read_text<AttributeGroup>(json::write(group)), group);
  for (const auto& row : full->combinations) EXPECT_EQ(*json::read_text<CombinationRow>(json::write(row)), row);
}

TEST(Combinations, FailsWhole) {
  const std::string row_head = R"({"groups":[],"combinations":[{"id":1,"reference":"","ean13":"",)";
  // Values are checked in order and the first bad one is reported: the numeric price row has only
  // eight values, yet the error is about the 0 in fifth place, not the length.
  const ReadCase cases[] = {
      {"numeric price impact", R"({"groups":[],"combinations":[[1,0,"","",0,1,true,[]]]})",
       "invalid type: integer `0`, expected a string"},
      {"no default",
       R"({"groups":[],"combinations":[{"id":1,"reference":"","ean13":"","priceImpact":"0","quantity":1,"attributeIds":[]}]})",
       "missing field `default`"},
      {"fractional quantity", R"({"groups":[],"combinations":[[1,0,"","","0",2.5,true,[]]]})",
       "invalid type: floating point `2.5`"},
      {"null colour", R"({"groups":[[1,"Couleur",true,[[21,"Rouge",null]]]],"combinations":[]})", "invalid type: null"},
      {"short row", R"({"groups":[],"combinations":[[1,0,"","","0",2,true]]})",
       "invalid length 7, expected struct CombinationRow with 9 elements"},
      {"short group", R"({"groups":[[1,"Taille",false]],"combinations":[]})",
       "invalid length 3, expected struct AttributeGroup with 4 elements"},
      {"short value", R"({"groups":[[1,"Taille",false,[[11,"S"]]]],"combinations":[]})",
       "invalid length 2, expected struct AttributeValue with 3 elements"},
      {"no combinations", R"([[]])", "invalid length 1, expected struct Combinations with 3 elements"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<Combinations>(c.text), StartsWith(c.error_prefix)) << c.name;
}

TEST(ProductFields, ReadFromAParsedValue) {
  auto fields = json::read_value<ProductFields>(
      R"({"fields":["upc","ecotax","width"],"taxRulesGroups":[{"id":1,"name":"FR 20 %","rate":"20"}],)"
      R"("items":[{"id":12,"values":{"width":"10","depth":"","ecotax":"0.50","width":"12"}},{"id":13,"values":{}}]})");
  ASSERT_TRUE(fields) << fields.error();
  // The extra key rate is ignored on reading, so it is absent from the written text below.
  EXPECT_EQ(fields->tax_rules_groups.at(0), (NamedRef{1, "FR 20 %"}));
  EXPECT_EQ(fields->items.at(0).values.at("ecotax"), "0.50");
  EXPECT_EQ(fields->items.at(0).values.at("width"), "12");  // the last of a repeated key
  // Values are written sorted by key, not in input order, and a repeated key once: width, depth,
  // ecotax, width becomes depth, ecotax, width.
  EXPECT_EQ(json::write(fields->items.at(0)), R"({"id":12,"values":{"depth":"","ecotax":"0.50","width":"12"}})");
  EXPECT_EQ(json::write(fields->items.at(1)), R"({"id":13,"values":{}})");
  const std::string written = json::write(*fields);
  EXPECT_EQ(written,
            R"({"fields":["upc","ecotax","width"],"taxRulesGroups":[{"id":1,"name":"FR 20 %"}],)"
            R"("items":[{"id":12,"values":{"depth":"","ecotax":"0.50","width":"12"}},{"id":13,"values":{}}]})");
  EXPECT_EQ(*json::read_value<ProductFields>(written), *fields);

  // Only fields is required. The array form may therefore stop after its first element, while
  // Combinations rejects the same [[]] with a length error.
  for (const char* text : {R"({"fields":[]})", R"([[]])"}) {
    auto bare = json::read_value<ProductFields>(text);
    ASSERT_TRUE(bare) << text << ": " << bare.error();
    EXPECT_TRUE(bare->tax_rules_groups.empty());
    EXPECT_TRUE(bare->items.empty());
  }
}

TEST(ProductFields, FailsWhole) {
  // Absent and null differ: a missing items or taxRulesGroups reads as an empty list, but an
  // explicit null is an error. An item array needs exactly two values, and too many gives a
  // different message from too few.
  const ReadCase cases[] = {
      {"no fields", R"({"items":[]})", "missing field `fields`"},
      {"null items", R"({"fields":[],"items":null})", "invalid type: null, expected a sequence"},
      {"null tax groups", R"({"fields":[],"taxRulesGroups":null})", "invalid type: null, expected a sequence"},
      {"numeric value", R"({"fields":[],"items":[{"id":1,"values":{"ecotax":0.5}}]})",
       "invalid type: floating point `0.5`, expected a string"},
      {"null value", R"({"fields":[],"items":[{"id":1,"values":{"ecotax":null}}]})",
       "invalid type: null, expected a string"},
      {"no values", R"({"fields":[],"items":[{"id":1}]})", "missing field `values`"},
      {"no id", R"({"fields":[],"items":[{"values":{}}]})", "missing field `id`"},
      {"short item", R"({"fields":[],"items":[[1]]})",
       "invalid length 1, expected struct ProductFieldValues with 2 elements"},
      {"long item", R"({"fields":[],"items":[[1,{},3]]})", "invalid length 3, expected fewer elements in array"},
      {"negative id", R"({"fields":[],"items":[[-1,{}]]})", "invalid value: integer `-1`"},
      {"not a record", R"("x")", "invalid type: string \"x\", expected struct ProductFields"},
  };
  for (const auto& c : cases) EXPECT_THAT(value_error<ProductFields>(c.text), StartsWith(c.error_prefix)) << c.name;
}

}  // namespace
}  // namespace tavo_connector
