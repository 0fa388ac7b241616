#pragma once
// Exact decimal numbers: every amount, price, rate and quantity of the system.
//
// A value is sign × mantissa / 10^scale with a 96-bit unsigned mantissa and a
// scale from 0 to 28. The scale is part of the value's identity for display:
// "19.90" keeps two places, while comparison is by numeric value.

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
  using Mantissa = unsigned __int128;
  static constexpr unsigned kMaxScale = 28;
  static constexpr Mantissa kMaxMantissa = (Mantissa{1} << 96) - 1;

  constexpr Decimal() = default;  // 0, scale 0

  static Decimal from_int(std::int64_t value);
  static Decimal from_uint(std::uint64_t value);
  // nullopt when the mantissa exceeds 96 bits or the scale exceeds 28.
  static std::optional<Decimal> from_parts(Mantissa mantissa, unsigned scale, bool negative);

  // Plain notation first ("-12.50", ".5", "+4", "1_000"), then scientific
  // ("1.5e3"). Errors are the parser's messages, e.g.
  // "Invalid decimal: unknown character". Out-of-range input is an error,
  // never silently altered.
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
  // adds scales (rounding half-even when above 28 places), division keeps the
  // smallest exact scale or 28 significant digits.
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
  // nullopt when the mantissa would overflow.
  std::optional<Decimal> rescale(unsigned places) const;
  // Trailing zeros stripped, −0 → 0.
  Decimal normalize() const;

  // By numeric value: 1.50 == 1.5.
  std::strong_ordering operator<=>(const Decimal& other) const;
  bool operator==(const Decimal& other) const;

 private:
  Mantissa mantissa_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace tavo_base
