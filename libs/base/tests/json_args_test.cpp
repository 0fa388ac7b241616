/*
 * Fixes the exact values and error texts that come from reading command arguments out of a JSON
 * payload, and from reading and writing decimals. Args takes a command name and a payload; faults
 * in the payload surface when an argument is asked for, and the text then names both argument and
 * command. A required argument must be there, an optional one may be absent or null. The decimal
 * tests compare two ways to declare an optional decimal in a record, which differ on empty text.
 */
#include "tavo_base/json_args.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace json = tavo_base::json;
using tavo_base::Decimal;

namespace {

using Ids = std::vector<std::uint64_t>;

std::string ids_error(std::string_view payload) {
  json::Args args("order_lines", payload);
  auto ids = args.required<Ids>("ids");
  return ids ? "ok" : ids.error();
}

TEST(JsonArgs, RequiredArgumentTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "invalid args `ids` for command `order_lines`: command order_lines missing required key ids"},
      {"[1]", "invalid args `ids` for command `order_lines`: command order_lines missing required key ids"},
      {"not json", "invalid args `ids` for command `order_lines`: command order_lines missing required key ids"},
      {R"({"ids":null})", "invalid args `ids` for command `order_lines`: invalid type: null, expected a sequence"},
      {R"({"ids":[1,-2]})", "invalid args `ids` for command `order_lines`: invalid value: integer `-2`, expected u64"},
      {R"({"ids":[1.5]})",
       "invalid args `ids` for command `order_lines`: invalid type: floating point `1.5`, expected u64"},
      {R"({"ids":[]})", "ok"},
      {R"({"ids":[1],"unknown":{"x":1}})", "ok"},
      // A repeated key keeps its last value.
      {R"({"ids":null,"ids":[2]})", "ok"},
  };
  // An array or unreadable text counts like an object without the key, while a null is there and
  // fails on its type.
  for (const auto& [payload, expected] : cases) EXPECT_EQ(ids_error(payload), expected) << payload;

  // Arguments nested too deep to read say so, rather than name a key.
  const std::string deep = R"({"ids":)" + std::string(127, '[') + std::string(127, ']') + "}";
  // The object is level 1, so the 127th bracket opens level 128, one too many. It stands after the
  // 7 characters of `{"ids":`, at column 7 + 127 = 134.
  EXPECT_EQ(ids_error(deep),
            "invalid args `ids` for command `order_lines`: recursion limit exceeded at line 1 column 134");
  // The key `more` is absent, yet the result is the depth error and not an empty optional: a text
  // that could not be read says nothing about absent keys.
  EXPECT_EQ(json::Args("order_lines", deep).optional<Ids>("more").error(),
            "invalid args `more` for command `order_lines`: recursion limit exceeded at line 1 column 134");
  const std::string deepest = R"({"ids":)" + std::string(126, '[') + std::string(126, ']') + "}";
  // 126 brackets and the object make 127 levels, which are read; the error is now about the first
  // element, a list where a number belongs.
  EXPECT_EQ(ids_error(deepest), "invalid args `ids` for command `order_lines`: invalid type: sequence, expected u64");

  // The third argument marks the payload as bytes; then even an optional argument is an error.
  json::Args bytes("order_lines", "", true);
  EXPECT_EQ(bytes.required<Ids>("ids").error(),
            "invalid args `ids` for command `order_lines`: command order_lines expected a value for key ids but "
            "the IPC call used a bytes payload");
  EXPECT_EQ(bytes.optional<Ids>("ids").error(),
            "invalid args `ids` for command `order_lines`: command order_lines expected a value for key ids but "
            "the IPC call used a bytes payload");

  json::Args repeated("order_lines", R"({"ids":[1],"ids":[2,3]})");
  EXPECT_EQ(*repeated.required<Ids>("ids"), (Ids{2, 3}));
}

TEST(JsonArgs, OptionalArgumentsAbsentOrNullAreNone) {
  json::Args args("products_duplicate_preview", R"({"eanPrefix":null,"data":"x","n":"1"})");
  EXPECT_EQ(*args.optional<std::string>("eanPrefix"), std::nullopt);
  EXPECT_EQ(*args.optional<std::string>("missing"), std::nullopt);
  EXPECT_EQ(*args.optional<std::string>("data"), "x");
  EXPECT_EQ(args.optional<std::uint64_t>("n").error(),
            "invalid args `n` for command `products_duplicate_preview`: invalid type: string \"1\", expected u64");
  // has() tells a null from an absent key, which optional() does not.
  EXPECT_TRUE(args.has("eanPrefix"));
  EXPECT_FALSE(args.has("missing"));

  auto from_value = json::Args::from_untyped("order_lines", nlohmann::json{{"ids", {4, 5}}});
  EXPECT_EQ(*from_value.required<Ids>("ids"), (Ids{4, 5}));
}

