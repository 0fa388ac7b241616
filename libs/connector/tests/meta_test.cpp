/*
 * Reads ShopMeta records from JSON text and checks the values, defaults and error messages that
 * come back. The same record is given either as a keyed object or as an array whose values go by
 * position. Bad input is checked through text_error, which yields the message to compare with an
 * expected prefix. The last tests skip JSON: they set fields by hand to exercise compatibility(),
 * and look at the error made by module_missing().
 */
#include "tavo_connector/meta.hpp"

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

// Holds two oddities on purpose: `product` twice within counts, and an undeclared `extra` key that
// must not stop the read.
constexpr const char* kMeta =
    R"({"moduleVersion":"0.21.0","apiVersion":1,"psVersion":"8.1.2","phpVersion":"8.2.7","shopIds":[1,2],)"
    R"("capabilities":["categories.more"],"counts":{"product":1500,"order":20,"product":1},)"
    R"("changeCursor":42,"thumbnailType":"small_default","extra":{"ignored":[1]}})";

TEST(ShopMeta, Reads) {
  auto meta = json::read_text<ShopMeta>(kMeta);
  ASSERT_TRUE(meta) << meta.error();
  EXPECT_EQ(meta->module_version, "0.21.0");
  EXPECT_EQ(meta->shop_ids, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(meta->product_count(), 1u);  // a repeated count keeps its last value
  EXPECT_EQ(meta->counts.at("order"), 20u);
  EXPECT_EQ(meta->change_cursor, 42u);
  EXPECT_EQ(meta->thumbnail_type, "small_default");
  EXPECT_TRUE(meta->has_capability("categories.more"));
  // Capabilities match on the whole name, so a leading part of "categories.more" is not enough.
  EXPECT_FALSE(meta->has_capability("categories"));
  EXPECT_TRUE(meta->compatibility());
}

// Leaving out changeCursor or thumbnailType gives 0 or an empty string, while an explicit null is
// an error. The array form can drop them because they come last.
TEST(ShopMeta, OptionalFieldsDefaultButRefuseNull) {
  for (
      const char* text :
      {R"({"moduleVersion":"0.1.0","apiVersion":1,"psVersion":"1.7","phpVersion":"7.4","shopIds":[],"capabilities":[],"counts":{}})",
       R"(["0.1.0",1,"1.7","7.4",[],[],{}])"}) {
    auto meta = json::read_text<ShopMeta>(text);
    ASSERT_TRUE(meta) << text << ": " << meta.error();
    EXPECT_EQ(meta->change_cursor, 0u);
    EXPECT_EQ(meta->thumbnail_type, "");
    EXPECT_EQ(meta->product_count(), 0u);
  }
  // 4294967296 is 2^32, one past the largest 32-bit shop id. A whole number out of range is an
  // invalid value; a fraction is an invalid type.
  const ReadCase cases[] = {
      {"no counts",
       R"({"moduleVersion":"0.1.0","apiVersion":1,"psVersion":"1.7","phpVersion":"7.4","shopIds":[],"capabilities":[]})",
       "missing field `counts`"},
      {"null cursor", R"(["0.1.0",1,"1.7","7.4",[],[],{},null])", "invalid type: null"},
      {"null thumbnail type", R"(["0.1.0",1,"1.7","7.4",[],[],{},0,null])", "invalid type: null"},
      {"negative api version", R"(["0.1.0",-1,"1.7","7.4",[],[],{}])", "invalid value: integer `-1`"},
      {"fractional count", R"(["0.1.0",1,"1.7","7.4",[],[],{"product":1.5}])", "invalid type: floating point `1.5`"},
      {"shop id beyond 32 bits", R"(["0.1.0",1,"1.7","7.4",[4294967296],[],{}])", "invalid value"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<ShopMeta>(c.text), StartsWith(c.error_prefix)) << c.name;
}

TEST(ShopMeta, CompatibilityLooksOnlyAtTheApiVersion) {
  ShopMeta meta;
  meta.module_version = "0.30.0";
  meta.api_version = 2;
  auto refused = meta.compatibility();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), tavo_core::AppError::module_outdated("api v1", "0.30.0 (api v2)"));
  EXPECT_EQ(refused.error().display(), "Module api v1 requis (installé : 0.30.0 (api v2))");

  meta.api_version = 1;
  // A much higher module version changes nothing once the api version is back to 1.
  meta.module_version = "9.9.9";
  EXPECT_TRUE(meta.compatibility());
}

TEST(ShopMeta, ModuleMissing) {
  // A missing module shares the outdated kind, with "aucun" standing where the installed version
  // would be.
  EXPECT_EQ(module_missing().kind(), tavo_core::AppError::Kind::ModuleOutdated);
  EXPECT_EQ(module_missing().display(), "Module tavoro requis (installé : aucun)");
}

}  // namespace
}  // namespace tavo_connector
