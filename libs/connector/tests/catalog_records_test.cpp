/*
 * Checks how JSON text turns into product, page, category, image and named-reference records, and
 * how some of them are written back. Good input goes through json::read_text and is compared field
 * by field. Bad input goes through text_error, whose result is matched by its beginning, so the
 * start of a message is fixed while its tail, such as a position, stays free. Records come either
 * as objects with keys or as arrays by position. kProduct is the shared valid product, and tests
 * make broken variants by replacing pieces of its text.
 */
#include "tavo_connector/catalog_records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record_test_support.hpp"
#include "tavo_base/json.hpp"

namespace tavo_connector {
namespace {

namespace json = tavo_base::json;
using test_support::ReadCase;
using test_support::text_error;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Tests look up exact substrings of this text, such as "price":"12.50". If a spelling or a value
// changes here, find() returns npos and the replace() that follows throws std::out_of_range.
constexpr const char* kProduct =
    R"({"id":12,"reference":"REF-12","name":"Tasse émaillée","categoryId":4,"category":"Cuisine",)"
    R"("price":"12.50","wholesalePrice":"4.2","taxRate":"20.000","quantity":-3,"ean13":"",)"
    R"("weight":"0.350","active":true,"dateUpd":"2025-01-31 08:00:00","imageId":77,"categoryIds":[4,9]})";

// Decimals arrive as JSON strings and must keep the digits as written: "20.000" comes back with
// its three zeros and "12.50" has scale 2, which a trip through a double would lose.
TEST(ProductRow, ReadsEveryFieldWithExactDecimals) {
  auto row = json::read_text<ProductRow>(kProduct);
  ASSERT_TRUE(row) << row.error();
  EXPECT_EQ(row->id, 12u);
  EXPECT_EQ(row->name, "Tasse émaillée");
  EXPECT_EQ(row->price.to_string(), "12.50");
  EXPECT_EQ(row->price.scale(), 2u);
  EXPECT_EQ(row->wholesale_price.to_string(), "4.2");
  EXPECT_EQ(row->tax_rate.to_string(), "20.000");
  EXPECT_EQ(row->weight.to_string(), "0.350");
  EXPECT_EQ(row->quantity, -3);
  EXPECT_TRUE(row->active);
  EXPECT_EQ(row->date_upd, "2025-01-31 08:00:00");
  EXPECT_EQ(row->image_id, 77u);
  EXPECT_EQ(row->category_ids, (std::vector<std::uint64_t>{4, 9}));
}

// Leaving out imageId or categoryIds gives 0 or an empty list, but an explicit null is an error:
// for these fields absent and null are not the same.
TEST(ProductRow, ImageAndCategoriesDefaultWhenAbsentButRefuseNull) {
  auto row = json::read_text<ProductRow>(
      R"({"id":1,"reference":"","name":"n","categoryId":2,"category":"c","price":"1","wholesalePrice":"0",)"
      R"("taxRate":"20","quantity":0,"ean13":"","weight":"0","active":false,"dateUpd":"2025-01-01 00:00:00"})");
  ASSERT_TRUE(row) << row.error();
  EXPECT_EQ(row->image_id, 0u);
  EXPECT_TRUE(row->category_ids.empty());

  std::string with_null = kProduct;
  // 12 is the length of "imageId":77 with its quotes, so the replacement swaps the key and value
  // and leaves the comma after them.
  with_null.replace(with_null.find("\"imageId\":77"), 12, "\"imageId\":null");
  EXPECT_THAT(text_error<ProductRow>(with_null), StartsWith("invalid type: null"));
}

// In array form the position alone tells which field a value fills. The last two, image id and
// category ids, may be left off, so 13 values are enough and 15 are the most.
TEST(ProductRow, ArrayForm) {
  // Thirteen values with the closing bracket left out, so that each case can close the array or
  // add more values first.
  const std::string text = R"([5,"R","N",2,"C","1.00","0.50","5.5",7,"3760000000000","1",true,"2025-01-01 00:00:00")";
  auto row = json::read_text<ProductRow>(text + "]");
  ASSERT_TRUE(row) << row.error();
  EXPECT_EQ(row->quantity, 7);
  EXPECT_EQ(row->image_id, 0u);
  EXPECT_TRUE(row->category_ids.empty());

  // Values 14 and 15 fill the image id and the category list.
  auto fifteen = json::read_text<ProductRow>(text + ",9,[2,3]]");
  ASSERT_TRUE(fifteen) << fifteen.error();
  EXPECT_EQ(fifteen->image_id, 9u);
  EXPECT_EQ(fifteen->category_ids.size(), 2u);

  // Without the date only twelve values remain, and the date has no default. The message still
  // speaks of 15 elements, the full count, not of the 13 that would do.
  const std::string twelve = R"([5,"R","N",2,"C","1.00","0.50","5.5",7,"","1",true])";
  EXPECT_THAT(text_error<ProductRow>(twelve),
              StartsWith("invalid length 12, expected struct ProductRow with 15 elements"));
  // A sixteenth value is not a length error when reading text: the reader stops after the
  // fifteenth and reports what follows as trailing characters.
  EXPECT_THAT(text_error<ProductRow>(text + ",9,[2],1]"), StartsWith("trailing characters"));
}

TEST(ProductRow, FieldErrors) {
  // Returns a copy of kProduct with the first occurrence of one piece replaced; the piece must be
  // present in the text.
  auto with = [](std::string_view from, std::string_view to) {
    std::string text = kProduct;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each row but the last changes one thing in a valid product, so the error can come only from
  // that change. Numbers are not converted: 2.0 is refused as a quantity though it is whole, and
  // neither "12" as an id nor 1 as a boolean is accepted.
  const struct {
    std::string text;
    std::string error_prefix;
  } cases[] = {
      {with(R"("price":"12.50")", R"("price":12.5)"),
       "invalid type: floating point `12.5`, expected a Decimal type representing a fixed-point number"},
      {with(R"("price":"12.50")", R"("price":"douze")"), "invalid value"},
      {with(R"("quantity":-3)", R"("quantity":2.0)"), "invalid type: floating point `2.0`"},
      {with(R"("id":12)", R"("id":-1)"), "invalid value: integer `-1`"},
      {with(R"("id":12)", R"("id":"12")"), "invalid type: string \"12\""},
      {with(R"("active":true)", R"("active":1)"), "invalid type: integer `1`"},
      {with(R"("dateUpd":"2025-01-31 08:00:00",)", ""), "missing field `dateUpd`"},
      {with(R"("id":12,)", R"("id":12,"id":13,)"), "duplicate field `id`"},
      {"7", "invalid type: integer `7`, expected struct ProductRow"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(text_error<ProductRow>(c.text), StartsWith(c.error_prefix)) << c.text;
  }
  // Errors read from text say where.
  EXPECT_THAT(text_error<ProductRow>(cases[0].text), HasSubstr(" at line 1 column "));
}

// Unlike the product's imageId, the optional fields of a page accept null, and it means the same
// as leaving the key or the array position out.
TEST(ProductPage, AbsentAndNullMeanNotGiven) {
  for (const char* text : {R"({"items":[]})", R"({"items":[],"nextAfterId":null,"hasMore":null,"missingIds":null})",
                           R"([[]])", R"([[],null,null,null])"}) {
    auto page = json::read_text<ProductPage>(text);
    ASSERT_TRUE(page) << text << ": " << page.error();
    EXPECT_TRUE(page->items.empty());
    EXPECT_FALSE(page->next_after_id);
    EXPECT_FALSE(page->has_more);
    // more() folds the optional flag into a plain bool: a page that does not say whether more
    // follows counts as the last one.
    EXPECT_FALSE(page->more());
    EXPECT_FALSE(page->missing_ids);
  }
  // hasMore may be true without nextAfterId; the reader does not tie the two together.
  auto more = json::read_text<ProductPage>(R"({"items":[],"hasMore":true,"missingIds":[3,4]})");
  ASSERT_TRUE(more) << more.error();
  EXPECT_TRUE(more->more());
  EXPECT_FALSE(more->next_after_id);
  EXPECT_EQ(*more->missing_ids, (std::vector<std::uint64_t>{3, 4}));
}

// A page is read whole or not at all: one refused row gives an error and no partial list.
TEST(ProductPage, OneBadRowFailsTheWholePage) {
  const std::string good = kProduct;
  std::string bad = good;
  // 15 is the length of "price":"12.50" with its quotes.
  bad.replace(bad.find(R"("price":"12.50")"), 15, R"("price":12.5)");
  // text_error gives an empty string when the text reads well. This shows that the wrapper and the
  // good row are accepted, so the next failure comes from the bad row.
  EXPECT_EQ(text_error<ProductPage>(R"({"items":[)" + good + "]}"), "");
  EXPECT_THAT(text_error<ProductPage>(R"({"items":[)" + good + "," + bad + R"(],"hasMore":false})"),
              StartsWith("invalid type: floating point `12.5`"));
  const ReadCase cases[] = {
      {"no items", R"({"nextAfterId":3})", "missing field `items`"},
      {"empty array", "[]", "invalid length 0, expected struct ProductPage with 4 elements"},
      {"string", R"("x")", "invalid type: string \"x\", expected struct ProductPage"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<ProductPage>(c.text), StartsWith(c.error_prefix)) << c.name;
}

// Items of one list may mix both forms. The second stops after six values, so its isRoot falls
// back to false.
TEST(CategoryRecords, Read) {
  auto list = json::read_text<CategoryList>(
      R"({"items":[{"id":2,"parentId":1,"name":"Accueil","depth":1,"position":0,"active":true,"isRoot":true},)"
      R"([5,2,"Cuisine",2,3,false]]})");
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->items.size(), 2u);
  EXPECT_TRUE(list->items[0].is_root);
  EXPECT_FALSE(list->items[1].is_root);
  EXPECT_EQ(list->items[1].position, 3u);

  // 4294967296 is 2^32, one more than the largest unsigned 32-bit value, so it must be refused
  // rather than wrapped to 0. Five array values are too few, since only the seventh, isRoot, may
  // be left off.
  const ReadCase cases[] = {
      {"negative depth", R"({"id":2,"parentId":1,"name":"A","depth":-1,"position":0,"active":true})",
       "invalid value: integer `-1`"},
      {"depth beyond 32 bits", R"({"id":2,"parentId":1,"name":"A","depth":4294967296,"position":0,"active":true})",
       "invalid value: integer `4294967296`"},
      {"short array", R"([5,2,"Cuisine",2,3])", "invalid length 5, expected struct CategoryRow with 7 elements"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<CategoryRow>(c.text), StartsWith(c.error_prefix)) << c.name;
  EXPECT_THAT(text_error<CategoryList>("[]"),
              StartsWith("invalid length 0, expected struct CategoryList with 1 element"));
}

// All four fields are required in both forms. The written text is compared exactly, so key order
// and the absence of spaces are part of the check.
TEST(ProductImage, WritesAndReadsBack) {
  const ProductImage image{31, 12, 2, true};
  const std::string text = json::write(image);
  EXPECT_EQ(text, R"({"id":31,"productId":12,"position":2,"cover":true})");
  auto back = json::read_text<ProductImage>(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, image);
  EXPECT_THAT(text_error<ProductImage>(R"({"id":31,"productId":12,"position":2})"),
              StartsWith("missing field `cover`"));
  EXPECT_THAT(text_error<ProductImage>("[31,12,2]"),
              StartsWith("invalid length 3, expected struct ProductImage with 4 elements"));
}

// A reference may be read from an array, but it is written as an object with keys.
TEST(NamedRef, ReadAndWrite) {
  auto ref = json::read_text<NamedRef>(R"([7,"Colis"])");
  ASSERT_TRUE(ref) << ref.error();
  EXPECT_EQ(*ref, (NamedRef{7, "Colis"}));
  // Quotes inside a name must come out escaped, or the written text would no longer be valid JSON.
  EXPECT_EQ(json::write(std::vector<NamedRef>{{7, "Colis"}, {8, "Relais \"rapide\""}}),
            R"([{"id":7,"name":"Colis"},{"id":8,"name":"Relais \"rapide\""}])");

  const ReadCase cases[] = {
      {"no name", R"({"id":7})", "missing field `name`"},
      {"id as text", R"({"id":"7","name":"Colis"})", "invalid type: string \"7\", expected u64"},
      {"null name", R"({"id":7,"name":null})", "invalid type: null"},
      {"one element", "[7]", "invalid length 1, expected struct NamedRef with 2 elements"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<NamedRef>(c.text), StartsWith(c.error_prefix)) << c.name;

  // The manufacturers answer.
  auto items = json::read_text<NamedRefItems>(R"({"items":[[1,"Maison Calder"]]})");
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(items->items.at(0).name, "Maison Calder");
  // A null list is an error here and does not count as an empty one.
  EXPECT_THAT(text_error<NamedRefItems>(R"({"items":null})"), StartsWith("invalid type: null, expected a sequence"));
  // The message calls the record Items, although the C++ type is spelled NamedRefItems.
  EXPECT_THAT(text_error<NamedRefItems>("3"), StartsWith("invalid type: integer `3`, expected struct Items"));
}

}  // namespace
}  // namespace tavo_connector