TEST(JsonArgs, ErrorValues) {
  EXPECT_EQ(json::protocol_error_json("invalid args `a` for command `b`: \"x\""),
            R"("invalid args `a` for command `b`: \"x\"")");
  // Parsed before comparing, so neither key order nor spacing matters.
  EXPECT_EQ(nlohmann::json::parse(json::app_error_json(tavo_core::AppError::conflict(3))),
            (nlohmann::json{{"kind", "Conflict"}, {"detail", 3}}));
}

TEST(JsonDecimal, ReadAndWrittenBack) {
  const std::pair<const char*, const char*> good[] = {
      {R"("10.50")", R"("10.50")"}, {R"("1e3")", R"("1000")"}, {R"("+4")", R"("4")"},
      {R"("1_000")", R"("1000")"},  {R"(".5")", R"("0.5")"},   {R"("-2.5")", R"("-2.5")"},
      {R"("1.5e3")", R"("1500")"},
  };
  for (const auto& [input, written] : good) {
    auto d = json::read_value<Decimal>(input);
    ASSERT_TRUE(d) << input << ": " << d.error();
    // The text written is the value's own plain form, not the input: `1e3` gives 1000 and `1_000`
    // loses its underscore, but `10.50` keeps its last zero.
    EXPECT_EQ(json::write(*d), written) << input;
  }
  constexpr auto kExpected = "a Decimal type representing a fixed-point number";
  // A JSON number is refused even when whole, like `10`; a decimal is read from text only.
  const std::pair<const char*, std::string> bad[] = {
      {R"("12,5")", std::string("invalid value: string \"12,5\", expected ") + kExpected},
      {R"("")", std::string("invalid value: string \"\", expected ") + kExpected},
      {"12.5", std::string("invalid type: floating point `12.5`, expected ") + kExpected},
      {"10", std::string("invalid type: integer `10`, expected ") + kExpected},
      {"null", std::string("invalid type: null, expected ") + kExpected},
  };
  for (const auto& [input, error] : bad) EXPECT_EQ(json::read_value<Decimal>(input).error(), error) << input;

  // The optional decimal kind takes null; "" is no decimal.
  EXPECT_EQ(*json::read_value<std::optional<Decimal>>("null"), std::nullopt);
  EXPECT_FALSE(json::read_value<std::optional<Decimal>>(R"("")"));
}

// floor is read through decimal_text and takes an empty text as none; limit uses the type's
// ordinary kind and refuses it.
struct Floor {
  std::optional<Decimal> floor;
  std::optional<Decimal> limit;
};
// The pointer is unnamed and unread; its type alone picks the overload. The kind is a
// function-local static, so the returned reference stays valid.
const json::Kind& tavo_json_kind(const Floor*) {
  static const json::Record<Floor> kind{"Floor", json::defaulted("floor", &Floor::floor, json::decimal_text()),
                                        json::field("limit", &Floor::limit)};
  return kind;
}

TEST(JsonDecimal, OptionalDecimalText) {
  EXPECT_FALSE(json::read_value<Floor>(R"({"floor":""})")->floor);
  EXPECT_FALSE(json::read_value<Floor>(R"({"floor":null})")->floor);
  EXPECT_FALSE(json::read_value<Floor>(R"({})")->floor);
  const auto with_floor = json::read_value<Floor>(R"({"floor":"5.50"})");
  ASSERT_TRUE(with_floor.has_value()) << with_floor.error();
  const auto& floor = with_floor->floor;
  if (!floor) FAIL() << "a decimal text gives a floor";
  EXPECT_EQ(floor->to_string(), "5.50");
  // A text that is no decimal gives the message of Decimal::parse here, unlike the general
  // `invalid value` text for limit.
  EXPECT_EQ(json::read_value<Floor>(R"({"floor":"abc"})").error(), Decimal::parse("abc").error());
  EXPECT_EQ(json::read_value<Floor>(R"({"floor":"1.2.3"})").error(), "Invalid decimal: two decimal points");
  EXPECT_EQ(json::read_value<Floor>(R"({"floor":5})").error(),
            "invalid type: integer `5`, expected a Decimal type representing a fixed-point number");
  EXPECT_EQ(json::read_value<Floor>(R"({"limit":""})").error(),
            "invalid value: string \"\", expected a Decimal type representing a fixed-point number");
  Floor none;
  EXPECT_EQ(json::write(none), R"({"floor":null,"limit":null})");
}

}  // namespace
