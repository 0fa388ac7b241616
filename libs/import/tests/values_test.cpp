/*
 * Runs tables of typed texts through parse_bool and parse_decimal, which return an empty optional
 * for what they cannot read. They differ on blank text: it is false for the first and no value for
 * the second.
 */
#include "tavo_import/values.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tavo_import::parse_bool;
using tavo_import::parse_decimal;

TEST(ParseBool, WordsMerchantsType) {
  struct Case {
    const char* text;
    std::optional<bool> want;
  };
  const Case cases[] = {
      {"  OUI ", true},     {"Vrai", true},         {"x", true},
      {"ACTIVE", true},     {"Inactif", false},     {"", false},
      {"   ", false},       {"non", false},         {"2", std::nullopt},
      {"ja", std::nullopt}, {"oui!", std::nullopt}, {"yes please", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_bool(c.text), c.want) << '"' << c.text << '"';
}

TEST(ParseDecimal, NumbersAsWritten) {
  struct Case {
    std::string text;
    const char* want;  // the decimal's own text, scale as written
  };
  // When both marks appear, the later one is the decimal mark: "1.234,56" and "1,234.56" both give
  // 1234.56. Exponents are worked out, and written decimals are kept, as in "12.50".
  const Case cases[] = {
      {"12", "12"},
      {"12,50", "12.50"},
      {"1 234,56 €", "1234.56"},
      {"1.234,56", "1234.56"},
      {"1,234.56", "1234.56"},
      {"20 %", "20"},
      {"20%", "20"},
      {"12 %€", "12"},
      {"-5", "-5"},
      {"+5", "5"},
      {",5", "0.5"},
      {"1e3", "1000"},
      {"1,5E3", "1500"},
      {"2,5e-3", "0.0025"},
      {"12\u00A0000", "12000"},
      {"12\u202F000", "12000"},
      {"3 €€", "3"},
  };
  for (const auto& c : cases) {
    auto got = parse_decimal(c.text);
    if (!got) {
      ADD_FAILURE() << '"' << c.text << "\" read as none";
      continue;
    }
    EXPECT_EQ(got->to_string(), c.want) << '"' << c.text << '"';
  }
}

TEST(ParseDecimal, RefusesWhatIsNotANumber) {
  // Euro signs come off the end before a percent sign, so "12 %€" is read but "12€%" is not.
  for (const char* text :
       {"", "   ", "€", "€12", "12€%", "1,234,567", "1.234.567", "abc", "12e", "99999999999999999999999999999999"}) {
    EXPECT_FALSE(parse_decimal(text)) << '"' << text << '"';
  }
}

}  // namespace
