/*
 * Covers the rules for product combinations: building references from templates, listing the
 * missing combinations, numbering barcodes and planning an edit. Operations are written as JSON
 * and read through the real reader, so the plan tests depend on that format too. Planning takes a
 * state and returns the changed state, or nothing when there is no change to make or the result
 * cannot be represented.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavo_base/json.hpp"
#include "tavo_core/combos.hpp"

namespace tavo_core::combos {
namespace {

using tavo_base::Decimal;

// The text must be a valid decimal, because the parse result is dereferenced unchecked.
Decimal dec(const char* text) { return *Decimal::parse(text); }

ComboOp op_of(const std::string& json) {
  auto op = tavo_base::json::read_value<ComboOp>(json);
  // EXPECT is used because ASSERT macros return without a value and cannot stand in a function
  // that returns one.
  EXPECT_TRUE(op.has_value()) << json;
  return *op;
}

std::string reference_of(std::string_view tmpl, std::string_view product, std::string_view group,
                         std::string_view value) {
  const std::pair<std::string_view, std::string_view> pairs[] = {{group, value}};
  return reference(tmpl, product, pairs);
}

// Values are upper-cased, with É for é and SS for ß, and each run of spaces, slashes or dashes
// becomes one dash, trimmed at the ends; dots and underscores stay. A value made of separators
// alone becomes empty, leaving "TSHIRT-". Placeholder names are case-sensitive, and an unmatched
// one stays in the text as written.
TEST(ComboReference, TemplatesFillWithSlugs) {
  const std::pair<std::string_view, std::string_view> two[] = {{"Taille", "M"}, {"Couleur", "Bleu ciel"}};
  EXPECT_EQ(reference("{ref}-{Taille}-{Couleur}", "TSHIRT", two), "TSHIRT-M-BLEU-CIEL");
  struct Case {
    const char* tmpl;
    const char* product;
    const char* group;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"{ref}-{Couleur}", "TSHIRT", "Couleur", "Rouge / Noir", "TSHIRT-ROUGE-NOIR"},
      {"{ref}_{Taille}", "T1", "Taille", " x.l_ ", "T1_X.L_"},
      {"{ref}-{Saison}", "T1", "Saison", "Été", "T1-ÉTÉ"},
      {"{ref}-{Taille}", "TSHIRT", "Taille", " - -- ", "TSHIRT-"},
      {"{ref}-{taille}", "TSHIRT", "Taille", "M", "TSHIRT-{taille}"},
      {"{ref}-{Couleur}", "X", "Couleur", "bleu ciel / 2", "X-BLEU-CIEL-2"},
      {"{ref}-{Matière}", "X", "Taille", "M", "X-{Matière}"},
      {"{ref}{ref}-FIXE", "AB", "Taille", "M", "ABAB-FIXE"},
      {"{ref}-{Taille}", "X", "Taille", "straße", "X-STRASSE"},
      {"{ref}", "{Taille}", "Taille", "xl", "XL"},  // a later placeholder in the reference is filled too
      {"", "X", "Taille", "M", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reference_of(c.tmpl, c.product, c.group, c.value), c.expected) << c.tmpl << " / " << c.value;
  }
}

// The last group varies fastest, and the group without values is skipped instead of emptying the
// product. Labels and references follow the group order.
TEST(ComboGenerate, CartesianOrderWithoutExistingSets) {
  const std::vector<ChoiceGroup> choices = {
      {"Taille", {{1, "S"}, {2, "M"}}}, {"Matière", {}}, {"Couleur", {{10, "Rouge"}, {11, "Bleu"}}}};
  // Sets are compared whatever their order: {10, 2} removes M with Rouge. That leaves three drafts
  // of the four candidates.
  const std::vector<std::vector<std::uint64_t>> existing = {{10, 2}, {1, 11, 99}};
  const auto drafts = generate(choices, existing, "{ref}-{Taille}-{Couleur}", "TS");
  ASSERT_EQ(drafts.size(), 3u);
  EXPECT_EQ(drafts[0], (Generated{{1, 10}, "Taille S \u00b7 Couleur Rouge", "TS-S-ROUGE"}));
  EXPECT_EQ(drafts[1].attribute_ids, (std::vector<std::uint64_t>{1, 11}));  // a superset exists, not this set
  EXPECT_EQ(drafts[2].label, "Taille M \u00b7 Couleur Bleu");
  // Counts candidates before existing sets are taken out, hence 4 and not 3.
  EXPECT_EQ(candidate_count(choices), 4u);

  const std::vector<ChoiceGroup> one = {{"Taille", {{4, "XL"}}}};
  EXPECT_EQ(generate(one, existing, "FIXE", "TS"), (std::vector<Generated>{{{4}, "Taille XL", "FIXE"}}));
  const std::vector<std::vector<std::uint64_t>> all = {{4}};
  EXPECT_TRUE(generate(one, all, "x", "TS").empty());
  // With no values in any group the result is nothing, not a single combination without
  // attributes.
  const std::vector<ChoiceGroup> none = {{"Taille", {}}};
  EXPECT_TRUE(generate(none, existing, "x", "TS").empty());
  EXPECT_EQ(candidate_count(none), 0u);

  // Four groups of 2^16 values make 2^64 candidates, one more than the type can hold. Plain
  // multiplication would wrap to 0, so the count must stop at the maximum. Only the count is
  // taken, as generating that many is out of reach.
  std::vector<ChoiceValue> many(1 << 16);
  const std::vector<ChoiceGroup> huge(4, ChoiceGroup{"G", many});
  EXPECT_EQ(candidate_count(huge), std::numeric_limits<std::uint64_t>::max());
}

// The counter is zero-padded to bring the prefix to 12 digits, then the check digit follows. For
// 376012300045 the digits in odd places sum to 17 and those in even places to 14, so 17 + 3 * 14 =
// 59 and the digit is 1. A counter too wide for the room left gives nothing: an 11-digit prefix
// takes 9 but not 10. Prefixes of 6 or 12 digits are refused.
TEST(ComboEan, CheckDigitsAndPrefixes) {
  struct Case {
    const char* prefix;
    std::uint64_t counter;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"3760123", 45, "3760123000451"},  {"3760123", 1, "3760123000017"},     {"3760123", 99999, "3760123999991"},
      {"3760123", 100000, std::nullopt}, {"20012345678", 9, "2001234567893"}, {"20012345678", 10, std::nullopt},
      {"123456", 1, std::nullopt},       {"376012345678", 1, std::nullopt},   {"37601a3", 1, std::nullopt},
      {"3760123", 0, "3760123000000"},   {"376012345", 1, "3760123450010"},   {"376012345", 2, "3760123450027"},
  };
  for (const Case& c : cases) EXPECT_EQ(ean13(c.prefix, c.counter), c.expected) << c.prefix << " " << c.counter;
  EXPECT_EQ(ean13_check("376012300045"), '1');
  // Exactly 12 digits are expected, so a complete 13-digit code is refused rather than verified.
  EXPECT_EQ(ean13_check("3760123000451"), std::nullopt);
  EXPECT_EQ(ean13_check("37601230004a"), std::nullopt);
}

TEST(ComboPlan, OperationsOnOneCombination) {
  // The numbers the cases build on are an impact of 0.5 and a quantity of 3.
  const ComboState base{"REF", "", 7, dec("0.500000"), 3, false};
  // Copies the base and applies one edit, so that each case states only the field that should
  // change and the comparison proves the others did not.
  auto with = [&](auto edit) {
    ComboState s = base;
    edit(s);
    return std::optional<ComboState>(s);
  };
  const Decimal price = dec("9.990000");
  struct Case {
    const char* op;
    std::optional<ComboState> expected;
    bool first = true;
    const char* value = "";
  };
  // Setting what is already there plans nothing, and 0.5 equals 0.500000 for that purpose. A stock
  // change of -5 on 3 gives -2, or 0 with the floor. The onlyIfEmpty flag protects the filled
  // reference but lets the empty ean13 take "123", which is not checked as a barcode. The default
  // operation acts only when the first flag is true.
  const Case cases[] = {
      {R"({"kind":"stock","mode":"adjust","value":-5,"floorZero":true})", with([](ComboState& s) { s.quantity = 0; })},
      {R"({"kind":"stock","mode":"adjust","value":-5,"floorZero":false})",
       with([](ComboState& s) { s.quantity = -2; })},
      {R"({"kind":"stock","mode":"set","value":3,"floorZero":false})", std::nullopt},
      {R"({"kind":"impact","change":"set","value":"0.5"})", std::nullopt},
      {R"({"kind":"impact","change":"amount","value":"0"})", std::nullopt},
      {R"({"kind":"impact","change":"amount","value":"1.25"})",
       with([](ComboState& s) { s.price_impact = dec("1.750000"); })},
      {R"({"kind":"impact","change":"percent","value":"10"})",
       with([](ComboState& s) { s.price_impact = dec("1.55"); })},
      {R"({"kind":"value","field":"weight","value":"1","onlyIfEmpty":false})", std::nullopt, true, "1.000000"},
      {R"({"kind":"value","field":"reference","value":"NEW","onlyIfEmpty":true})", std::nullopt, true, "NEW"},
      {R"({"kind":"value","field":"ean13","value":"123","onlyIfEmpty":true})",
       with([](ComboState& s) { s.ean13 = "123"; }), true, "123"},
      {R"({"kind":"default"})", with([](ComboState& s) { s.is_default = true; })},
      {R"({"kind":"default"})", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan_combo(base, price, op_of(c.op), c.first, c.value), c.expected) << c.op;
  }
  // A reference made of spaces counts as empty, so onlyIfEmpty still lets it be replaced.
  ComboState spaces = base;
  spaces.reference = "   ";
  ComboState written = spaces;
  written.reference = "N";
  EXPECT_EQ(plan_combo(spaces, price, op_of(R"({"kind":"value","field":"reference","value":"N","onlyIfEmpty":true})"),
                       true, "N"),
            written);
  // A combination that is already the default needs no change, even with the first flag set.
  ComboState current_default = base;
  current_default.is_default = true;
  EXPECT_EQ(plan_combo(current_default, price, op_of(R"({"kind":"default"})"), true, ""), std::nullopt);
}

// The percentage applies to base plus impact; that final price is rounded to the cent and the base
// subtracted again. With 9.99 + 0.50 and 10 %, 11.539 becomes 11.54 and the impact 1.55. Because
// of the rounding even 0 % can move an impact: 12.345 becomes 12.35, which leaves 0.005.
TEST(ComboPlan, PercentMovesTheFinalPriceToACent) {
  struct Case {
    const char* base;
    const char* impact;
    const char* percent;
    const char* expected;
  };
  const Case cases[] = {
      {"10.000000", "0.000000", "15", "1.500000"},   {"9.990000", "0.500000", "10", "1.550000"},
      {"19.900000", "2.000000", "-10", "-0.190000"}, {"12.345000", "0.000000", "0", "0.005000"},
      {"10.000000", "0.125000", "0", "0.130000"},
  };
  for (const Case& c : cases) {
    const ComboState state{"", "", 1, dec(c.impact), 0, false};
    const auto planned = plan_combo(
        state, dec(c.base), op_of(std::string(R"({"kind":"impact","change":"percent","value":")") + c.percent + "\"}"),
        true, "");
    // Comparing texts checks the six decimals as well as the value, and an empty plan stays empty
    // through transform.
    EXPECT_EQ(planned.transform([](const ComboState& s) { return s.price_impact.to_string(); }),
              std::optional<std::string>(c.expected))
        << c.base << " " << c.percent;
  }
  // Out of the decimal range: nothing is planned rather than a crash.
  const ComboState huge{"", "", 1, dec("70000000000000000000000000000"), 0, false};
  // The percent case multiplies the huge price by ten, and the amount case below adds as much
  // again; both overflow in different arithmetic, so each needs its own check.
  EXPECT_EQ(plan_combo(huge, dec("1"), op_of(R"({"kind":"impact","change":"percent","value":"900"})"), true, ""),
            std::nullopt);
  EXPECT_EQ(
      plan_combo(huge, dec("1"),
                 op_of(R"({"kind":"impact","change":"amount","value":"70000000000000000000000000000"})"), true, ""),
      std::nullopt);
}

}  // namespace
}  // namespace tavo_core::combos
