/*
 * Checks how a page of shop changes is read from JSON, both as an object and as an array by
 * position. The first test compares pages that read well with the expected Change values; the
 * second passes broken pages to text_error and matches the beginning of each message. All four
 * page fields are required, and a fault in a single change fails the whole page.
 */
#include "tavo_connector/changes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record_test_support.hpp"
#include "tavo_base/json.hpp"

namespace tavo_connector {
namespace {

namespace json = tavo_base::json;
using test_support::ReadCase;
using test_support::text_error;
using ::testing::StartsWith;

TEST(ChangesPage, ObjectAndArrayFormsReadAlike) {
  for (const char* text : {R"({"changes":[],"nextCursor":42,"resync":false,"hasMore":false})", "[[],42,false,false]"}) {
    auto page = json::read_text<ChangesPage>(text);
    ASSERT_TRUE(page) << text << ": " << page.error();
    EXPECT_TRUE(page->changes.empty());
    EXPECT_EQ(page->next_cursor, 42u);
    EXPECT_FALSE(page->resync);
    EXPECT_FALSE(page->has_more);
  }
  // One list mixes the object and the array form of a change. The third change spells its op as an
  // object with one key, {"delete":null}, which must mean the same as the string "delete".
  auto page = json::read_text<ChangesPage>(
      R"({"changes":[{"id":1,"entity":"product","entityId":12,"op":"upsert"},[2,"cart_rule",3,"delete"],)"
      R"({"id":3,"entity":"order","entityId":4,"op":{"delete":null}}],"nextCursor":3,"resync":true,"hasMore":true})");
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->changes.size(), 3u);
  EXPECT_EQ(page->changes[0], (Change{1, "product", 12, ChangeOp::Upsert}));
  EXPECT_EQ(page->changes[1], (Change{2, "cart_rule", 3, ChangeOp::Delete}));
  EXPECT_EQ(page->changes[2].op, ChangeOp::Delete);
  EXPECT_TRUE(page->resync);
}

TEST(ChangesPage, FailsWhole) {
  // A page lacking resync or hasMore is refused rather than read as false, and a null cursor does
  // not count as absent. The op must be one of the two known words: "update" is not taken for
  // "upsert".
  const ReadCase cases[] = {
      {"unknown op",
       R"({"changes":[{"id":1,"entity":"product","entityId":12,"op":"update"}],"nextCursor":1,"resync":false,"hasMore":false})",
       "unknown variant `update`, expected `upsert` or `delete`"},
      {"op of another type", R"({"changes":[[1,"product",12,1]],"nextCursor":1,"resync":false,"hasMore":false})",
       "invalid type: integer `1`"},
      {"no resync", R"({"changes":[],"nextCursor":42,"hasMore":false})", "missing field `resync`"},
      {"no hasMore", R"({"changes":[],"nextCursor":42,"resync":false})", "missing field `hasMore`"},
      {"negative cursor", "[[],-1,false,false]", "invalid value: integer `-1`"},
      {"null cursor", "[[],null,false,false]", "invalid type: null"},
      {"short change", R"([[[1,"product",12]],1,false,false])",
       "invalid length 3, expected struct Change with 4 elements"},
      {"short page", "[[],1,false]", "invalid length 3, expected struct ChangesPage with 4 elements"},
      {"not a record", "true", "invalid type: boolean `true`, expected struct ChangesPage"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<ChangesPage>(c.text), StartsWith(c.error_prefix)) << c.name;
}

}  // namespace
}  // namespace tavo_connector
