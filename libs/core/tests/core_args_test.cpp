/*
 * Reads operation arguments from JSON into their structs and enums, writes them back, and pins the
 * exact error text of refused input. Table rows go through error_of, which gives "ok" for text
 * that reads and the message for text that does not. The other checks read a value with
 * json::read_value, look at its fields and compare what json::write returns character by
 * character. Structs read from an object with named keys or from an array in declaration order, so
 * moving a field in a struct changes which arrays are accepted and the text written.
 */
#include <gtest/gtest.h>

#include "tavo_base/testing/read_error.hpp"
#include "tavo_core/accounting_format.hpp"
#include "tavo_core/category_op.hpp"
#include "tavo_core/combo_op.hpp"
#include "tavo_core/field_ops.hpp"
#include "tavo_core/price_op.hpp"
#include "tavo_core/text_op.hpp"

namespace json = tavo_base::json;
using namespace tavo_core;

namespace {

using tavo_base::testing::error_of;

// One input and the exact result error_of must give for it. The struct only borrows its text, so a
// message put together at run time needs an owner that outlives the table.
struct Case {
  const char* input;
  const char* expected;
};

// Ending shared by the refusals of a number or of unusable text where a decimal is required. An
// optional decimal answers differently: "abc" as marginFloor gives "Invalid decimal: unknown
// character", while "abc" as the value of a combo impact gives this wording.
constexpr auto kDecimal = "a Decimal type representing a fixed-point number";

// A missing key is reported in declaration order: with only base given, change, value and rounding
// are all absent and the message names change. marginFloor may be left out, so an array of four
// elements reads and one of three does not, although the message speaks of 5 elements.
TEST(PriceOpArgs, ReadingAndRefusals) {
  // These two strings own the text that the rows point to through c_str(), so they must stay in
  // scope until the loop has finished.
  const std::string bad_text = std::string("invalid value: string \"\", expected ") + kDecimal;
  const std::string bad_number = std::string("invalid type: integer `10`, expected ") + kDecimal;
  // Decimals have to arrive as JSON strings: "10" reads and the bare number 10 is refused. An enum
  // reads from its exact, case-sensitive name or from an object whose single key is that name with
  // null as its value; a payload such as 1 is refused, and so is an object without a key.
  const Case cases[] = {
      {R"({"change":"percent","value":"10","base":"ht","rounding":"cent"})", "ok"},
      {R"({"change":"percent","value":10,"base":"ht","rounding":"cent"})", bad_number.c_str()},
      {R"({"change":"percent","value":"","base":"ht","rounding":"cent"})", bad_text.c_str()},
      {R"({"change":"Percent","value":"10","base":"ht","rounding":"cent"})",
       "unknown variant `Percent`, expected one of `percent`, `amount`, `set`"},
      {R"({"change":{"percent":null},"value":"10","base":"ht","rounding":"cent"})", "ok"},
      {R"({"change":{"percent":1},"value":"10","base":"ht","rounding":"cent"})",
       "invalid type: integer `1`, expected unit"},
      {R"({"change":{},"value":"10","base":"ht","rounding":"cent"})",
       "invalid value: map, expected map with a single key"},
      {R"({"change":"set","value":"10","base":"ttc"})", "missing field `rounding`"},
      {R"({"base":"ht"})", "missing field `change`"},
      {R"({"change":"set","value":"1","base":"ht","rounding":"x95"})",
       "unknown variant `x95`, expected one of `cent`, `x90`, `x99`"},
      {R"({"change":"set","value":"1","base":"HT","rounding":"x90"})", "unknown variant `HT`, expected `ht` or `ttc`"},
      {R"(["percent","10","ht","x90"])", "ok"},
      {R"(["percent","10","ht","x90",""])", "ok"},
      {R"(["percent","10","ht"])", "invalid length 3, expected struct PriceOp with 5 elements"},
      {R"(["percent","10","ht","x90",null,1])", "invalid length 6, expected fewer elements in array"},
      {R"({"change":"set","value":"1","base":"ht","rounding":"x90","marginFloor":"abc"})",
       "Invalid decimal: unknown character"},
  };
  // EXPECT keeps the loop going after a failing row, and the streamed input tells which row it
  // was.
  for (const auto& c : cases) EXPECT_EQ(error_of<price::PriceOp>(c.input), c.expected) << c.input;

  // An empty string and null both mean no margin floor, although an empty string is refused for
  // value. Both come back out as null, so the difference between them does not survive a round
  // trip.
  for (const char* floor : {R"("")", "null"}) {
    auto op = json::read_value<price::PriceOp>(
        std::string(R"({"change":"amount","value":"-2.50","base":"ttc","rounding":"x99","marginFloor":)") + floor +
        "}");
    // The assertion ends the test before a failed read is dereferenced, and the streamed error()
    // is evaluated only when the read has failed.
    ASSERT_TRUE(op) << op.error();
    EXPECT_FALSE(op->margin_floor);
    // The scale of a decimal is kept: "-2.50" is written with its final zero, not as "-2.5".
    EXPECT_EQ(json::write(*op),
              R"({"change":"amount","value":"-2.50","base":"ttc","rounding":"x99","marginFloor":null})");
  }
  // An exponent is expanded when read, so "1e3" is written as "1000". The fifth array element is
  // the margin floor.
  auto op = json::read_value<price::PriceOp>(R"(["set","1e3","ht","x90","12.5"])");
  ASSERT_TRUE(op) << op.error();
  EXPECT_EQ(json::write(*op), R"({"change":"set","value":"1000","base":"ht","rounding":"x90","marginFloor":"12.5"})");
}

TEST(TextOpArgs, DefaultsPairsAndWriting) {
  // Only mode, fields and langs are required. The other four take the defaults checked here, which
  // is also why the three-element array in the table below reads.
  auto op = json::read_value<texts::TextOp>(R"({"mode":"replace","fields":["name"],"langs":[1]})");
  ASSERT_TRUE(op) << op.error();
  EXPECT_TRUE(op->templates.empty());
  EXPECT_EQ(op->search, "");
  EXPECT_EQ(op->replace, "");
  EXPECT_FALSE(op->case_sensitive);
  // Each templates entry must be an array of exactly two elements, field then text. A shorter
  // array is refused for its length and a bare string for its type.
  const Case cases[] = {
      {R"({"mode":"template","fields":["metaTitle"],"langs":[1],"templates":[["metaTitle","{name}"]]})", "ok"},
      {R"({"mode":"template","fields":["name"],"langs":[1],"templates":[["name"]]})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"mode":"template","fields":["name"],"langs":[1],"templates":["name"]})",
       "invalid type: string \"name\", expected a tuple of size 2"},
      {R"({"mode":"template","fields":["title"],"langs":[1]})",
       "unknown variant `title`, expected one of `name`, `descriptionShort`, `metaTitle`, `metaDescription`, "
       "`linkRewrite`"},
      {R"({"mode":"replace","fields":[]})", "missing field `langs`"},
      {R"(["replace",["name"]])", "invalid length 2, expected struct TextOp with 7 elements"},
      {R"(["replace",["name"],[1]])", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<texts::TextOp>(c.input), c.expected) << c.input;

  // mode is left unset here, so the expected text also pins template as its default. Writing puts
  // out the untouched members too, as empty strings and false.
  texts::TextOp written;
  written.fields = {texts::TextField::MetaTitle, texts::TextField::LinkRewrite};
  written.langs = {1, 2};
  written.templates = {{texts::TextField::MetaTitle, "{name} - {brand}"}};
  EXPECT_EQ(json::write(written),
            R"({"mode":"template","fields":["metaTitle","linkRewrite"],"langs":[1,2],)"
            R"("templates":[["metaTitle","{name} - {brand}"]],"search":"","replace":"","caseSensitive":false})");
}

TEST(CategoryOpArgs, ReadingAndWriting) {
  // The default category is the optional third element, so mode and the list are enough, while
  // mode alone is too short.
  EXPECT_EQ(error_of<categories::CategoryOp>(R"(["add",[3,4]])"), "ok");
  EXPECT_EQ(error_of<categories::CategoryOp>(R"(["add"])"),
            "invalid length 1, expected struct CategoryOp with 3 elements");
  // Category ids are unsigned 64-bit, so a negative id fails while reading and never reaches the
  // operation.
  EXPECT_EQ(error_of<categories::CategoryOp>(R"({"mode":"replace","categories":[1],"defaultCategory":-1})"),
            "invalid value: integer `-1`, expected u64");
  auto op = json::read_value<categories::CategoryOp>(R"({"mode":"remove","categories":[7],"defaultCategory":null})");
  ASSERT_TRUE(op);
  EXPECT_EQ(json::write(*op), R"({"mode":"remove","categories":[7],"defaultCategory":null})");
  // An optional id is written as null when absent, as just checked, and as a plain number once
  // set; the key itself stays in the output either way.
  op->default_category = 2;
  EXPECT_EQ(json::write(*op), R"({"mode":"remove","categories":[7],"defaultCategory":2})");
}

// The kind tag selects the variant. In the array form the tag comes first and is taken off before
// the rest is counted, so ["impact","set"] is reported as length 1 against 2 expected elements and
// ["default",1] as length 1 against 0.
TEST(ComboOpArgs, TaggedForms) {
  const std::string number_impact = std::string("invalid type: integer `5`, expected ") + kDecimal;
  const std::string bad_impact = std::string("invalid value: string \"abc\", expected ") + kDecimal;
  // Stock and impact values follow opposite rules: a stock value must be a JSON integer, so 2.5
  // and "5" are refused, while an impact value must be a decimal in a string, so 5 is refused.
  // Unknown keys beside the tag are ignored.
  const Case cases[] = {
      {R"({"kind":"stock","mode":"adjust","value":-2,"floorZero":true})", "ok"},
      {R"({"kind":"stock","mode":"adjust","value":2.5,"floorZero":true})",
       "invalid type: floating point `2.5`, expected i64"},
      {R"({"kind":"stock","mode":"adjust","value":"5","floorZero":true})", "invalid type: string \"5\", expected i64"},
      {R"({"kind":"stock","mode":"add","value":1,"floorZero":true})",
       "unknown variant `add`, expected `set` or `adjust`"},
      {R"({"kind":"impact","change":"amount","value":5})", number_impact.c_str()},
      {R"({"kind":"impact","change":"amount","value":"abc"})", bad_impact.c_str()},
      {R"({"kind":"impact","change":"percent","value":"-2.5"})", "ok"},
      {R"({"kind":"impact","value":"5"})", "missing field `change`"},
      {R"(["impact","set"])", "invalid length 1, expected struct variant ComboOp::Impact with 2 elements"},
      {R"(["impact","set","1",2])", "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind":"value","field":"ean13","value":"123"})", "ok"},
      {R"({"kind":"value","field":"ean13"})", "missing field `value`"},
      {R"({"kind":"value","field":"price","value":"1"})",
       "unknown variant `price`, expected one of `reference`, `ean13`, `weight`, `wholesalePrice`"},
      {R"({"kind":"default","ignored":[1,2]})", "ok"},
      {R"(["default"])", "ok"},
      {R"(["default",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["stock","set",1])", "invalid length 2, expected struct StockOp with 3 elements"},
      {R"({"kind":"toggle"})", "unknown variant `toggle`, expected one of `stock`, `impact`, `value`, `default`"},
      {R"(3)", "invalid type: integer `3`, expected internally tagged enum ComboOp"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<combos::ComboOp>(c.input), c.expected) << c.input;

  auto value = json::read_value<combos::ComboOp>(R"({"kind":"value","field":"weight","value":"1.5"})");
  ASSERT_TRUE(value);
  // get_if gives null when another variant is active, so the pointer is asserted before use. The
  // input leaves out onlyIfEmpty, which must then read as false.
  const auto* set = std::get_if<combos::ComboOp::Value>(&value->variant);
  ASSERT_NE(set, nullptr);
  EXPECT_FALSE(set->only_if_empty);

  // Written as the pending plan's parameters: kind first, declaration order.
  const std::pair<const char*, const char*> written[] = {
      {R"(["stock","adjust",-3,true])", R"({"kind":"stock","mode":"adjust","value":-3,"floorZero":true})"},
      {R"({"value":"2.50","change":"amount","kind":"impact"})",
       R"({"kind":"impact","change":"amount","value":"2.50"})"},
      {R"({"kind":"value","field":"wholesalePrice","value":"3","onlyIfEmpty":true})",
       R"({"kind":"value","field":"wholesalePrice","value":"3","onlyIfEmpty":true})"},
      {R"({"kind":"default","x":1})", R"({"kind":"default"})"},
  };
  // Whatever form came in, the same text comes out: an array gains its keys, shuffled keys are put
  // back in order and the unknown x is dropped.
  for (const auto& [input, text] : written) {
    auto op = json::read_value<combos::ComboOp>(input);
    ASSERT_TRUE(op) << input << ": " << op.error();
    EXPECT_EQ(json::write(*op), text);
  }
}

TEST(AccountingFormatArgs, Names) {
  EXPECT_EQ(error_of<accounting::Format>(R"("xlsx")"),
            "unknown variant `xlsx`, expected one of `fec`, `csv`, `sage`, `ebp`, `pennylane`");
  EXPECT_EQ(*json::read_value<accounting::Format>(R"("pennylane")"), accounting::Format::Pennylane);
  EXPECT_EQ(json::write(accounting::Format::Ebp), R"("ebp")");
  // Part of a rounding: the one-key object form reads like the name.
  EXPECT_EQ(*json::read_value<price::Rounding>(R"({"x90":null})"), price::Rounding::X90);
  EXPECT_EQ(error_of<price::Rounding>(R"({"x90":1})"), "invalid type: integer `1`, expected unit");
  EXPECT_EQ(error_of<price::Rounding>(R"({})"), "invalid value: map, expected map with a single key");
  // A number is not taken as the position of a variant in the enum.
  EXPECT_EQ(error_of<price::Rounding>("3"), "invalid type: integer `3`, expected string or map");
}

}  // namespace
