// Fuzz target of the JSON text reader: any input must give a value or an
// error text, never a crash, a leak or undefined behaviour; what reads must
// write back to text that reads to the same written text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "tavo_base/json.hpp"

namespace json = tavo_base::json;

namespace fuzz {

enum class Shade { Red, Green, Blue };

// Mixes numbers, a list and optional members. Its kind registers some members with field and
// others with defaulted, so inputs exercise both; shade is optional in C++ yet registered with
// field.
struct Row {
  std::uint64_t id = 0;
  std::string name;
  std::optional<tavo_base::Decimal> price;
  std::vector<std::int64_t> counts;
  std::optional<Shade> shade;
  std::uint32_t position = 0;
  double ratio = 0;
};

// Only kinds whose written form is recognised without reading.
struct Plain {
  std::uint64_t id = 0;
  std::string name;
  bool on = false;
  std::vector<std::int32_t> counts;
};

// The alternatives differ in shape: a struct whose fields are listed in Op's kind, a record that
// has a kind of its own, and one without data.
struct Op {
  struct Rename {
    std::uint64_t id;
    std::string name;
  };
  struct Drop {};
  std::variant<Rename, Row, Drop> variant;
};

// The pointer serves to pick the overload for a type and is not read. The kind is a static local,
// built on the first call, so the returned reference stays valid afterwards.
const json::Kind& tavo_json_kind(const Shade*) {
  // The names are matched to the enumerators by position alone, so they must follow the order in
  // Shade.
  static const json::UnitEnum<Shade> kind{"red", "green", "blue"};
  return kind;
}
const json::Kind& tavo_json_kind(const Row*) {
  static const json::Record<Row> kind{"Row",
                                      json::field("id", &Row::id),
                                      json::field("name", &Row::name),
                                      json::defaulted("price", &Row::price, json::decimal_text()),
                                      json::defaulted("counts", &Row::counts),
                                      json::field("shade", &Row::shade),
                                      json::defaulted("position", &Row::position),
                                      json::defaulted("ratio", &Row::ratio)};
  return kind;
}
const json::Kind& tavo_json_kind(const Plain*) {
  static const json::Record<Plain> kind{"Plain", json::field("id", &Plain::id), json::field("name", &Plain::name),
                                        json::field("on", &Plain::on), json::field("counts", &Plain::counts)};
  return kind;
}
const json::Kind& tavo_json_kind(const Op*) {
  static const json::Tagged<Op> kind{
      "Op",
      json::variant<Op::Rename>("rename", json::field("id", &Op::Rename::id), json::field("name", &Op::Rename::name)),
      json::variant<Row>("row"), json::variant<Op::Drop>("drop")};
  return kind;
}

// Aborting is how a broken rule reaches the fuzzer as a finding; a refused input just returns.
// text_mode picks the reader for the first reading, while the later readings of written text go
// through read_text in both modes.
template <class T>
void round_trip(std::string_view text, bool text_mode) {
  auto value = text_mode ? json::read_text<T>(text) : json::read_value<T>(text);
  // A text recognised as written needs no reading: it must read.
  if (json::is_written_form<T>(text) && !json::read_text<T>(text)) std::abort();
  if (!value) {
    // Refusing the input is fine, but refusing it without an error text is not.
    if (value.error().empty()) std::abort();
    return;
  }
  // The input may be spaced or ordered differently from the writer's output, so this first written
  // text, not the input, is the reference for the comparisons below.
  const std::string written = json::write(*value);
  if constexpr (std::is_same_v<T, std::vector<Plain>>) {
    // What the writer gives is recognised unless a string needed escapes.
    if (written.find('\\') == std::string::npos && !json::is_written_form<T>(written)) std::abort();
  }
  // Comparing texts rather than values needs no equality operator on the fuzzed types.
  auto again = json::read_text<T>(written);
  if (!again || json::write(*again) != written) std::abort();
  // Pretty printing may change the layout but not the content: reading it and writing it again
  // must give the reference text.
  auto pretty = json::read_text<T>(json::pretty(written));
  if (!pretty || json::write(*pretty) != written) std::abort();
}

}  // namespace fuzz

// Runs one input through the untyped parser and then through five typed shapes. Text that fails to
// parse untyped still goes on to the typed readers, which must refuse it with an error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes carry no terminating zero, so the view takes its length from size.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto untyped = json::parse_untyped(text)) {
    const std::string written = json::write(*untyped);
    auto again = json::parse_untyped(written);
    if (!again || json::write(*again) != written) std::abort();
  }
  fuzz::round_trip<std::vector<fuzz::Row>>(text, true);
  fuzz::round_trip<std::vector<fuzz::Op>>(text, true);
  // The one call that starts with read_value, on a single Op instead of a list.
  fuzz::round_trip<fuzz::Op>(text, false);
  fuzz::round_trip<std::vector<fuzz::Plain>>(text, true);
  fuzz::round_trip<std::map<std::uint64_t, std::vector<std::pair<fuzz::Shade, std::string>>>>(text, true);
  return 0;
}
