/*
 * Checks how order records are read from JSON and, for rows, states and lines, written back. Each
 * record is accepted as a keyed object or as a positional array, and the tests pin down which
 * fields may be absent, which may be null and which message a bad value gives. Most order row
 * tests start from one sample text and alter a single piece of it. Pages, line lists and PDF
 * replies then show the same rules applying to nested records, where an error inside an element
 * fails the whole read.
 */
#include "tavo_connector/order_records.hpp"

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

// Key order and spacing matter here: the written row is compared with this text byte for byte, so
// it must list all seventeen fields in the order the writer emits them.
constexpr const char* kOrder =
    R"({"id":31,"reference":"XKBKNABJK","customerId":7,"date":"2025-01-31 08:00:00","stateId":2,)"
    R"("totalPaid":"12.50","payment":"Chèque","carrierId":3,"firstname":"Zoé","lastname":"Lefèvre",)"
    R"("email":"zoe@example.fr","country":"France","tracking":"","items":-1,"hasInvoice":true,)"
    R"("hasDelivery":false,"lockedBy":"Caisse 2"})";

// Replaces the first occurrence of `from` in the sample. `from` must occur there: otherwise find
// returns npos and replace throws std::out_of_range. Callers that remove a field must take one
// neighbouring comma along with it, or the text stops being valid JSON.
std::string order_with(std::string_view from, std::string_view to) {
  std::string text = kOrder;
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(OrderRow, ReadsAndWritesBackByteForByte) {
  auto order = json::read_text<OrderRow>(kOrder);
  ASSERT_TRUE(order) << order.error();
  EXPECT_EQ(order->total_paid, "12.50");
  EXPECT_EQ(order->items, -1);
  EXPECT_EQ(order->locked_by, "Caisse 2");
  EXPECT_EQ(json::write(*order), kOrder);  // the sales cache's stored form

  auto unlocked = json::read_text<OrderRow>(order_with(R"(,"lockedBy":"Caisse 2")", ""));
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_FALSE(unlocked->locked_by);
  // An absent lockedBy is written as an explicit null, so this row does not come back as the bytes
  // it was read from. Reading that null gives an equal record.
  EXPECT_EQ(json::write(*unlocked), order_with(R"("lockedBy":"Caisse 2")", R"("lockedBy":null)"));
  EXPECT_EQ(*json::read_text<OrderRow>(order_with(R"("lockedBy":"Caisse 2")", R"("lockedBy":null)")), *unlocked);

  // A missing customerId reads as 0 and is then written out as 0, so the output no longer shows
  // that it was absent. A null customerId is refused, as FieldErrors checks.
  auto no_customer = json::read_text<OrderRow>(order_with(R"("customerId":7,)", ""));
  ASSERT_TRUE(no_customer) << no_customer.error();
  EXPECT_EQ(no_customer->customer_id, 0u);
  EXPECT_EQ(json::write(*no_customer), order_with(R"("customerId":7)", R"("customerId":0)"));
}

TEST(OrderRow, ArrayFormNeedsAllSeventeen) {
  // Left without its closing bracket so that each check can finish it: "]" leaves sixteen values,
  // ",null]" makes seventeen. lockedBy may be missing from an object, but in an array its place
  // has to be filled, if only with null.
  const std::string sixteen =
      R"([31,"REF",7,"2025-01-31 08:00:00",2,"12.50","Chèque",3,"Zoé","Lefèvre","z@e.fr","France","",1,true,false)";
  EXPECT_THAT(text_error<OrderRow>(sixteen + "]"),
              StartsWith("invalid length 16, expected struct OrderRow with 17 elements"));
  auto order = json::read_text<OrderRow>(sixteen + ",null]");
  ASSERT_TRUE(order) << order.error();
  EXPECT_FALSE(order->locked_by);
}

TEST(OrderRow, FieldErrors) {
  // The cases own their strings because order_with returns a temporary, which a stored pointer or
  // view would outlive. Among them, 3.0 is refused for items although it is a whole number, and
  // when reference and date are both gone the error names reference, the earlier of the two.
  const struct {
    std::string name, text, error_prefix;
  } cases[] = {
      {"null customer", order_with(R"("customerId":7)", R"("customerId":null)"), "invalid type: null"},
      {"numeric total", order_with(R"("totalPaid":"12.50")", R"("totalPaid":12.5)"),
       "invalid type: floating point `12.5`, expected a string"},
      {"fractional items", order_with(R"("items":-1)", R"("items":3.0)"), "invalid type: floating point `3.0`"},
      {"negative id", order_with(R"("id":31)", R"("id":-1)"), "invalid value: integer `-1`"},
      {"id as text", order_with(R"("id":31)", R"("id":"12")"), "invalid type: string \"12\""},
      {"no tracking", order_with(R"("tracking":"",)", ""), "missing field `tracking`"},
      {"no reference nor date",
       order_with(R"("reference":"XKBKNABJK","customerId":7,"date":"2025-01-31 08:00:00",)", ""),
       "missing field `reference`"},
      {"repeated state", order_with(R"("stateId":2,)", R"("stateId":2,"stateId":3,)"), "duplicate field `stateId`"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<OrderRow>(c.text), StartsWith(c.error_prefix)) << c.name;
  // Undeclared keys are skipped whatever they hold.
  EXPECT_EQ(text_error<OrderRow>(order_with(R"("id":31,)", R"("id":31,"x":null,"y":{"a":[1,{}]},"z":"t",)")), "");
}

TEST(OrderState, ReadsAndWrites) {
  // Seven values for a record of eight fields: `closed` comes last and falls back to false. It is
  // still written out, so the output has all eight keys.
  auto state = json::read_text<OrderState>(R"([4,"Expédié","#8A2BE2",true,true,false,true])");
  ASSERT_TRUE(state) << state.error();
  EXPECT_FALSE(state->closed);
  EXPECT_EQ(
      json::write(*state),
      R"({"id":4,"name":"Expédié","color":"#8A2BE2","paid":true,"shipped":true,"delivery":false,"sendEmail":true,"closed":false})");
  EXPECT_EQ(*json::read_text<OrderState>(json::write(*state)), *state);
  EXPECT_THAT(text_error<OrderState>(R"({"id":4,"name":"E","color":"","paid":true,"shipped":true,"delivery":false})"),
              StartsWith("missing field `sendEmail`"));
  // Six values are too few because sendEmail has no default. The message gives the full size of
  // eight, although seven are enough.
  EXPECT_THAT(text_error<OrderState>(R"([4,"E","",true,true,false])"),
              StartsWith("invalid length 6, expected struct OrderState with 8 elements"));
}

TEST(OrdersPage, Defaults) {
  // Only items is required; the other four fields have defaults.
  auto page = json::read_text<OrdersPage>(R"({"items":[]})");
  ASSERT_TRUE(page) << page.error();
  EXPECT_FALSE(page->next_after_id);
  EXPECT_FALSE(page->has_more);
  EXPECT_TRUE(page->states.empty());
  EXPECT_TRUE(page->carriers.empty());

  // Keyed and positional forms mix freely: a keyed order sits beside a state and a carrier given
  // as arrays. hasMore may be true with no next id, since the reader does not check one against
  // the other.
  auto more = json::read_text<OrdersPage>(
      std::string(R"({"items":[)") + kOrder +
      R"(],"hasMore":true,"states":[[1,"A","",false,false,false,false]],"carriers":[[3,"Colis"]]})");
  ASSERT_TRUE(more) << more.error();
  EXPECT_TRUE(more->has_more);
  EXPECT_FALSE(more->next_after_id);
  EXPECT_EQ(more->carriers.at(0).name, "Colis");

  // Absent and null differ here too: hasMore and states may be left out but not set to null. The
  // bad state's message comes through with nothing put in front of it, so the prefix match still
  // holds.
  const ReadCase cases[] = {
      {"no items", R"({"hasMore":false})", "missing field `items`"},
      {"null hasMore", R"({"items":[],"hasMore":null})", "invalid type: null, expected a boolean"},
      {"null states", R"({"items":[],"states":null})", "invalid type: null, expected a sequence"},
      {"bad state", R"({"items":[],"states":[[1,"A"]]})",
       "invalid length 2, expected struct OrderState with 8 elements"},
      {"short page", "[]", "invalid length 0, expected struct OrdersPage with 5 elements"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<OrdersPage>(c.text), StartsWith(c.error_prefix)) << c.name;
  // The second position is next_after_id, which does accept null. The three values after it are
  // left off and take their defaults.
  auto nulled = json::read_text<OrdersPage>(R"([[],null])");
  ASSERT_TRUE(nulled) << nulled.error();
  EXPECT_FALSE(nulled->next_after_id);
}

TEST(OrderLines, ReadAndWrite) {
  // Quantity and stock may be negative, unlike orderId. The price stays text, so "6.250" keeps its
  // final zero when written back.
  auto lines = json::read_text<OrderLines>(
      R"({"items":[{"orderId":31,"productId":12,"attributeId":0,"name":"Tasse","reference":"T","ean13":"",)"
      R"("quantity":-2,"unitPrice":"6.250","location":"","stock":-2,"imageId":0}]})");
  ASSERT_TRUE(lines) << lines.error();
  ASSERT_EQ(lines->items.size(), 1u);
  const std::string written = json::write(lines->items[0]);
  EXPECT_EQ(written, R"({"orderId":31,"productId":12,"attributeId":0,"name":"Tasse","reference":"T","ean13":"",)"
                     R"("quantity":-2,"unitPrice":"6.250","location":"","stock":-2,"imageId":0})");
  EXPECT_EQ(*json::read_text<OrderLine>(written), lines->items[0]);
  EXPECT_TRUE(json::read_text<OrderLines>(R"({"items":[]})"));

  // The short line has ten values where eleven are needed, as no field of a line is optional at
  // the end. Text after the closing brace is an error even when the object before it is complete.
  const ReadCase cases[] = {
      {"no items", "{}", "missing field `items`"},
      {"negative order", R"({"items":[[-2,1,0,"","","",1,"1","",0,0]]})", "invalid value: integer `-2`"},
      {"fractional quantity", R"({"items":[[2,1,0,"","","",1.5,"1","",0,0]]})", "invalid type: floating point `1.5`"},
      {"numeric price", R"({"items":[[2,1,0,"","","",1,1,"",0,0]]})", "invalid type: integer `1`, expected a string"},
      {"short line", R"({"items":[[2,1,0,"","","",1,"1","",0]]})",
       "invalid length 10, expected struct OrderLine with 11 elements"},
      {"trailing text", R"({"items":[]} x)", "trailing characters"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<OrderLines>(c.text), StartsWith(c.error_prefix)) << c.name;
}

TEST(OrderPdf, EverythingMayBeAbsent) {
  // documents is the one field here that takes null, and it then reads the same as when absent.
  for (const char* text : {"{}", "[]", R"({"documents":null})"}) {
    auto pdf = json::read_text<OrderPdf>(text);
    ASSERT_TRUE(pdf) << text << ": " << pdf.error();
    EXPECT_EQ(pdf->pdf, "");
    EXPECT_FALSE(pdf->documents);
    EXPECT_TRUE(pdf->missing.empty());
  }
  // By position the values are pdf, documents and missing, so 15 lands in missing.
  auto split = json::read_text<OrderPdf>(R"(["",[{"name":"FA000012","orderId":12,"pdf":"JVBERi0="}],[15]])");
  ASSERT_TRUE(split) << split.error();
  ASSERT_TRUE(split->documents);
  EXPECT_EQ(split->documents->at(0).name, "FA000012");
  EXPECT_EQ(split->missing, (std::vector<std::uint64_t>{15}));
  // An empty list is kept apart from an absent one: documents is set, with nothing in it.
  EXPECT_TRUE(json::read_text<OrderPdf>(R"({"documents":[]})")->documents->empty());

  // One incomplete document fails the whole read, even after a valid one: B has no pdf, so A is
  // not returned either.
  const ReadCase cases[] = {
      {"document without pdf", R"({"documents":[{"name":"A","orderId":1,"pdf":"AA=="},{"name":"B","orderId":2}]})",
       "missing field `pdf`"},
      {"null pdf", R"({"pdf":null})", "invalid type: null, expected a string"},
      {"null missing", R"({"missing":null})", "invalid type: null, expected a sequence"},
      {"short document", R"({"documents":[["A",1]]})", "invalid length 2, expected struct PdfDocument with 3 elements"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<OrderPdf>(c.text), StartsWith(c.error_prefix)) << c.name;
}

}  // namespace
}  // namespace tavo_connector
