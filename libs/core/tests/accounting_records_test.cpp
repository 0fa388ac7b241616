/*
 * Fixes the JSON contract of the accounting settings and entries, and the reading of amounts.
 * Settings are written as an object with a set key order and read back from either an object or a
 * positional array. Whatever the input leaves out keeps its default, but a malformed value rejects
 * the whole text. One default text serves both as the expected output and as the source of the
 * array test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tavo_base/json.hpp"
#include "tavo_core/accounting_records.hpp"

namespace tavo_core::accounting {
namespace {

namespace json = tavo_base::json;

// Adjacent raw strings join into one line without spaces. Key order matters twice: the written
// text is compared exactly, and the array form assigns values by this order.
constexpr const char* kDefaults =
    R"({"salesJournal":"VT","paymentsJournal":"BQ","customerAccount":"411000","customerAux":true,)"
    R"("salesAccount":"706000","salesByRate":[{"rate":"20","account":"706200"},{"rate":"10","account":"706100"},)"
    R"({"rate":"5.5","account":"706055"},{"rate":"2.1","account":"706021"}],"euAccount":"706300",)"
    R"("exportAccount":"706400","shippingAccount":"708500","wrappingAccount":"708800","discountAccount":"709000",)"
    R"("vatAccount":"445710","vatByRate":[{"rate":"20","account":"445720"},{"rate":"10","account":"445710"},)"
    R"({"rate":"5.5","account":"445705"},{"rate":"2.1","account":"445702"}],"paymentAccount":"512000",)"
    R"("paymentAccounts":[{"contains":"chèque","account":"511200"},{"contains":"paypal","account":"512100"}],)"
    R"("roundingLoss":"658000","roundingGain":"758000","siren":""})";

TEST(AccountingSettings, DefaultsAreTheEighteenKeysInOrder) { EXPECT_EQ(json::write(Settings{}), kDefaults); }

// Unknown keys are ignored and absent ones keep their defaults. Null, a number where text is
// expected, a repeated key, trailing text or a row without its account each fail the read, so no
// half-filled settings come out.
TEST(AccountingSettings, StoredTextsCompleteWithDefaultsOrFailWhole) {
  struct Case {
    std::string text;
    bool reads;
    std::string siren;
    std::string customer_account;
  };
  const Case cases[] = {
      {"{}", true, "", "411000"},
      {R"({"siren":"123456789"})", true, "123456789", "411000"},
      {R"({"extra":[1,2],"customerAccount":"41100"})", true, "", "41100"},
      {R"(["AC","BQ","411"])", true, "", "411"},
      {R"({"customerAux":null})", false, "", ""},
      {R"({"salesAccount":706000})", false, "", ""},
      {R"({"siren":"1","siren":"2"})", false, "", ""},
      {R"({"siren":"1"} x)", false, "", ""},
      {R"({"salesByRate":[{"rate":"20"}]})", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto read = json::read_text<Settings>(c.text);
    ASSERT_EQ(read.has_value(), c.reads) << c.text;
    // A failed read holds no value to inspect, and the last two columns of such a case are unused.
    if (!c.reads) continue;
    EXPECT_EQ(read->siren, c.siren) << c.text;
    EXPECT_EQ(read->customer_account, c.customer_account) << c.text;
    EXPECT_EQ(read->vat_by_rate.size(), 4u) << c.text;
  }
}

TEST(AccountingSettings, TheArrayFormHoldsEighteenValuesAtMost) {
  // The ordered variant keeps the keys as written; plain nlohmann::json sorts object keys, which
  // would put the values in the wrong positions.
  nlohmann::ordered_json in_order = nlohmann::ordered_json::array();
  const auto defaults = nlohmann::ordered_json::parse(kDefaults);
  for (const auto& [key, value] : defaults.items()) in_order.push_back(value);
  // Index 17 is the eighteenth and last value, siren. Changing it proves that the reader gets to
  // the end of the array.
  in_order[17] = "999";
  nlohmann::json values = nlohmann::json::parse(in_order.dump());
  const auto eighteen = json::read_value<Settings>(values);
  ASSERT_TRUE(eighteen) << eighteen.error();
  EXPECT_EQ(eighteen->siren, "999");
  // A nineteenth value has no field to go to, and the read is refused rather than cut short.
  values.push_back("x");
  EXPECT_FALSE(json::read_value<Settings>(values).has_value());
}

// Lists are not merged: one payment row replaces both defaults, and an empty list stays empty. The
// sales rows, not mentioned in the text, keep their four defaults.
TEST(AccountingSettings, AGivenListReplacesTheDefaultRows) {
  const auto read =
      json::read_text<Settings>(R"({"paymentAccounts":[{"contains":"cb","account":"512200"}],"vatByRate":[]})");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->payment_accounts.size(), 1u);
  EXPECT_EQ(read->payment_accounts[0].account, "512200");
  EXPECT_TRUE(read->vat_by_rate.empty());
  EXPECT_EQ(read->sales_by_rate.size(), 4u);
}

// Later fields, here rounding_gain, keep their defaults when the array is short.
TEST(AccountingSettings, AnArrayOfThreeSetsTheFirstThree) {
  const auto read = json::read_value<Settings>(std::string_view(R"(["AC","BK","401"])"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->sales_journal, "AC");
  EXPECT_EQ(read->payments_journal, "BK");
  EXPECT_EQ(read->customer_account, "401");
  EXPECT_EQ(read->rounding_gain, "758000");
}

// Surrounding blanks are trimmed, including the no-break space and the em space. A decimal comma
// is not understood, so "12,5" gives 0 rather than 12.5 or 12. Trailing zeros survive: 12.50 is
// not shortened.
TEST(AccountingAmounts, DecReadsPlainOrScientificElseZero) {
  const std::pair<const char*, const char*> cases[] = {
      {" 12.50 ", "12.50"}, {"", "0"},    {"abc", "0"},           {"12,5", "0"},
      {"1e2", "100"},       {"-3", "-3"}, {"\u00a07\u2003", "7"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dec(text).to_string(), expected) << text;
  EXPECT_EQ(zero(), "0");
}

// Quoted amounts spare readers a binary floating-point round trip. The untouched credit is written
// as "0", not left out.
TEST(AccountingRecords, EntryAmountsAreDecimalStrings) {
  Entry entry;
  entry.debit = dec("12.5");
  const std::string text = json::write(entry);
  EXPECT_NE(text.find(R"("debit":"12.5","credit":"0")"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavo_core::accounting
