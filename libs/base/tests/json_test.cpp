/*
 * Fixes how JSON text turns into C++ values and back, down to the wording and position of errors.
 * The sample types are described by tavo_json_kind overloads, and reading and writing follow those
 * descriptions. Reading goes two ways: read_value keeps the last of repeated keys, visits keys in
 * byte order and gives no position; read_text refuses a repeated declared field, goes in text
 * order and adds line and column. Other tests cover is_written_form, which can accept the writer's
 * output without reading it, untyped values, number formats, indented output and the entry
 * writers.
 */
#include "tavo_base/json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace json = tavo_base::json;

namespace sample {

enum class Layout { Fec, Csv, Sage, Ebp, Pennylane };
enum class Mode { Set, Adjust };
enum class Single { Only };

// Different ways to leave out a field meet here: note is optional, tags and count are declared as
// defaulted, id and name must be given. The default of 7 tells a kept default from a zero.
struct Item {
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  std::uint32_t count = 7;
};

struct Move {
  Mode mode = Mode::Set;
  std::int64_t value = 0;
  bool floor_zero = false;
};

// One of three alternatives, told apart in JSON by `kind`. Rename has its fields described
// together with Edit, Move has a kind of its own, and Drop has no fields.
struct Edit {
  struct Rename {
    std::uint64_t id;
    std::string name;
  };
  struct Drop {};
  std::variant<Rename, Move, Drop> variant;
};

// Item's fields stand beside label in one JSON object, not in an object of their own.
struct Labelled {
  Item item;
  std::string label;
};

// Only kinds whose written form is recognised without reading.
struct Plain {
  std::uint64_t id = 0;
  std::string name;
  bool on = false;
  std::vector<std::int32_t> counts;
  std::uint32_t small = 0;
  bool operator==(const Plain&) const = default;
};

// The names go by position, so they must stand in the order of the enumerators: the third, `sage`,
// is Layout::Sage. The parameter is unnamed and unread; only its type counts, to pick the
// overload.
const json::Kind& tavo_json_kind(const Layout*) {
  static const json::UnitEnum<Layout> kind{"fec", "csv", "sage", "ebp", "pennylane"};
  return kind;
}
const json::Kind& tavo_json_kind(const Mode*) {
  static const json::UnitEnum<Mode> kind{"set", "adjust"};
  return kind;
}
const json::Kind& tavo_json_kind(const Single*) {
  static const json::UnitEnum<Single> kind{"only"};
  return kind;
}
// The order here is the order of writing and also that of the elements in the array form. In an
// object, a missing `field` is an error unless its member is optional; a missing `defaulted` one
// keeps the value from the struct.
const json::Kind& tavo_json_kind(const Item*) {
  static const json::Record<Item> kind{"Item",
                                       json::field("id", &Item::id),
                                       json::field("name", &Item::name),
                                       json::field("note", &Item::note),
                                       json::defaulted("tags", &Item::tags),
                                       json::defaulted("count", &Item::count)};
  return kind;
}
const json::Kind& tavo_json_kind(const Move*) {
  static const json::Record<Move> kind{"Move", json::field("mode", &Move::mode), json::field("value", &Move::value),
                                       json::field("floorZero", &Move::floor_zero)};
  return kind;
}
// Rename names its fields here and Move takes those of its own record, which shows in the errors:
// one says `struct variant Edit::Rename`, the other `struct Move`.
const json::Kind& tavo_json_kind(const Edit*) {
  static const json::Tagged<Edit> kind{"Edit",
                                       json::variant<Edit::Rename>("rename", json::field("id", &Edit::Rename::id),
                                                                   json::field("name", &Edit::Rename::name)),
                                       json::variant<Move>("move"), json::variant<Edit::Drop>("drop")};
  return kind;
}
const json::Kind& tavo_json_kind(const Labelled*) {
  static const json::Record<Labelled> kind{"Labelled", json::flatten(&Labelled::item),
                                           json::field("label", &Labelled::label)};
  return kind;
}

const json::Kind& tavo_json_kind(const Plain*) {
  static const json::Record<Plain> kind{"Plain",
                                        json::field("id", &Plain::id),
                                        json::field("name", &Plain::name),
                                        json::field("on", &Plain::on),
                                        json::field("counts", &Plain::counts),
                                        json::defaulted("small", &Plain::small)};
  return kind;
}

}  // namespace sample

