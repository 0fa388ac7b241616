/*
 * Checks how campaigns, specific price rows and their lists are read from JSON and written back.
 * Reading forgives absence but not a wrong type: missing lists become empty and missing optional
 * texts become none, while a null list or a numeric reduction fails the whole read. A price row is
 * written with its optional keys even when they are none. It can also be written as bare entries,
 * to be joined with the fields of another object.
 */
#include "tavo_connector/promo_records.hpp"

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

// Holds eleven fields and leaves out campaign, clientKey and spec. It must end with its closing
// brace, because a test inserts more entries just before the last character.
constexpr const char* kPrice =
    R"({"id":5,"productId":12,"reduction":"0.200000","reductionType":"percentage","reductionTax":true,)"
    R"("fixedPrice":"-1.000000","from":"2025-06-25 00:00:00","to":"","groupId":0,"countryId":8,"fromQuantity":1})";

TEST(Promos, EmptyFormsAndDefaults) {
  for (const char* text : {"{}", "[]"}) {
    auto promos = json::read_text<Promos>(text);
    ASSERT_TRUE(promos) << text << ": " << promos.error();
    EXPECT_EQ(*promos, Promos{});
  }
  // From the outside in, the brackets are Promos, its campaigns list and one campaign. Country ids
  // keep their input order, 8 before 0.
  auto campaigns_only = json::read_text<Promos>(R"([[["Soldes été",3,"","",[0],[8,0]]]])");
  ASSERT_TRUE(campaigns_only) << campaigns_only.error();
  ASSERT_EQ(campaigns_only->campaigns.size(), 1u);
  EXPECT_EQ(campaigns_only->campaigns[0].country_ids, (std::vector<std::uint64_t>{8, 0}));
  EXPECT_TRUE(campaigns_only->prices.empty());
}

TEST(SpecificPriceRow, OptionalTextsAreNoneAndWrittenAsNull) {
  const std::string with_nulls =
      std::string(kPrice).insert(std::string(kPrice).size() - 1, R"(,"campaign":null,"clientKey":null,"spec":null)");
  for (const std::string& text : {std::string(kPrice), with_nulls}) {
    auto row = json::read_text<SpecificPriceRow>(text);
    ASSERT_TRUE(row) << text << ": " << row.error();
    EXPECT_FALSE(row->campaign);
    EXPECT_FALSE(row->client_key);
    EXPECT_FALSE(row->spec);
    EXPECT_EQ(row->reduction, "0.200000");
    // Absent and null read alike and both are written as null, so even the shorter input gives
    // with_nulls.
    EXPECT_EQ(json::write(*row), with_nulls);
  }
  // The array form carries all fourteen, nulls included.
  EXPECT_TRUE(json::read_text<SpecificPriceRow>(
      R"([5,12,"0.2","percentage",true,"-1","","",0,0,1,"Soldes","sp-5","{\"clientKey\":\"sp-5\"}"])"));
  // Positions cannot be left off: the eleven fields that suffice in an object are too few in an
  // array.
  EXPECT_THAT(text_error<SpecificPriceRow>(R"([5,12,"0.2","percentage",true,"-1","","",0,0,1])"),
              StartsWith("invalid length 11, expected struct SpecificPriceRow with 14 elements"));
}

TEST(SpecificPriceRow, EmbeddedEntriesJoinAnotherObject) {
  SpecificPriceRow row = *json::read_text<SpecificPriceRow>(kPrice);
  row.campaign = "Soldes été";
  std::string out = "{";
  bool first = true;
  // The caller writes the braces. first starts true because only "{" is in out, and comes back
  // false, so whatever is appended next must begin with a comma.
  write_specific_price_entries(out, row, first);
  out += R"(,"reference":"T","name":"Tasse","priceTtc":"15.00"})";
  EXPECT_EQ(out,
            R"({"id":5,"productId":12,"reduction":"0.200000","reductionType":"percentage","reductionTax":true,)"
            R"("fixedPrice":"-1.000000","from":"2025-06-25 00:00:00","to":"","groupId":0,"countryId":8,)"
            R"("fromQuantity":1,"campaign":"Soldes été","clientKey":null,"spec":null,"reference":"T","name":"Tasse",)"
            R"("priceTtc":"15.00"})");
  EXPECT_FALSE(first);
}

TEST(Promos, FailsWhole) {
  // The repeated key is refused because the table goes through read_text; value_error would keep
  // the last value.
  const ReadCase cases[] = {
      {"numeric reduction", R"({"prices":[[5,12,0.2,"percentage",true,"-1","","",0,0,1,null,null,null]]})",
       "invalid type: floating point `0.2`, expected a string"},
      {"negative group", R"({"prices":[[5,12,"0.2","percentage",true,"-1","","",-1,0,1,null,null,null]]})",
       "invalid value: integer `-1`"},
      {"fractional count", R"({"campaigns":[["Soldes",1.5,"","",[],[]]]})", "invalid type: floating point `1.5`"},
      {"campaign without countries", R"({"campaigns":[{"label":"S","count":1,"from":"","to":"","groupIds":[0]}]})",
       "missing field `countryIds`"},
      {"null list", R"({"countries":null})", "invalid type: null, expected a sequence"},
      {"repeated key", R"({"groups":[],"groups":[]})", "duplicate field `groups`"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<Promos>(c.text), StartsWith(c.error_prefix)) << c.name;
  // A missing list is not an error.
  EXPECT_EQ(text_error<Promos>(R"({"campaigns":[],"groups":[[1,"Client"]],"prices":[]})"), "");
}

TEST(Campaign, Writes) {
  const Campaign campaign{"Soldes été", 3, "2025-06-25 00:00:00", "", {0}, {8}};
  EXPECT_EQ(json::write(campaign),
            R"({"label":"Soldes été","count":3,"from":"2025-06-25 00:00:00","to":"","groupIds":[0],"countryIds":[8]})");
  EXPECT_EQ(*json::read_text<Campaign>(json::write(campaign)), campaign);
}

}  // namespace
}  // namespace tavo_connector
