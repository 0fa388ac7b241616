/*
 * Checks the rules that apply to one value at a time, each through a table of cases. normalize
 * turns typed text into the form to store, or into a message for the user. plan_stock works out a
 * new quantity, and plan_set_value decides whether a current text has to be replaced by a planned
 * one, which for weights and costs is in the six-decimal form normalize produces. The calls share
 * no state.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "tavo_core/fields.hpp"

namespace tavo_core::fields {
namespace {

// The two ends of the quantity range, used to show that stock arithmetic stops there instead of
// wrapping around.
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

TEST(FieldRules, NormalizeAcceptsOrExplains) {
  // The longest reference allowed; one more letter makes it fail.
  const std::string ref64(64, 'a');
  const std::string accented64 = std::string(63, 'a') + "é";  // 64 characters, 65 bytes
  const std::string bad_ref = "référence : 64 caractères au plus, sans < > ; = # { }";
  const std::string bad_ean = "EAN13 : 13 chiffres au plus";
  struct Case {
    ValueField field;
    std::string raw;
    std::string expected;  // the normalised text, or the message
    bool ok;
  };
  // Outer blanks are removed first, including the non-breaking space. Empty text is valid for a
  // reference or EAN13 but not for a number. Weights and costs accept a comma as decimal mark and
  // come out with six decimals, a tie going to the even digit: 0.0000005 becomes 0.000000 and
  // 0.0000015 becomes 0.000002. "-0" loses its sign and so is not refused as negative.
  const Case cases[] = {
      {ValueField::Reference, "  AB-12\u00a0", "AB-12", true},
      {ValueField::Reference, ref64, ref64, true},
      {ValueField::Reference, accented64, accented64, true},
      {ValueField::Reference, ref64 + "b", bad_ref, false},
      {ValueField::Reference, "A;B", bad_ref, false},
      {ValueField::Reference, "{x}", bad_ref, false},
      {ValueField::Reference, "", "", true},
      {ValueField::Ean13, "3017620422003", "3017620422003", true},
      {ValueField::Ean13, " 0042 ", "0042", true},
      {ValueField::Ean13, "", "", true},
      {ValueField::Ean13, "30176204220031", bad_ean, false},
      {ValueField::Ean13, "301762042200A", bad_ean, false},
      {ValueField::Ean13, "١٢", bad_ean, false},  // digits, but not ASCII ones
      {ValueField::Weight, "2,5", "2.500000", true},
      {ValueField::Weight, "1,5", "1.500000", true},
      {ValueField::Weight, "12", "12.000000", true},
      {ValueField::Weight, "0.0000005", "0.000000", true},
      {ValueField::Weight, "0.0000015", "0.000002", true},
      {ValueField::Weight, "1.5e2", "150.000000", true},
      {ValueField::Weight, "-0", "0.000000", true},
      {ValueField::Weight, "-1", "Poids : valeur positive attendue", false},
      {ValueField::Weight, "lourd", "Poids : nombre attendu", false},
      {ValueField::Weight, "", "Poids : nombre attendu", false},
      {ValueField::WholesalePrice, " 7,50 ", "7.500000", true},
      {ValueField::WholesalePrice, "-0.01", "Prix d'achat HT : valeur positive attendue", false},
      {ValueField::WholesalePrice, "79228162514264337593543950335", "Prix d'achat HT : nombre attendu", false},
  };
  for (const auto& c : cases) {
    const auto result = normalize(c.field, c.raw);
    // This has to come before the comparison, which reads the value or the error according to ok
    // and needs that side to exist.
    ASSERT_EQ(result.has_value(), c.ok) << c.raw;
    EXPECT_EQ(c.ok ? *result : result.error(), c.expected) << c.raw;
  }
}

// The expected plan holds whether the quantity changes, then the resulting quantity. The change is
// judged on the final figure: setting -4 with the floor on gives 0, which is a change from 7 but
// not from 0.
TEST(FieldRules, StockSetAdjustAndFloor) {
  struct Case {
    std::int64_t current;
    StockOp op;
    StockPlan expected;
  };
  // Sums are held within the range: kMax - 1 plus 5 gives kMax, and kMax plus 1 stays at kMax and
  // so counts as no change. The floor also lifts a quantity that was already negative, so -3
  // adjusted by 0 becomes 0.
  const Case cases[] = {
      {3, {StockMode::Adjust, -5, true}, {true, 0}},         {3, {StockMode::Adjust, -5, false}, {true, -2}},
      {10, {StockMode::Set, 10, false}, {false, 10}},        {7, {StockMode::Set, -4, true}, {true, 0}},
      {0, {StockMode::Set, -4, true}, {false, 0}},           {-3, {StockMode::Adjust, 0, true}, {true, 0}},
      {kMax, {StockMode::Adjust, 1, false}, {false, kMax}},  {kMax - 1, {StockMode::Adjust, 5, false}, {true, kMax}},
      {kMin, {StockMode::Adjust, -1, false}, {false, kMin}}, {kMin, {StockMode::Adjust, -1, true}, {true, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plan_stock(c.current, c.op), c.expected) << c.current << " " << c.op.value;
  }
}

TEST(FieldRules, SetValueDecidesWhichItemsChange) {
  struct Case {
    ValueField field;
    const char* current;
    const char* planned;
    bool only_if_empty;
    // No value means leave the item alone, while an empty string means write empty text, as when
    // the EAN13 "123" is cleared.
    std::optional<std::string> expected;
  };
  // References and EAN13 codes are compared as text, weights as numbers, so "2.5" already equals
  // "2.500000". A current weight that cannot be read differs from any planned number, but "abc"
  // against an empty plan gives no change because neither side is a number. With only_if_empty
  // set, a cost of zero counts as empty whatever its scale.
  const Case cases[] = {
      {ValueField::Reference, "A1", "B2", false, "B2"},
      {ValueField::Reference, "B2", "B2", false, std::nullopt},
      {ValueField::Reference, " B2", "B2", false, "B2"},  // compared untrimmed
      {ValueField::Reference, "A1", "B2", true, std::nullopt},
      {ValueField::Reference, "  ", "B2", true, "B2"},
      {ValueField::Ean13, "", "123", true, "123"},
      {ValueField::Ean13, "123", "", false, ""},
      {ValueField::Weight, "2.5", "2.500000", false, std::nullopt},
      {ValueField::Weight, "2.4", "2.500000", false, "2.500000"},
      {ValueField::Weight, "", "2.500000", false, "2.500000"},
      {ValueField::Weight, "abc", "2.500000", false, "2.500000"},
      {ValueField::Weight, "2.5", "", false, ""},  // a blocked value still plans against the empty text
      {ValueField::Weight, "abc", "", false, std::nullopt},
      {ValueField::WholesalePrice, "0.000000", "3.000000", true, "3.000000"},
      {ValueField::WholesalePrice, "0", "3.000000", true, "3.000000"},
      {ValueField::WholesalePrice, "", "3.000000", true, "3.000000"},
      {ValueField::WholesalePrice, "4.200000", "3.000000", true, std::nullopt},
      {ValueField::WholesalePrice, "n/a", "3.000000", true, std::nullopt},  // unreadable counts as filled
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plan_set_value(c.field, c.current, c.planned, c.only_if_empty), c.expected)
        << c.current << " → " << c.planned;
  }
}

}  // namespace
}  // namespace tavo_core::fields
