/*
 * Checks the TypeScript declarations that json::TypeScript writes for C++ types. The samples in
 * page_types each have a tavo_json_kind overload, picked by pointer type, that describes their
 * JSON shape, and json::KindOf hands such a description to type_of. That call returns the
 * TypeScript expression for the kind and also remembers the named declarations it needs, which
 * text() prints and clashes() checks for repeated names. Since this state builds up from call to
 * call, every test starts with a fresh TypeScript.
 */
#include "tavo_base/json_typescript.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tavo_base/json.hpp"

namespace json = tavo_base::json;

namespace page_types {

enum class Channel { Stable, Beta };

struct Stock {
  std::int64_t value = 0;
  bool floor_zero = false;
};

struct Op {
  struct Rename {
    std::string name;
  };
  struct Clear {};
  std::variant<Rename, Stock, Clear> variant;
};

struct Head {
  std::uint64_t plan_id = 0;
  std::string label;
};

struct Query {
  Head head;
  std::optional<std::string> search;
  std::vector<Op> ops;
  // JSON object keys are text, so the integer keys come out as string: Record<string, number[]>.
  std::map<std::uint64_t, std::vector<std::uint64_t>> images;
  // decimal_text() already reads as "DecimalText | null"; wrapping it in optional must not add a
  // second null.
  std::vector<std::optional<tavo_base::Decimal>> prices;
  std::pair<std::uint64_t, std::string> first{};
  Channel channel = Channel::Stable;
  bool any = false;
};

// Two records that would give the page one name.
struct Alias {
  std::string text;
};

const json::Kind& tavo_json_kind(const Channel*) {
  // The texts name no enumerator, so they pair by position: "stable" with Stable, "beta" with
  // Beta. Keep both lists in the same order.
  static const json::UnitEnum<Channel> kind{json::TypeName{"Channel"}, {"stable", "beta"}};
  return kind;
}
const json::Kind& tavo_json_kind(const Stock*) {
  static const json::Record<Stock> kind{"Stock", json::field("value", &Stock::value),
                                        json::defaulted("floorZero", &Stock::floor_zero)};
  return kind;
}
const json::Kind& tavo_json_kind(const Op*) {
  // Stock lists no fields here because it has its own record kind; its value and floorZero are
  // written inline after the "stock" tag.
  static const json::Tagged<Op> kind{"Op", json::variant<Op::Rename>("rename", json::field("name", &Op::Rename::name)),
                                     json::variant<Stock>("stock"), json::variant<Op::Clear>("clear")};
  return kind;
}
const json::Kind& tavo_json_kind(const Head*) {
  static const json::Record<Head> kind{"Head", json::field("planId", &Head::plan_id),
                                       json::field("label", &Head::label)};
  return kind;
}
const json::Kind& tavo_json_kind(const Query*) {
  // flatten puts planId and label straight into Query, so the page sees no nested head and no Head
  // interface is declared.
  static const json::Record<Query> kind{"Query",
                                        json::flatten(&Query::head),
                                        json::field("search", &Query::search),
                                        json::field("ops", &Query::ops),
                                        json::field("images", &Query::images),
                                        json::field("prices", &Query::prices),
                                        json::field("first", &Query::first),
                                        json::field("channel", &Query::channel),
                                        json::defaulted("any", &Query::any)};
  return kind;
}
const json::Kind& tavo_json_kind(const Alias*) {
  static const json::Record<Alias> kind{"Head", json::field("text", &Alias::text)};
  return kind;
}

}  // namespace page_types

namespace {

TEST(JsonTypeScript, ReceivedRecordsEnumerationsAndContainers) {
  json::TypeScript ts;
  EXPECT_EQ(ts.type_of(json::KindOf<page_types::Query>::get()), "Query");
  // The Array<...> form matters for a union: in "number | null[]" the brackets would bind to null
  // alone.
  EXPECT_EQ(ts.type_of(json::KindOf<std::vector<std::optional<std::int64_t>>>::get()), "Array<number | null>");
  EXPECT_EQ(ts.type_of(json::decimal_text()), "DecimalText | null");
  EXPECT_TRUE(ts.clashes().empty());
  // The match is exact, order included: Query first, then Op, DecimalText and Channel as its
  // fields ops, prices and channel first need them. "any" has a default but no "?", since this is
  // the receiving mode.
  EXPECT_EQ(ts.text(),
            "export interface Query {\n"
            "  planId: number;\n"
            "  label: string;\n"
            "  search: string | null;\n"
            "  ops: Op[];\n"
            "  images: Record<string, number[]>;\n"
            "  prices: Array<DecimalText | null>;\n"
            "  first: [number, string];\n"
            "  channel: Channel;\n"
            "  any: boolean;\n"
            "}\n"
            "\n"
            "export type Op =\n"
            "  | { kind: \"rename\"; name: string }\n"
            "  | { kind: \"stock\"; value: number; floorZero: boolean }\n"
            "  | { kind: \"clear\" };\n"
            "\n"
            "/** A decimal number written as text (\"12.5\", \"-3\"), never a JSON number. */\n"
            "export type DecimalText = string;\n"
            "\n"
            "export type Channel = \"stable\" | \"beta\";\n");
}

TEST(JsonTypeScript, WhatThePageSendsMayLeaveOutWhatTheReaderDoesWithout) {
  json::TypeScript ts;
  // Sending turns a defaulted field into an optional one, hence "floorZero?", while the plain
  // field value stays required. The mode at the first type_of call decides the declaration.
  ts.set_sending(true);
  ts.type_of(json::KindOf<page_types::Stock>::get());
  ts.set_sending(false);
  // Declared once, as first met.
  ts.type_of(json::KindOf<page_types::Stock>::get());
  EXPECT_EQ(ts.text(), "export interface Stock {\n  value: number;\n  floorZero?: boolean;\n}\n");
}

TEST(JsonTypeScript, TwoKindsBearingOneNameAreAClash) {
  json::TypeScript ts;
  ts.type_of(json::KindOf<page_types::Head>::get());
  ts.type_of(json::KindOf<page_types::Alias>::get());
  // Must stop the test on failure, as the next line indexes the first clash.
  ASSERT_EQ(ts.clashes().size(), 1u);
  EXPECT_EQ(ts.clashes()[0], "Head");
}

}  // namespace
