#pragma once
// Exact decimal numbers: every amount, price, rate and quantity of the system.
//
// A value is sign × mantissa / 10^scale with a 96-bit unsigned mantissa and a
// scale from 0 to 28. The scale is part of the value's identity for display:
// "19.90" keeps two places, while comparison is by numeric value.
//
// Zero and its sign: a negative value that rounds to zero keeps its sign for
// display ("-0.004" rounded to 2 places shows "-0.00"), as does "-0" as
// written. Such a zero still equals 0, is not is_negative(), and normalize()
// turns it into a plain "0". Sums, differences, products, quotients and
// negations that are zero are always the plain, unsigned zero.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavo_base {

enum class Rounding {
  HalfEven,          // banker's rounding
  HalfAwayFromZero,  // 2.5 → 3, −2.5 → −3
  AwayFromZero,      // any discarded digit moves away from zero
  Floor,             // towards −∞
  TowardZero,        // truncation
};

class Decimal {
 public:
  // __extension__: the 128-bit type is a GNU extension, silent under -Wpedantic.
  __extension__ typedef unsigned __int128 Mantissa;
  static constexpr unsigned kMaxScale = 28;
  static constexpr Mantissa kMaxMantissa = (Mantissa{1} << 96) - 1;

  constexpr Decimal() = default;  // 0, scale 0

  static Decimal from_int(std::int64_t value);
  static Decimal from_uint(std::uint64_t value);
  // nullopt when the mantissa exceeds 96 bits or the scale exceeds 28.
  static std::optional<Decimal> from_parts(Mantissa mantissa, unsigned scale, bool negative);

  // Plain notation first ("-12.50", ".5", "+4", "1_000"), then scientific
  // ("1.5e3", "1.5E-2"). Errors are the parser's messages, e.g.
  // "Invalid decimal: unknown character". Out-of-range input is an error,
  // never silently altered: more than 96 bits of digits gives
  // "Invalid decimal: overflow from too many digits" and a non-zero digit
  // beyond the 28th place "Invalid decimal: more than 28 decimal places".
  // The one liberty taken is with zeros after the last non-zero decimal that
  // do not fit: they are left out, which keeps the value exactly.
  static std::expected<Decimal, std::string> parse(std::string_view text);

  Mantissa mantissa() const { return mantissa_; }
  unsigned scale() const { return scale_; }
  bool is_negative() const { return negative_ && mantissa_ != 0; }
  bool is_zero() const { return mantissa_ == 0; }

  // Plain notation with the value's own number of places; never an exponent.
  std::string to_string() const;
  // Nearest binary double (for ratios and display only, never for money).
  double to_double() const;
  // The integral part when it fits, else nullopt.
  std::optional<std::int64_t> to_int64() const;

  // Arithmetic. Checked forms return nullopt on overflow (or division by
  // zero); the operators are for values known to be in range and abort on
  // overflow. Addition and subtraction keep the larger scale, multiplication
  // adds scales; either drops places, rounding half-even, only when the exact
  // result has more than 28 places or 96 bits. Division: a quotient exact at
  // the scale of dividend minus divisor keeps that scale (never below 0:
  // 250.000000 / 10.000000 = 25, 30.500000 / 2 = 15.250000); any other takes
  // as many places as 28 places and 96 bits allow, rounded half-even, then
  // loses its trailing zeros (1 / 4 = 0.25, 2 / 3 = 0.6666666666666666666666666667).
  std::optional<Decimal> checked_add(const Decimal& other) const;
  std::optional<Decimal> checked_sub(const Decimal& other) const;
  std::optional<Decimal> checked_mul(const Decimal& other) const;
  std::optional<Decimal> checked_div(const Decimal& other) const;
  Decimal operator+(const Decimal& other) const;
  Decimal operator-(const Decimal& other) const;
  Decimal operator*(const Decimal& other) const;
  Decimal operator/(const Decimal& other) const;
  Decimal operator-() const;
  Decimal abs() const;

  // Rounds to at most `places` decimals; never adds places (12.5 to 2 places
  // stays 12.5).
  Decimal round(unsigned places, Rounding mode = Rounding::HalfEven) const;
  // Exactly `places` decimals, rounding half-even when places are removed;
  // nullopt when the mantissa would overflow or `places` exceeds 28.
  std::optional<Decimal> rescale(unsigned places) const;
  // Trailing zeros stripped, −0 → 0.
  Decimal normalize() const;

  // By numeric value: 1.50 == 1.5.
  std::strong_ordering operator<=>(const Decimal& other) const;
  bool operator==(const Decimal& other) const;

 private:
  static Decimal make(Mantissa mantissa, unsigned scale, bool negative);
  std::optional<Decimal> add_signed(const Decimal& other, bool other_negative) const;

  Mantissa mantissa_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace tavo_base
