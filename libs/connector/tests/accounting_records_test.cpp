/*
 * Tests how an accounting period is read from JSON: amounts stay as text, some keys may be
 * missing, and one bad part fails the whole period. The cases take one valid invoice, change it by
 * text replacement and wrap it in a period before reading. The error helpers return an empty
 * string when reading succeeds, so comparing with "" means the input was accepted.
 */
#include "tavo_connector/accounting_records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record_test_support.hpp"
#include "tavo_base/json.hpp"

namespace tavo_connector {
namespace {

namespace json = tavo_base::json;
using test_support::text_error;
using test_support::value_error;
using ::testing::StartsWith;

// The amounts differ in their decimals on purpose of comparison, such as "12.5", "0.000" and "1",
// so any reformatting would show. The unknown key "future" must be ignored. Tests below search for
// exact pieces of this text, so changes here must be matched there.
constexpr const char* kInvoice =
    R"({"id":1,"number":"FA000001","sequence":1,"date":"2025-01-02 10:00:00","orderId":31,"orderReference":"XKB",)"
    R"("customerId":7,"customerName":"Zoé Lefèvre","vatNumber":"","country":"FR","payment":"Chèque",)"
    R"("totalTaxExcl":"10.42","totalTaxIncl":"12.5","shippingTaxExcl":"0","shippingTaxIncl":"0.000",)"
    R"("wrappingTaxExcl":"1","wrappingTaxIncl":"1.2","discountTaxExcl":"0.5","discountTaxIncl":"0.60",)"
    R"("lines":[{"rate":"20.000","base":"10.42","tax":"2.08"}],"future":{"ignored":true}})";

// The invoice text goes in as it stands, so a case can also pass a document in array form.
std::string period_with(const std::string& invoice) {
  return R"({"shopCountry":"FR","invoices":[)" + invoice +
         R"(],"slips":[],"payments":[{"date":"2025-01-02","amount":"12.50","method":"Chèque",)"
         R"("orderReference":"XKB","transactionId":"","customerId":7,"customerName":"Zoé Lefèvre"}]})";
}

// Replaces the first match, which must exist: otherwise find returns npos and replace throws
// std::out_of_range.
std::string invoice_with(std::string_view from, std::string_view to) {
  std::string text = kInvoice;
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(PeriodData, KeepsAmountsAsSent) {
  auto period = json::read_text<PeriodData>(period_with(kInvoice));
  // Stops the test on a failed read, since the lines below dereference the result.
  ASSERT_TRUE(period) << period.error();
  const Document& invoice = period->invoices.at(0);
  EXPECT_EQ(invoice.sequence, 1u);
  // Compared as text, because "12.5" and "12.50" would be equal as numbers.
  EXPECT_EQ(invoice.total_tax_incl, "12.5");
  EXPECT_EQ(invoice.shipping_tax_incl, "0.000");
  EXPECT_EQ(invoice.discount_tax_incl, "0.60");
  EXPECT_EQ(invoice.lines.at(0).rate, "20.000");
  EXPECT_EQ(period->payments.at(0).amount, "12.50");
  EXPECT_TRUE(period->slips.empty());
  // Parsed-value reading gives the same record.
  EXPECT_EQ(value_error<PeriodData>(period_with(kInvoice)), "");
}

// Missing wrapping and discount amounts read as "0", a missing payment as empty text and a missing
// sequence as no value. A null sequence counts as missing too.
TEST(PeriodData, AbsentWrappingAndDiscountAreZero) {
  std::string invoice = kInvoice;
  for (std::string_view absent :
       {R"(,"wrappingTaxExcl":"1","wrappingTaxIncl":"1.2","discountTaxExcl":"0.5","discountTaxIncl":"0.60")",
        R"("sequence":1,)", R"("payment":"Chèque",)"}) {
    // Each piece carries one of its neighbouring commas, so the object is still valid JSON after
    // the cut.
    invoice.erase(invoice.find(absent), absent.size());
  }
  auto period = json::read_text<PeriodData>(period_with(invoice));
  ASSERT_TRUE(period) << period.error();
  const Document& document = period->invoices.at(0);
  EXPECT_FALSE(document.sequence);
  EXPECT_EQ(document.payment, "");
  EXPECT_EQ(document.wrapping_tax_excl, "0");
  EXPECT_EQ(document.wrapping_tax_incl, "0");
  EXPECT_EQ(document.discount_tax_excl, "0");
  EXPECT_EQ(document.discount_tax_incl, "0");
  auto null_sequence = json::read_text<PeriodData>(period_with(invoice_with(R"("sequence":1)", R"("sequence":null)")));
  ASSERT_TRUE(null_sequence) << null_sequence.error();
  EXPECT_FALSE(null_sequence->invoices.at(0).sequence);
}

TEST(PeriodData, FailsWhole) {
  // Some cases give a record as an array, where values count by position. The short document has
  // 19 values for 20 fields, and the message names both numbers. An amount sent as a number is
  // refused, as is an id sent as text.
  const struct {
    std::string name, text, error_prefix;
  } cases[] = {
      {"no slips", R"({"shopCountry":"FR","invoices":[],"payments":[]})", "missing field `slips`"},
      {"no shipping", period_with(invoice_with(R"("shippingTaxExcl":"0",)", "")), "missing field `shippingTaxExcl`"},
      {"null vat number", period_with(invoice_with(R"("vatNumber":"")", R"("vatNumber":null)")), "invalid type: null"},
      {"numeric total", period_with(invoice_with(R"("totalTaxIncl":"12.5")", R"("totalTaxIncl":12.5)")),
       "invalid type: floating point `12.5`, expected a string"},
      {"customer as text", period_with(invoice_with(R"("customerId":7)", R"("customerId":"7")")),
       "invalid type: string \"7\""},
      {"short document",
       period_with(R"([1,"FA1",null,"2025-01-02",31,"X",7,"Z","","FR","","1","1","0","0","0","0","0","0"])"),
       "invalid length 19, expected struct Document with 20 elements"},
      {"short payment", R"({"shopCountry":"FR","invoices":[],"slips":[],"payments":[["2025-01-02","1","C","X","",7]]})",
       "invalid length 6, expected struct Payment with 7 elements"},
      {"short rate line",
       period_with(invoice_with(R"({"rate":"20.000","base":"10.42","tax":"2.08"})", R"(["20","1"])")),
       "invalid length 2, expected struct RateLine with 3 elements"},
      {"short period", "[]", "invalid length 0, expected struct PeriodData with 4 elements"},
      {"not a record", "12", "invalid type: integer `12`, expected struct PeriodData"},
  };
  // Just the start of each message is compared; whatever follows it is not checked.
  for (const auto& c : cases) EXPECT_THAT(text_error<PeriodData>(c.text), StartsWith(c.error_prefix)) << c.name;
  // An empty period is valid, and so are an empty lines list and a zero rate.
  EXPECT_EQ(text_error<PeriodData>(R"({"shopCountry":"FR","invoices":[],"slips":[],"payments":[]})"), "");
  EXPECT_EQ(
      text_error<PeriodData>(period_with(invoice_with(R"([{"rate":"20.000","base":"10.42","tax":"2.08"}])", "[]"))),
      "");
}

}  // namespace
}  // namespace tavo_connector
