/*
 * Pins how Decimal behaves up to its limits: a mantissa of at most 2^96 - 1, a sign and 0 to 28
 * decimal places. The table tests build values with `D`, run one operation and compare the result
 * as text, because equality goes by value and would let a lost or added trailing zero pass.
 * `text_of` turns an empty optional into "nullopt", so refusals sit in the same tables as numbers.
 * The parse tests call Decimal::parse directly since they need its error, and the last test chains
 * operations into prices and margins.
 */
#include "tavo_base/decimal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace tavo_base {

// Failure messages show the decimal text rather than raw bytes.
void PrintTo(const Decimal& value, std::ostream* out) {
  *out << value.to_string() << " (scale " << value.scale() << ")";
}

namespace {

constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1
constexpr const char* kOverflow = "Invalid decimal: overflow from too many digits";
constexpr const char* kTooManyPlaces = "Invalid decimal: more than 28 decimal places";
constexpr const char* kUnknown = "Invalid decimal: unknown character";

// A text that does not parse marks the test as failed but goes on with zero, so the same case may
// report a second, misleading mismatch. ADD_FAILURE is used because the fatal macros need a
// function that returns void.
Decimal D(std::string_view text) {
  auto parsed = Decimal::parse(text);
  if (!parsed) ADD_FAILURE() << "cannot parse " << text << ": " << parsed.error();
  return parsed.value_or(Decimal{});
}

std::string text_of(const std::optional<Decimal>& value) { return value ? value->to_string() : "nullopt"; }

TEST(DecimalParse, KeepsWrittenPlacesAndAcceptsEveryForm) {
  struct Case {
    const char* text;
    const char* shown;
    unsigned scale;
  };
  // An exponent shifts the scale: "1.50e1" goes from two places to one and shows 15.0, while
  // "1.5e3" would go below zero places and is multiplied out to 1500. "100e-30" would need 30
  // places, but its two trailing zeros can go, which leaves a 1 at place 28.
  const Case cases[] = {
      {"19.90", "19.90", 2},
      {"-12.50", "-12.50", 2},
      {".5", "0.5", 1},
      {"-.5", "-0.5", 1},
      {"+4", "4", 0},
      {"007", "7", 0},
      {"5.", "5", 0},
      {"1_000", "1000", 0},
      {"1__000.000_1", "1000.0001", 4},
      {"0", "0", 0},
      {"-0", "-0", 0},
      {"-0.00", "-0.00", 2},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001", 28},
      {kMax, kMax, 0},
      {"-7.9228162514264337593543950335", "-7.9228162514264337593543950335", 28},
      // Zeros that do not fit after the last non-zero decimal are left out:
      // the value is unchanged.
      {"0.10000000000000000000000000000", "0.1000000000000000000000000000", 28},
      {"7922816251426433759354395033.50", "7922816251426433759354395033.5", 1},
      // Scientific notation.
      {"1e3", "1000", 0},
      {"1.5e3", "1500", 0},
      {"1.50e1", "15.0", 1},
      {"2E+2", "200", 0},
      {"1.5E-2", "0.015", 3},
      {"-25e-1", "-2.5", 1},
      {"100e-30", "0.0000000000000000000000000001", 28},
      {"0e99", "0", 0},
      {"7.9228162514264337593543950335e28", kMax, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = Decimal::parse(c.text);
    // A refused text ends the whole test here, so the rows after it are not run; the trace names
    // the row.
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->to_string(), c.shown);
    EXPECT_EQ(parsed->scale(), c.scale);
  }
}

TEST(DecimalParse, RefusesWithTheParserMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Overflow and too many places are told apart by what does not fit.
  // "7922816251426433759354395033.51" has only two places, but its digits without the point exceed
  // 2^96 - 1. "1.00000000000000000000000000001" has a non-zero digit at place 29. "8e28" overflows
  // although it has as many digits as the maximum, which starts with 7.9.
  const Case cases[] = {
      {"", "Invalid decimal: empty"},
      {"12,5", kUnknown},
      {"1.2.3", "Invalid decimal: two decimal points"},
      {"1.2.3e4", "Invalid decimal: two decimal points"},
      {" 1", kUnknown},
      {"1 ", kUnknown},
      {"abc", kUnknown},
      {"e5", kUnknown},
      {"--1", kUnknown},
      {"_1", kUnknown},
      {"1_", kUnknown},
      {"1_.5", kUnknown},
      {"1._5", kUnknown},
      {"0x10", kUnknown},
      {"+", "Invalid decimal: no digits found"},
      {".", "Invalid decimal: no digits found"},
      {"-e3", "Invalid decimal: no digits found"},
      {"79228162514264337593543950336", kOverflow},
      {"-79228162514264337593543950336", kOverflow},
      {"7922816251426433759354395033.51", kOverflow},
      {"0.00000000000000000000000000001", kTooManyPlaces},
      {"1.00000000000000000000000000001", kTooManyPlaces},
      {"1e29", kOverflow},
      {"8e28", kOverflow},
      {"1e-29", kTooManyPlaces},
      {"1e99999999999999999999", kOverflow},
      {"1e", "Invalid decimal: invalid exponent"},
      {"1e+", "Invalid decimal: invalid exponent"},
      {"1e3.5", "Invalid decimal: invalid exponent"},
      {"1e1_0", "Invalid decimal: invalid exponent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = Decimal::parse(c.text);
    ASSERT_FALSE(parsed.has_value()) << parsed->to_string();
    EXPECT_EQ(parsed.error(), c.message);
  }
}

// `expected` is the printed text, so it fixes the scale as well as the value: "3.30" and "3.3" are
// different results here.
struct ArithmeticCase {
  const char* a;
  char op;
  const char* b;
  const char* expected;  // "nullopt" for an overflow or a division by zero
};

// Uses the checked forms, which report an overflow or a zero divisor as an empty optional; the
// plain operators would abort and take the table with them.
std::optional<Decimal> apply(const ArithmeticCase& c) {
  const Decimal a = D(c.a);
  const Decimal b = D(c.b);
  switch (c.op) {
    case '+': return a.checked_add(b);
    case '-': return a.checked_sub(b);
    case '*': return a.checked_mul(b);
    case '/': return a.checked_div(b);
  }
  return std::nullopt;
}

TEST(DecimalArithmetic, CheckedOperations) {
  // 19.99 * 105.5 is 1999 * 1055 = 2108945 at 2 + 1 places, so 2108.945. The maximum plus 0.4
  // rounds back down to the maximum, but plus 0.6 it rounds up to 2^96 and overflows. 30.500000 /
  // 2 is exact at six places and keeps them, while 1 / 4 is not exact at none and grows to 0.25. 9
  // / 1.1 stops at 27 places because a 29th digit would pass the 96 bits.
  const ArithmeticCase cases[] = {
      // Addition and subtraction keep the larger scale.
      {"1.10", '+', "2.2", "3.30"},
      {"-5", '+', "3.25", "-1.75"},
      {"0.005", '+', "0.010", "0.015"},
      {"1.5", '+', "-1.5", "0.0"},
      {"-0.00", '+', "-0", "0.00"},
      {"10", '-', "0.01", "9.99"},
      {"0.1", '-', "0.3", "-0.2"},
      {"-2", '-', "-2.000", "0.000"},
      {kMax, '+', "1", "nullopt"},
      {"-79228162514264337593543950335", '-', "1", "nullopt"},
      {kMax, '-', "-0.6", "nullopt"},
      // Exact sums beyond 96 bits lose places, rounded once half-even: the
      // first rounding would carry into bit 97, so a second place goes.
      {kMax, '+', "0.4", kMax},
      {"7922816251426433759354395033.5", '+', "0.05", "7922816251426433759354395034"},
      {"0.0000000000000000000000000001", '+', kMax, kMax},
      // Multiplication adds scales.
      {"19.99", '*', "105.5", "2108.945"},
      {"1.10", '*', "2.0", "2.200"},
      {"-1.5", '*', "-2", "3.0"},
      {"-2", '*', "0", "0"},
      {kMax, '*', "0.1", "7922816251426433759354395033.5"},
      {kMax, '*', "1.0", kMax},
      {"0.00000000000001", '*', "0.000000000000015", "0.0000000000000000000000000002"},
      {"0.00000000000001", '*', "0.000000000000025", "0.0000000000000000000000000002"},
      {"-0.5", '*', "0.0000000000000000000000000001", "0.0000000000000000000000000000"},
      {"18446744073709551616", '*', "0.5", "9223372036854775808.0"},
      {"4294967296.5", '*', "18446744073709551616", "nullopt"},
      {kMax, '*', "2", "nullopt"},
      {kMax, '*', kMax, "nullopt"},
      // Division: exact at the natural scale keeps it, otherwise as many places
      // as fit, rounded half-even, without trailing zeros.
      {"250.000000", '/', "10.000000", "25"},
      {"1200", '/', "120", "10"},
      {"30.500000", '/', "2", "15.250000"},
      {"1", '/', "4", "0.25"},
      {"1.0", '/', "8", "0.125"},
      {"1", '/', "3", "0.3333333333333333333333333333"},
      {"2", '/', "3", "0.6666666666666666666666666667"},
      {"10", '/', "3", "3.3333333333333333333333333333"},
      {"100", '/', "3", "33.333333333333333333333333333"},
      {"9", '/', "1.1", "8.181818181818181818181818182"},
      {"-7.5", '/', "2.5", "-3"},
      {"1", '/', "0.01", "100"},
      {"1", '/', "-0.3", "-3.3333333333333333333333333333"},
      {"0.000000", '/', "2", "0.000000"},
      {"2108.945", '/', "100", "21.08945"},
      {"1", '/', "0.1234567890123456789012345678", "8.100000072900000663390006043"},
      {"0.1234567890123456789012345678", '/', "0.9876543210987654321098765432", "0.1249999988609375000142382812"},
      {kMax, '/', "3", "26409387504754779197847983445"},
      {kMax, '/', kMax, "1"},
      {"1", '/', kMax, "0"},
      {kMax, '/', "0.1", "nullopt"},
      {"1", '/', "0", "nullopt"},
      {"0", '/', "0.00", "nullopt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
    EXPECT_EQ(text_of(apply(c)), c.expected);
  }
}

TEST(DecimalArithmetic, NegationAbsAndZeroSign) {
  EXPECT_EQ((-D("1.50")).to_string(), "-1.50");
  EXPECT_EQ((-D("-1.50")).to_string(), "1.50");
  // Negating a zero leaves it without a sign, whichever sign it had.
  EXPECT_EQ((-D("0.00")).to_string(), "0.00");
  EXPECT_EQ((-D("-0.00")).to_string(), "0.00");
  EXPECT_EQ(D("-2.5").abs().to_string(), "2.5");
  EXPECT_EQ(D("-0").abs().to_string(), "0");
  // A written or rounded negative zero shows its sign but is no negative value.
  const Decimal rounded = D("-0.004").round(2, Rounding::HalfAwayFromZero);
  EXPECT_EQ(rounded.to_string(), "-0.00");
  EXPECT_FALSE(rounded.is_negative());
  EXPECT_TRUE(rounded.is_zero());
  // Neither the sign nor the two places count in a comparison; normalize() below removes both from
  // the text as well.
  EXPECT_EQ(rounded, Decimal{});
  EXPECT_EQ(rounded.normalize().to_string(), "0");
}

TEST(DecimalArithmetic, OperatorsMatchCheckedFormsAndAbortOnOverflow) {
  EXPECT_EQ((D("19.99") * D("105.5") / D("100")).to_string(), "21.08945");
  EXPECT_EQ((D("1.1") + D("2.20") - D("0.3")).to_string(), "3.00");
  // EXPECT_DEATH runs the statement in a child process and looks for the text in what it writes to
  // stderr, so the abort does not end the test run.
  EXPECT_DEATH((void)(D(kMax) + D("1")), "overflow in addition");
  EXPECT_DEATH((void)(D("1") / Decimal{}), "division by zero");
}

TEST(DecimalRounding, EveryModeAtAnyPlace) {
  struct Case {
    const char* value;
    unsigned places;
    Rounding mode;
    const char* expected;
  };
  using enum Rounding;
  // 12.345 to two places is an exact tie: away from zero gives 12.35, half-even 12.34 since 4 is
  // even. 12.3451 is past the tie, so half-even gives 12.35 too. 1.005 reaches 1.01 because
  // decimal digits hold it exactly; a binary double would lie just below the tie. Floor and
  // TowardZero part only below zero: -12.341 floors to -12.35, while -12.349 cut toward zero is
  // -12.34.
  const Case cases[] = {
      {"12.345", 2, HalfAwayFromZero, "12.35"},
      {"-12.345", 2, HalfAwayFromZero, "-12.35"},
      {"12.3449", 2, HalfAwayFromZero, "12.34"},
      {"1.005", 2, HalfAwayFromZero, "1.01"},
      {"-1.005", 2, HalfAwayFromZero, "-1.01"},
      {"0.004", 2, HalfAwayFromZero, "0.00"},
      {"-2.5", 0, HalfAwayFromZero, "-3"},
      {"12.345", 2, HalfEven, "12.34"},
      {"12.355", 2, HalfEven, "12.36"},
      {"12.3451", 2, HalfEven, "12.35"},
      {"-12.345", 2, HalfEven, "-12.34"},
      {"0.015", 2, HalfEven, "0.02"},
      {"0.125", 2, HalfEven, "0.12"},
      {"2.5", 0, HalfEven, "2"},
      {"3.5", 0, HalfEven, "4"},
      {"0.25", 1, HalfEven, "0.2"},
      {"0.35", 1, HalfEven, "0.4"},
      {"33.333333333333333333333333333", 1, HalfEven, "33.3"},
      {"7.9228162514264337593543950335", 0, HalfEven, "8"},
      {"12.341", 2, AwayFromZero, "12.35"},
      {"-12.341", 2, AwayFromZero, "-12.35"},
      {"12.340", 2, AwayFromZero, "12.34"},
      {"12.349", 2, Floor, "12.34"},
      {"-12.341", 2, Floor, "-12.35"},
      {"-12.340", 2, Floor, "-12.34"},
      {"12.349", 2, TowardZero, "12.34"},
      {"-12.349", 2, TowardZero, "-12.34"},
      // Never adds places.
      {"12.5", 2, HalfEven, "12.5"},
      {"12.5", 2, AwayFromZero, "12.5"},
      {"-7", 3, Floor, "-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.places));
    EXPECT_EQ(D(c.value).round(c.places, c.mode).to_string(), c.expected);
  }
}

TEST(DecimalRounding, RescaleToExactPlaces) {
  struct Case {
    const char* value;
    unsigned places;
    const char* expected;
  };
  // Unlike round, rescale also adds places, so it can run out of room: 1 at 28 places needs the
  // mantissa 10^28, which fits, but 8 needs 8 * 10^28, which does not. Place 29 is refused for its
  // scale alone. Dropped digits round half-even: 1.2345675 goes up to the even 8, 1.2345665 down
  // to the even 6.
  const Case cases[] = {
      {"21.08945", 6, "21.089450"},
      {"12", 6, "12.000000"},
      {"9.9999996", 6, "10.000000"},
      {"1.2345675", 6, "1.234568"},
      {"1.2345665", 6, "1.234566"},
      {"-0.5", 0, "-0"},
      {"1", 28, "1.0000000000000000000000000000"},
      {"1", 29, "nullopt"},
      {"8", 28, "nullopt"},
      {kMax, 1, "nullopt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.places));
    EXPECT_EQ(text_of(D(c.value).rescale(c.places)), c.expected);
  }
}

TEST(DecimalRounding, NormalizeStripsZerosAndSign) {
  // Only zeros after the point go: "100" stays as it is, as the scale does not drop below zero.
  const std::pair<const char*, const char*> cases[] = {
      {"1.500", "1.5"}, {"-1.10", "-1.1"}, {"100", "100"}, {"0.000", "0"}, {"-0.00", "0"}, {"-0", "0"},
  };
  for (const auto& [value, expected] : cases) {
    const Decimal normal = D(value).normalize();
    EXPECT_EQ(normal.to_string(), expected) << value;
    // Normalizing may change the text but not the value.
    EXPECT_EQ(normal, D(value)) << value;
  }
}

TEST(DecimalCompare, ByNumericValue) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_EQ(D("-0"), D("0.000"));
  EXPECT_EQ(D("13.9"), D("13.900000"));
  EXPECT_NE(D("0.1"), D("0.10001"));
  EXPECT_LT(D("0.1"), D("0.10001"));
  EXPECT_LT(D("-1"), D("0.5"));
  EXPECT_LT(D("-2"), D("-1.5"));
  EXPECT_LT(D("-0.001"), D("-0"));
  // Both have the same mantissa and differ only in scale, so comparing mantissas alone would call
  // them equal.
  EXPECT_GT(D(kMax), D("7922816251426433759354395033.5"));
  EXPECT_LT(D("0.0000000000000000000000000001"), D("0.000000000000000000000000001"));
  // Bringing the left side to 28 places would take a mantissa near 8 * 10^55, far beyond 96 bits,
  // so the comparison must cope with scales that cannot be made equal in that width.
  EXPECT_GT(D("7922816251426433759354395033"), D("7.9228162514264337593543950335"));
}

TEST(DecimalConvert, IntegersPartsAndDoubles) {
  constexpr auto kMin64 = std::numeric_limits<std::int64_t>::min();
  // The magnitude of the smallest int64 is one more than the largest int64, so negating it in that
  // type would overflow.
  EXPECT_EQ(Decimal::from_int(kMin64).to_string(), "-9223372036854775808");
  EXPECT_EQ(Decimal::from_int(-42).to_string(), "-42");
  EXPECT_EQ(Decimal::from_uint(std::numeric_limits<std::uint64_t>::max()).to_string(), "18446744073709551615");
  EXPECT_EQ(text_of(Decimal::from_parts(1999, 2, true)), "-19.99");
  EXPECT_EQ(text_of(Decimal::from_parts(Decimal::kMaxMantissa, 28, false)), "7.9228162514264337593543950335");
  // One above the largest mantissa is refused rather than cut to 96 bits; the next line does the
  // same for a scale of 29.
  EXPECT_EQ(text_of(Decimal::from_parts(Decimal::kMaxMantissa + 1, 0, false)), "nullopt");
  EXPECT_EQ(text_of(Decimal::from_parts(1, 29, false)), "nullopt");

  EXPECT_EQ(D("12.9").to_int64(), 12);
  EXPECT_EQ(D("-12.9").to_int64(), -12);
  // The fraction is dropped toward zero before the range is judged, so .99 above the largest int64
  // still converts.
  EXPECT_EQ(D("9223372036854775807.99").to_int64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(D("-9223372036854775808").to_int64(), kMin64);
  EXPECT_EQ(D("9223372036854775808"), D("9223372036854775808"));
  // The Decimal holds this value well; it is one too large for int64, while its negative above
  // just fits.
  EXPECT_EQ(D("9223372036854775808").to_int64(), std::nullopt);
  EXPECT_EQ(D("-9223372036854775809").to_int64(), std::nullopt);

  // Compared exactly, not within a tolerance: the conversion must land on the very double the
  // literal gives.
  EXPECT_EQ(D("0.1").to_double(), 0.1);
  EXPECT_EQ(D("-2.5").to_double(), -2.5);
  // 28 threes miss a third by about 3 * 10^-29, far less than the gap between neighbouring doubles
  // there, so both give the same double.
  EXPECT_EQ(D("0.3333333333333333333333333333").to_double(), 1.0 / 3.0);
  EXPECT_EQ(D(kMax).to_double(), 79228162514264337593543950335.0);
  EXPECT_EQ(D("-0.0000000000000000000000000001").to_double(), -1e-28);
}

// The chains the catalogue and the price rules run, with their published results.
TEST(DecimalWorkedValues, PriceWithTaxMarginAndSelectionTotals) {
  // For 19.99 at 5.5 %: 19.99 * 105.5 = 2108.945, divided by 100 is 21.08945, shown with six
  // places as 21.089450. With 8.333333 at 20 % the quotient is 9.9999996, which rounds up to
  // 10.000000.
  const auto price_ttc = [](const char* price, const char* rate) {
    return text_of((D(price) * (D("100") + D(rate)) / D("100")).rescale(6));
  };
  EXPECT_EQ(price_ttc("10", "20"), "12.000000");
  EXPECT_EQ(price_ttc("19.99", "5.5"), "21.089450");
  EXPECT_EQ(price_ttc("8.333333", "20"), "10.000000");

  // The margin is a share of the price, not of the cost: (3 - 2) * 100 / 3 rounds to 33.3. A zero
  // price would abort in the division. round(1) adds no places, so rescale(1) is what turns 25
  // into "25.0".
  const auto margin = [](const char* price, const char* cost) {
    return text_of(((D(price) - D(cost)) * D("100") / D(price)).round(1).rescale(1));
  };
  EXPECT_EQ(margin("10", "7.5"), "25.0");
  EXPECT_EQ(margin("3", "2"), "33.3");
  EXPECT_EQ(margin("10", "9.75"), "2.5");
  EXPECT_EQ(margin("10", "12"), "-20.0");
  // Exactly 0.25, a tie: round without a mode goes half-even, so down to 0.2, and 0.35 on the next
  // line goes up to 0.4.
  EXPECT_EQ(margin("100", "99.75"), "0.2");
  EXPECT_EQ(margin("100", "99.65"), "0.4");

  const Decimal sum = D("10.000000") + D("20.500000");
  EXPECT_EQ(sum.round(2).to_string(), "30.50");
  // The sum has six places and the division by 2 keeps them, 15.250000, until round cuts them to
  // two.
  EXPECT_EQ((sum / Decimal::from_int(2)).round(2).to_string(), "15.25");
  EXPECT_EQ((D("0.005") + D("0.010")).round(2, Rounding::HalfEven).to_string(), "0.02");
  EXPECT_EQ((D("0.125") + D("0.125")) / Decimal::from_int(2), D("0.125"));
  EXPECT_EQ(((D("0.125") + D("0.125")) / Decimal::from_int(2)).round(2).to_string(), "0.12");

  // Price without tax back from 11.90 with tax at 20 %.
  EXPECT_EQ(text_of((D("11.90") * D("100") / D("120")).rescale(6)), "9.916667");
  // A x,90 ending: the whole units below, plus the ending, one unit up when below.
  const auto x90 = [](const char* price) {
    Decimal ending = D(price).round(0, Rounding::Floor) + D("0.90");
    // Strictly below, so 12.90 keeps its own ending. For 12.95 the floor gives 12 and the ending
    // 12.90, which is less than the price, so it moves up to 13.90.
    if (ending < D(price)) ending = ending + D("1");
    return ending.to_string();
  };
  EXPECT_EQ(x90("12.34"), "12.90");
  EXPECT_EQ(x90("12.90"), "12.90");
  EXPECT_EQ(x90("12.95"), "13.90");
}

}  // namespace
}  // namespace tavo_base