namespace {

template <class T>
std::string value_error(std::string_view text) {
  auto r = json::read_value<T>(text);
  return r ? "ok" : r.error();
}
template <class T>
std::string text_error(std::string_view text) {
  auto r = json::read_text<T>(text);
  return r ? "ok" : r.error();
}

struct Case {
  const char* input;
  const char* expected;
};

TEST(JsonRead, IntegersBooleansAndTexts) {
  // What a number is depends on its spelling and then on its size. A point or an exponent makes it
  // floating, so `2.0` and `1e3` are no u64; `-0` is the integer 0. 18446744073709551616, one
  // above the largest u64, fits no integer and turns floating, hence its rounded text.
  const Case u64[] = {
      {"0", "ok"},
      {"18446744073709551615", "ok"},
      {"null", "invalid type: null, expected u64"},
      {"-3", "invalid value: integer `-3`, expected u64"},
      {"1.5", "invalid type: floating point `1.5`, expected u64"},
      {"2.0", "invalid type: floating point `2.0`, expected u64"},
      {"1e3", "invalid type: floating point `1000.0`, expected u64"},
      {"-0", "ok"},
      {"-0.0", "invalid type: floating point `-0.0`, expected u64"},
      {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {"1e-7", "invalid type: floating point `0.0000001`, expected u64"},
      {"\"12\"", "invalid type: string \"12\", expected u64"},
      {"true", "invalid type: boolean `true`, expected u64"},
      {"[]", "invalid type: sequence, expected u64"},
      {"{}", "invalid type: map, expected u64"},
  };
  for (const auto& c : u64) EXPECT_EQ(value_error<std::uint64_t>(c.input), c.expected) << c.input;

  EXPECT_EQ(value_error<std::uint32_t>("4294967295"), "ok");
  EXPECT_EQ(value_error<std::uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(value_error<std::uint32_t>("-1"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(value_error<std::int64_t>("-9223372036854775808"), "ok");
  // 9223372036854775808 is one too many for i64 but fits u64, so the message still calls it an
  // integer. The next number, -9223372036854775809, fits neither and is reported as floating.
  EXPECT_EQ(value_error<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(value_error<std::int64_t>("-9223372036854775809"),
            "invalid type: floating point `-9223372036854776000.0`, expected i64");
  EXPECT_EQ(value_error<std::int64_t>("2.5"), "invalid type: floating point `2.5`, expected i64");
  EXPECT_EQ(value_error<std::int64_t>("\"5\""), "invalid type: string \"5\", expected i64");
  EXPECT_EQ(value_error<bool>("1"), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(value_error<std::string>("null"), "invalid type: null, expected a string");
  EXPECT_EQ(value_error<std::string>(R"("a\"b\\c\n\u0001é")"), "ok");
  EXPECT_EQ(value_error<std::uint64_t>(R"("a\"b\\c\n\t\u0001é")"),
            R"(invalid type: string "a\"b\\c\n\t\u{1}é", expected u64)");
  EXPECT_EQ(*json::read_value<std::string>(R"("  x\u00e9\ud83d\ude00 ")"), "  xé😀 ");
  EXPECT_EQ(*json::read_value<std::int64_t>("-3"), -3);
  EXPECT_EQ(*json::read_value<std::uint64_t>("18446744073709551615"), 18446744073709551615u);
}

TEST(JsonRead, FloatTextsAreShortestPlainWithPointZero) {
  const std::pair<double, const char*> cases[] = {
      {2.0, "2.0"},        {1.5, "1.5"},         {0.1, "0.1"}, {-0.0, "-0.0"}, {1e21, "1000000000000000000000.0"},
      {1e-7, "0.0000001"}, {123.456, "123.456"},
  };
  // This is the form used in error texts: 1e21 is spelled out in full, whereas json::write gives
  // `1e21` for it.
  for (const auto& [value, text] : cases) EXPECT_EQ(json::float_text(value), text);
}

TEST(JsonRead, ListsAndOptionals) {
  using Ids = std::vector<std::uint64_t>;
  EXPECT_EQ(value_error<Ids>("[]"), "ok");
  EXPECT_EQ(value_error<Ids>("null"), "invalid type: null, expected a sequence");
  EXPECT_EQ(value_error<Ids>("[1,-2]"), "invalid value: integer `-2`, expected u64");
  EXPECT_EQ(value_error<Ids>("[1,1.5]"), "invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(*json::read_value<Ids>("[3,1,3]"), (Ids{3, 1, 3}));
  using Mapping = std::vector<std::optional<sample::Layout>>;
  // Null is taken by the optional; Layout alone would refuse it. `{"fec":null}` is the object form
  // of the plain name `fec`.
  auto mapping = json::read_value<Mapping>(R"([null,"csv",{"fec":null}])");
  ASSERT_TRUE(mapping);
  EXPECT_EQ(*mapping, (Mapping{std::nullopt, sample::Layout::Csv, sample::Layout::Fec}));
  using Pairs = std::vector<std::pair<sample::Mode, std::string>>;
  EXPECT_EQ(value_error<Pairs>(R"([["set","x"]])"), "ok");
  EXPECT_EQ(value_error<Pairs>(R"([["set"]])"), "invalid length 1, expected a tuple of size 2");
  EXPECT_EQ(value_error<Pairs>(R"([["set","x",1]])"), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(value_error<Pairs>(R"(["set"])"), "invalid type: string \"set\", expected a tuple of size 2");
}

TEST(JsonRead, MapsKeyedByIds) {
  using Images = std::map<std::uint64_t, std::vector<std::uint64_t>>;
  auto images = json::read_value<Images>(R"({"12":[3,4],"7":[],"12":[5]})");
  ASSERT_TRUE(images);
  // The later `12` replaces the earlier one whole: the list is 5 alone, not 3, 4 and 5 together.
  EXPECT_EQ(*images, (Images{{7, {}}, {12, {5}}}));
  // Keys are texts in JSON and are read as numbers here. `x` is no number at all, while `-1` is
  // one that u64 cannot hold, hence two different errors.
  EXPECT_EQ(value_error<Images>(R"({"x":[1]})"), "invalid value: expected key to be a number in quotes");
  EXPECT_EQ(value_error<Images>(R"({"-1":[1]})"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(value_error<Images>(R"({"1":[-1]})"), "invalid value: integer `-1`, expected u64");
  using Texts = std::map<std::string, std::map<std::string, std::string>>;
  EXPECT_EQ(value_error<Texts>(R"({"1":{"name":"a"}})"), "ok");
  EXPECT_EQ(value_error<Texts>(R"({"1":{"name":2}})"), "invalid type: integer `2`, expected a string");
  EXPECT_EQ(value_error<Texts>(R"({"1":[]})"), "invalid type: sequence, expected a map");
  // Read from text, a repeated map key keeps its later value.
  auto texts = json::read_text<Texts>(R"({"1":{"name":"a","name":"b"}})");
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->at("1").at("name"), "b");
}

TEST(JsonRead, RecordsInObjectForm) {
  // The unknown key `other` is passed over whatever it holds. The keys left out are note, tags and
  // count, none of which is required.
  auto item = json::read_value<sample::Item>(R"({"id":4,"name":"","other":[1,{"x":2}]})");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(item->id, 4u);
  EXPECT_EQ(item->name, "");
  EXPECT_FALSE(item->note);
  EXPECT_TRUE(item->tags.empty());
  EXPECT_EQ(item->count, 7u);

  const Case cases[] = {
      {R"({"id":1,"name":"a","note":null,"tags":[],"count":0})", "ok"},
      {R"({"id":1,"name":"a","note":"n"})", "ok"},
      {R"({})", "missing field `id`"},
      {R"({"name":"a"})", "missing field `id`"},
      {R"({"id":1})", "missing field `name`"},
      {R"({"id":1,"name":"a","tags":null})", "invalid type: null, expected a sequence"},
      {R"({"id":1,"name":"a","count":null})", "invalid type: null, expected u32"},
      // Keys are visited in byte order: `id` sorts before `name`.
      {R"({"name":1,"id":"x"})", "invalid type: string \"x\", expected u64"},
      // A repeated key keeps its last value.
      {R"({"id":"x","name":"a","id":2})", "ok"},
      {R"(null)", "invalid type: null, expected struct Item"},
      {R"("item")", "invalid type: string \"item\", expected struct Item"},
  };
  // A default stands in for a missing key only: null for tags or count is a type error. Just the
  // optional note takes null.
  for (const auto& c : cases) EXPECT_EQ(value_error<sample::Item>(c.input), c.expected) << c.input;
}

TEST(JsonRead, RecordsInArrayForm) {
  auto item = json::read_value<sample::Item>(R"([5,"b",null])");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->id, 5u);
  EXPECT_EQ(item->count, 7u);
  const Case cases[] = {
      {R"([5,"b","n",["t"],2])", "ok"},
      {R"([])", "invalid length 0, expected struct Item with 5 elements"},
      {R"([5])", "invalid length 1, expected struct Item with 5 elements"},
      // An optional field still needs its element.
      {R"([5,"b"])", "invalid length 2, expected struct Item with 5 elements"},
      {R"([5,"b",null,[],1,9])", "invalid length 6, expected fewer elements in array"},
      {R"([5,"b",null,[],-1])", "invalid value: integer `-1`, expected u32"},
  };
  // In the array form an element's place is its name, so note cannot be left out as in an object;
  // it takes an explicit null. The text speaks of 5 elements, the full count, even though 3 are
  // enough. A sixth element is an error, unlike an unknown key.
  for (const auto& c : cases) EXPECT_EQ(value_error<sample::Item>(c.input), c.expected) << c.input;
  EXPECT_EQ(value_error<sample::Move>(R"(["set",1])"), "invalid length 2, expected struct Move with 3 elements");
}

TEST(JsonRead, UnitEnumerations) {
  // A variant is a plain text, or an object with that name as its only key and null as its value.
  // Names match by exact case, so `Csv` is unknown.
  const Case cases[] = {
      {R"("pennylane")", "ok"},
      {R"({"csv":null})", "ok"},
      {R"("xlsx")", "unknown variant `xlsx`, expected one of `fec`, `csv`, `sage`, `ebp`, `pennylane`"},
      {R"("Csv")", "unknown variant `Csv`, expected one of `fec`, `csv`, `sage`, `ebp`, `pennylane`"},
      {R"({"csv":1})", "invalid type: integer `1`, expected unit"},
      {R"({"csv":null,"fec":null})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"(3)", "invalid type: integer `3`, expected string or map"},
      {R"(null)", "invalid type: null, expected string or map"},
      {R"({"xls":null})", "unknown variant `xls`, expected one of `fec`, `csv`, `sage`, `ebp`, `pennylane`"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<sample::Layout>(c.input), c.expected) << c.input;
  // The list of known names is worded by its length: one name stands alone, two are joined by
  // `or`, and the longer lists here come after `one of`.
  EXPECT_EQ(value_error<sample::Mode>(R"("add")"), "unknown variant `add`, expected `set` or `adjust`");
  EXPECT_EQ(value_error<sample::Single>(R"("x")"), "unknown variant `x`, expected `only`");
  EXPECT_EQ(*json::read_value<sample::Layout>(R"({"ebp":null})"), sample::Layout::Ebp);
  EXPECT_EQ(json::enum_name(sample::Layout::Sage), "sage");
  EXPECT_EQ(json::enum_from_name<sample::Layout>("csv"), sample::Layout::Csv);
  EXPECT_EQ(json::enum_from_name<sample::Layout>("CSV"), std::nullopt);
}

TEST(JsonRead, TaggedEnumerations) {
  // In the object form `kind` chooses the variant; in the array form the first element does, and
  // the rest are its fields in order. Lengths in the errors leave the tag out: `["rename",12]` has
  // length 1, and `["rename",12,"a","b"]` has 3. Drop passes over extra keys in an object but
  // refuses extra elements in an array.
  const Case cases[] = {
      {R"({"kind":"rename","id":12,"name":"Shoes"})", "ok"},
      {R"(["rename",12,"Shoes"])", "ok"},
      {R"({"kind":"drop","whatever":[1]})", "ok"},
      {R"(["drop"])", "ok"},
      {R"({"kind":"move","mode":"adjust","value":-3,"floorZero":true})", "ok"},
      {R"(["move","set",2,false])", "ok"},
      {R"(null)", "invalid type: null, expected internally tagged enum Edit"},
      {R"("rename")", "invalid type: string \"rename\", expected internally tagged enum Edit"},
      {R"({"id":1})", "missing field `kind`"},
      {R"([])", "missing field `kind`"},
      {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"kind":"Rename","id":1})", "unknown variant `Rename`, expected one of `rename`, `move`, `drop`"},
      {R"({"kind":"rename","id":1})", "missing field `name`"},
      {R"({"kind":"rename","id":-1,"name":"x"})", "invalid value: integer `-1`, expected u64"},
      {R"(["rename",12])", "invalid length 1, expected struct variant Edit::Rename with 2 elements"},
      {R"(["rename",12,"a","b"])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["drop",1,2])", "invalid length 2, expected 0 elements in sequence"},
      {R"(["move","set",2])", "invalid length 2, expected struct Move with 3 elements"},
      {R"(["move","set",2,true,1])", "invalid length 4, expected 3 elements in sequence"},
      {R"({"kind":"move","mode":"add","value":1,"floorZero":true})",
       "unknown variant `add`, expected `set` or `adjust`"},
      {R"({"kind":"move","mode":"set","value":2.5,"floorZero":true})",
       "invalid type: floating point `2.5`, expected i64"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<sample::Edit>(c.input), c.expected) << c.input;

  auto edit = json::read_value<sample::Edit>(R"(["rename",12,"Shoes"])");
  ASSERT_TRUE(edit);
  const auto* rename = std::get_if<sample::Edit::Rename>(&edit->variant);
  // get_if gives null when another alternative is held, so this must stop the test before the
  // fields are read.
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(rename->id, 12u);
  EXPECT_EQ(rename->name, "Shoes");
}

TEST(JsonRead, TextModeRefusesRepeatsAndNamesPositions) {
  // Columns count from 1 in each line, and empty input gives 0. In `{"id":1,"id":2` the second
  // `id` ends with its quote at column 12. A null is consumed before its type is refused, so
  // `{"id":null}` gives its end, 10; an opening bracket is only looked at, so `{"id":[1]}` gives
  // 6, the colon before it.
  const Case cases[] = {
      {R"({"id":1,"name":"a"})", "ok"},
      {R"({"id":1,"id":2,"name":"a"})", "duplicate field `id` at line 1 column 12"},
      {"{\n  \"id\": 1,\n  \"id\": 2\n}", "duplicate field `id` at line 3 column 6"},
      // Undeclared keys may repeat.
      {R"({"x":1,"x":2,"id":1,"name":"a"})", "ok"},
      // Keys are visited in text order.
      {R"({"name":1,"id":"x"})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"id":null})", "invalid type: null, expected u64 at line 1 column 10"},
      {R"({"id":[1]})", "invalid type: sequence, expected u64 at line 1 column 6"},
      {R"({"id":1})", "missing field `name` at line 1 column 8"},
      {R"({})", "missing field `id` at line 1 column 2"},
      {R"([1])", "invalid length 1, expected struct Item with 5 elements at line 1 column 3"},
      {R"([1,"a",null,[],2,3])", "trailing characters at line 1 column 18"},
      {R"([1,"a",null,[],2,])", "trailing comma at line 1 column 18"},
      {R"({"id":1,"name":"a"} x)", "trailing characters at line 1 column 21"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {R"({"id":1,)", "EOF while parsing a value at line 1 column 8"},
      {R"([1,2)", "EOF while parsing a list at line 1 column 4"},
      {R"({"id")", "EOF while parsing an object at line 1 column 5"},
      {R"({"id" 1})", "expected `:` at line 1 column 7"},
      {R"({"id":1 "name":"a"})", "expected `,` or `}` at line 1 column 9"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"id":tru})", "expected ident at line 1 column 10"},
      {R"({"id":01})", "invalid number at line 1 column 8"},
      {R"({"id":1e999})", "number out of range at line 1 column 11"},
      {R"({"id":"\x"})", "invalid escape at line 1 column 9"},
      {"{\"id\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {"{\"name\":\"\xff\"}", "invalid unicode code point at line 1 column 10"},
  };
  // An extra array element is named where it stands, as trailing characters at the `3` in column
  // 18, whereas read_value counts all elements and gives the length.
  for (const auto& c : cases) EXPECT_EQ(text_error<sample::Item>(c.input), c.expected) << c.input;
  // A repeated kind inside a tagged value names the end of the value.
  EXPECT_EQ(text_error<sample::Edit>(R"({"kind":"drop","kind":"drop"})"), "duplicate field `kind` at line 1 column 21");
  // Column 24 is the closing brace, where it is certain that `name` is missing. For the repeated
  // key above, column 21 is the closing quote of the second `kind`.
  EXPECT_EQ(text_error<sample::Edit>(R"({"kind":"rename","id":1})"), "missing field `name` at line 1 column 24");
}

TEST(JsonRead, NestingDeeperThan127Fails) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(json::parse_untyped(nested(127)));
  // The 128th opening bracket is where reading stops, so deeper input gives the same column.
  EXPECT_EQ(json::parse_untyped(nested(128)).error(), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(json::parse_untyped(nested(129)).error(), "recursion limit exceeded at line 1 column 128");
  EXPECT_FALSE(json::parse_untyped(std::string(100000, '[')));
  EXPECT_FALSE(json::parse_untyped(std::string(100000, '{')));
}

// A quote, backslash, control byte or multi-byte sequence at every place of
// an eight-byte window and around it: the string reads as byte-wise reading
// would read it.
TEST(JsonRead, StringsReadAlikeWhereverTheirSpecialBytesFall) {
  struct Special {
    std::string raw;       // as it stands in the text
    std::string expected;  // the text read, or the error before its column
    bool fails;
  };
  // The last three must fail: a control byte, a byte that begins no UTF-8 sequence, and a lead
  // byte whose following `b` cannot continue it.
  const Special specials[] = {
      {"\\\"", "\"", false},
      {"\\\\", "\\", false},
      {"\\n", "\n", false},
      {"\xc3\xa9", "\xc3\xa9", false},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", false},
      {"\x01", "control character (\\u0000-\\u001F) found while parsing a string", true},
      {"\xff", "invalid unicode code point", true},
      {"\xc3", "invalid unicode code point", true},
  };
  // 0 to 17 letters in front put the special bytes at each place of two eight-byte windows,
  // counted from the opening quote, and just after them.
  for (std::size_t before = 0; before < 18; ++before) {
    for (const auto& special : specials) {
      for (const bool escaped_earlier : {false, true}) {
        // An escape in front takes two bytes of input but gives one character, so from there on
        // input and result are out of step.
        const std::string head = (escaped_earlier ? std::string("\\t") : std::string()) + std::string(before, 'a');
        const std::string text = "\"" + head + special.raw + "bcdefghijk\"";
        auto read = json::read_text<std::string>(text);
        const std::string read_head = (escaped_earlier ? std::string("\t") : std::string()) + std::string(before, 'a');
        if (special.fails) {
          // The opening quote, the head as it stands in the input, and the failing byte itself.
          // With an escape and 3 letters the head has 5 bytes, so the column is 7.
          const std::size_t column = 1 + head.size() + 1;
          EXPECT_EQ(read ? "<read>" : read.error(), special.expected + " at line 1 column " + std::to_string(column))
              << text;
        } else {
          EXPECT_EQ(read.value_or("<failed>"), read_head + special.expected + "bcdefghijk") << text;
        }
      }
    }
  }
  // The quote and 16 letters make 17 bytes, the last of which is named; in the next line the
  // escape counts as the 2 bytes it takes.
  EXPECT_EQ(text_error<std::string>("\"abcdefghijklmnop"), "EOF while parsing a string at line 1 column 17");
  EXPECT_EQ(text_error<std::string>("\"abcdefg\\nhijklmnop"), "EOF while parsing a string at line 1 column 19");
}

// What the writer gave is known good without reading it; a text in any other
// form is left to the reader, and nothing the reader refuses is ever taken.
TEST(JsonRead, WrittenFormsAreRecognisedWithoutReading) {
  // The first row is all defaults. The second holds the limits of u64, i32 and u32, which must be
  // recognised up to the last digit, and the third a name longer than several eight-byte windows.
  const sample::Plain values[] = {
      {},
      {18446744073709551615u, "Lefèvre ✓ 😀", true, {-2147483648, 0, 2147483647}, 4294967295u},
      {7, std::string(40, 'x'), false, {}, 1},
  };
  for (const auto& value : values) {
    const std::string written = json::write(value);
    EXPECT_TRUE(json::is_written_form<sample::Plain>(written)) << written;
    EXPECT_TRUE(json::is_written_form<std::vector<sample::Plain>>(json::write(std::vector{value, value}))) << written;
  }
  EXPECT_TRUE(json::is_written_form<std::vector<sample::Plain>>("[]"));
  // An optional value is written as null or as its value.
  for (const sample::Item& item : {sample::Item{}, sample::Item{.id = 3, .note = "", .tags = {"a", "b"}}}) {
    EXPECT_TRUE(json::is_written_form<sample::Item>(json::write(item))) << json::write(item);
  }

  const std::string good = R"({"id":1,"name":"a","on":true,"counts":[1,-2],"small":3})";
  // Case holds bare pointers, so these strings need names; c_str() of a temporary would dangle by
  // the time of the loop.
  const std::string spaced = good + " ";
  const std::string trailing = good + "x";
  // A blank, another key order, a missing or extra key or a `-0` is enough to fall outside the
  // written form, though each of these can be read. The first row is even what the writer gives
  // for a name with a quote: a text with an escape is left to the reader.
  const Case others[] = {
      // Read, but not in the written form: the reader decides.
      {R"({"id":1,"name":"a\"b","on":true,"counts":[],"small":3})", "ok"},
      {R"({"id":1, "name":"a","on":true,"counts":[],"small":3})", "ok"},
      {R"({"name":"a","id":1,"on":true,"counts":[],"small":3})", "ok"},
      {R"({"id":1,"name":"a","on":true,"counts":[]})", "ok"},
      {R"({"id":1,"name":"a","on":true,"counts":[],"small":3,"extra":0})", "ok"},
      {R"({"id":-0,"name":"a","on":true,"counts":[],"small":3})", "ok"},
      {R"({"id":1,"name":"a","on":true,"counts":[-0],"small":3})", "ok"},
      {R"([1,"a",true,[],3])", "ok"},
      {spaced.c_str(), "ok"},
      // Refused by the reader.
      {R"({"id":1,"name":"a","on":true,"counts":[],"small":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 59"},
      {R"({"id":1,"name":"a","on":true,"counts":[2147483648],"small":3})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 49"},
      {R"({"id":1,"name":"a","on":true,"counts":[-2147483649],"small":3})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 50"},
      {R"({"id":18446744073709551616,"name":"a","on":true,"counts":[],"small":3})",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 26"},
      {R"({"id":1.0,"name":"a","on":true,"counts":[],"small":3})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 9"},
      {R"({"id":01,"name":"a","on":true,"counts":[],"small":3})", "invalid number at line 1 column 8"},
      {R"({"id":-1,"name":"a","on":true,"counts":[],"small":3})",
       "invalid value: integer `-1`, expected u64 at line 1 column 8"},
      {"{\"id\":1,\"name\":\"a\x01\",\"on\":true,\"counts\":[],\"small\":3}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18"},
      {"{\"id\":1,\"name\":\"a\xff\",\"on\":true,\"counts\":[],\"small\":3}",
       "invalid unicode code point at line 1 column 18"},
      {R"({"id":1,"name":"a","on":1,"counts":[],"small":3})",
       "invalid type: integer `1`, expected a boolean at line 1 column 25"},
      {R"({"id":1,"name":"a","on":true,"counts":[1,],"small":3})", "trailing comma at line 1 column 42"},
      {R"({"id":1,"name":"a","on":true,"counts":[],"small":3)", "EOF while parsing an object at line 1 column 50"},
      {trailing.c_str(), "trailing characters at line 1 column 56"},
      {R"({"id":1,"name":"a","on":true})", "missing field `counts` at line 1 column 29"},
  };
  EXPECT_TRUE(json::is_written_form<sample::Plain>(good));
  for (const auto& c : others) {
    // False only means undecided, so each row also goes to the reader, which accepts it or gives
    // the error.
    EXPECT_FALSE(json::is_written_form<sample::Plain>(c.input)) << c.input;
    EXPECT_EQ(text_error<sample::Plain>(c.input), c.expected) << c.input;
  }
  // Kinds that cannot tell say nothing: the reader decides.
  EXPECT_FALSE(json::is_written_form<sample::Labelled>(json::write(sample::Labelled{})));
  // One letter short of null and otherwise in the written form: the word must match to its end.
  EXPECT_FALSE(json::is_written_form<sample::Item>(R"({"id":0,"name":"","note":nul,"tags":[],"count":7})"));
}

TEST(JsonRead, UntypedValues) {
  auto value = json::parse_untyped(R"({"b":[1,-2,2.0,1e3,-0,18446744073709551616],"a":{"x":1,"x":2}})");
  ASSERT_TRUE(value);
  const auto& b = (*value)["b"];
  // The stored type follows the spelling, as in typed reading: -0 is unsigned, 1e3 is floating,
  // and so is one above the largest u64.
  EXPECT_TRUE(b[0].is_number_unsigned());
  EXPECT_TRUE(b[1].is_number_integer());
  EXPECT_TRUE(b[2].is_number_float());
  EXPECT_TRUE(b[3].is_number_float());
  EXPECT_TRUE(b[4].is_number_unsigned());
  EXPECT_TRUE(b[5].is_number_float());
  EXPECT_EQ((*value)["a"]["x"], 2);
  // nlohmann objects sort their keys, so `a` comes out before `b`. The spelling is lost: 1e3 comes
  // back as 1000.0 and -0 as 0.
  EXPECT_EQ(json::write(*value), R"({"a":{"x":2},"b":[1,-2,2.0,1000.0,0,1.8446744073709552e19]})");

  // Reading a record out of an untyped value: last value, byte order, no position.
  nlohmann::json item = {{"name", 3}, {"id", "x"}};
  EXPECT_EQ(json::read_value<sample::Item>(item).error(), "invalid type: string \"x\", expected u64");
  item["id"] = 9;
  item["name"] = "n";
  EXPECT_EQ(json::read_value<sample::Item>(item)->id, 9u);
}

TEST(JsonWrite, CompactInDeclarationOrder) {
  sample::Item item;
  item.id = 3;
  // A quote, a backslash, a newline and a control byte must be escaped; é goes out as raw UTF-8.
  item.name = "a\"b\\\n\x01é";
  item.tags = {"x", "y"};
  EXPECT_EQ(json::write(item), R"({"id":3,"name":"a\"b\\\n\u0001é","note":null,"tags":["x","y"],"count":7})");
  sample::Edit edit;
  edit.variant = sample::Move{sample::Mode::Adjust, -4, true};
  EXPECT_EQ(json::write(edit), R"({"kind":"move","mode":"adjust","value":-4,"floorZero":true})");
  edit.variant = sample::Edit::Drop{};
  EXPECT_EQ(json::write(edit), R"({"kind":"drop"})");
  sample::Labelled labelled{item, "L"};
  labelled.item.tags.clear();
  EXPECT_EQ(json::write(labelled), R"({"id":3,"name":"a\"b\\\n\u0001é","note":null,"tags":[],"count":7,"label":"L"})");
  // Reading back shows that the flattened record can be split again into item and label.
  auto back = json::read_value<sample::Labelled>(json::write(labelled));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->item.id, 3u);
  EXPECT_EQ(back->label, "L");

  // JSON has no NaN or infinity, so these become null. Whole values keep a point and a zero, while
  // very large and very small ones take an exponent: 1e15 is still written out, 1e16 is not;
  // 0.0001 is, 1e-7 is not.
  const std::pair<double, const char*> floats[] = {
      {1.0, "1.0"},   {0.5, "0.5"},           {-2.25, "-2.25"},
      {1e21, "1e21"}, {1e16, "1e16"},         {1e15, "1000000000000000.0"},
      {1e-7, "1e-7"}, {0.0001, "0.0001"},     {123456.789, "123456.789"},
      {0.0, "0.0"},   {std::nan(""), "null"}, {-INFINITY, "null"},
  };
  for (const auto& [value, text] : floats) EXPECT_EQ(json::write(value), text) << text;
  EXPECT_EQ(json::write(std::vector<std::optional<std::int64_t>>{1, std::nullopt, -2}), "[1,null,-2]");
}

TEST(JsonWrite, PrettyWithTwoSpaces) {
  EXPECT_EQ(json::pretty("[]"), "[]");
  // Punctuation inside a string must not break lines, and the escaped quote in `q` must not end
  // its string. Empty lists and objects stay on one line.
  EXPECT_EQ(json::pretty(R"([{"id":"a","n":[],"o":{},"s":"x,y:{z}","q":"\"[,]"}])"),
            "[\n  {\n    \"id\": \"a\",\n    \"n\": [],\n    \"o\": {},\n    \"s\": \"x,y:{z}\",\n"
            "    \"q\": \"\\\"[,]\"\n  }\n]");
}

TEST(JsonWrite, EntryWriters) {
  std::string out;
  json::ObjectWriter object(out);
  json::write_text_entry(object, "t", "a\"b");
  // No value is written as null; the key is not left out.
  json::write_optional_text_entry(object, "o", std::nullopt);
  json::write_optional_text_entry(object, "p", std::string("x"));
  json::write_unsigned_entry(object, "u", 18446744073709551615u);
  json::write_unsigned32_entry(object, "u32", 4294967295u);
  json::write_signed_entry(object, "s", -5);
  json::write_bool_entry(object, "b", false);
  json::write_id_list_entry(object, "ids", {});
  json::write_id_list_entry(object, "ids2", {1, 2});
  // Given as b, a, the entries come out sorted by key.
  json::write_text_map_entry(object, "m", {{"b", "2"}, {"a", "1"}});
  json::write_text_map_entry(object, "e", {});
  // finish() ends the object, so `out` is whole only from here on.
  object.finish();
  EXPECT_EQ(out, R"({"t":"a\"b","o":null,"p":"x","u":18446744073709551615,"u32":4294967295,"s":-5,"b":false,)"
                 R"("ids":[],"ids2":[1,2],"m":{"a":"1","b":"2"},"e":{}})");
}

}  // namespace
