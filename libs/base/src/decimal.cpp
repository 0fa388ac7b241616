#include "tavo_base/decimal.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tavo_base {

namespace {

using Mantissa = Decimal::Mantissa;
constexpr unsigned kMaxScale = Decimal::kMaxScale;
constexpr Mantissa kMaxMantissa = Decimal::kMaxMantissa;

constexpr std::array<Mantissa, kMaxScale + 1> make_powers_of_ten() {
  std::array<Mantissa, kMaxScale + 1> powers{};
  Mantissa power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}
constexpr auto kPow10 = make_powers_of_ten();

// kFitsTimesPow10[p]: the largest mantissa that can be multiplied by 10^p and
// still fit in 96 bits.
constexpr std::array<Mantissa, kMaxScale + 1> make_fit_limits() {
  std::array<Mantissa, kMaxScale + 1> limits{};
  for (unsigned p = 0; p <= kMaxScale; ++p) limits[p] = kMaxMantissa / kPow10[p];
  return limits;
}
constexpr auto kFitsTimesPow10 = make_fit_limits();

constexpr std::uint64_t kPow10_19 = 10'000'000'000'000'000'000ULL;

// Where the discarded part of a value lies relative to half a unit of the
// last kept place; the one input every rounding mode needs besides the sign.
enum class Discarded { Zero, BelowHalf, Half, AboveHalf };

bool rounds_away_from_zero(Rounding mode, bool negative, Discarded discarded, bool kept_is_odd) {
  if (discarded == Discarded::Zero) return false;
  switch (mode) {
    case Rounding::HalfEven: return discarded == Discarded::AboveHalf || (discarded == Discarded::Half && kept_is_odd);
    case Rounding::HalfAwayFromZero: return discarded != Discarded::BelowHalf;
    case Rounding::AwayFromZero: return true;
    case Rounding::Floor: return negative;
    case Rounding::TowardZero: return false;
  }
  return false;
}

// `remainder` out of `divisor` units, compared with one half.
Discarded classify(Mantissa remainder, Mantissa divisor) {
  if (remainder == 0) return Discarded::Zero;
  // remainder < divisor <= 2^96, so doubling cannot wrap.
  const Mantissa twice = remainder * 2;
  if (twice < divisor) return Discarded::BelowHalf;
  return twice == divisor ? Discarded::Half : Discarded::AboveHalf;
}

// The first dropped digit and whether anything non-zero lies behind it.
Discarded classify_digit(unsigned digit, bool sticky) {
  if (digit == 0) return sticky ? Discarded::BelowHalf : Discarded::Zero;
  if (digit < 5) return Discarded::BelowHalf;
  if (digit == 5) return sticky ? Discarded::AboveHalf : Discarded::Half;
  return Discarded::AboveHalf;
}

// An unsigned 256-bit integer, little-endian 64-bit limbs. Products of two
// mantissas (192 bits) and a mantissa aligned to 28 more places (190 bits)
// fit without loss, so arithmetic rounds once, at the end.
struct Wide {
  std::array<std::uint64_t, 4> limb{};

  static Wide from(Mantissa value) {
    Wide w;
    w.limb[0] = static_cast<std::uint64_t>(value);
    w.limb[1] = static_cast<std::uint64_t>(value >> 64);
    return w;
  }

  static Wide product(Mantissa a, Mantissa b) {
    const std::uint64_t a_limbs[2] = {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(a >> 64)};
    const std::uint64_t b_limbs[2] = {static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(b >> 64)};
    Wide w;
    for (int i = 0; i < 2; ++i) {
      std::uint64_t carry = 0;
      for (int j = 0; j < 2; ++j) {
        const Mantissa t = Mantissa{a_limbs[i]} * b_limbs[j] + w.limb[i + j] + carry;
        w.limb[i + j] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
      }
      w.limb[i + 2] = carry;
    }
    return w;
  }

  bool fits_mantissa() const { return limb[3] == 0 && limb[2] == 0 && (limb[1] >> 32) == 0; }
  Mantissa low() const { return (Mantissa{limb[1]} << 64) | limb[0]; }
  bool is_odd() const { return (limb[0] & 1) != 0; }

  // The callers keep every value below 2^193, so the top limb never carries out.
  void multiply(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (auto& l : limb) {
      const Mantissa t = Mantissa{l} * factor + carry;
      l = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
  }

  void multiply_pow10(unsigned exponent) {
    while (exponent >= 19) {
      multiply(kPow10_19);
      exponent -= 19;
    }
    if (exponent > 0) multiply(static_cast<std::uint64_t>(kPow10[exponent]));
  }

  // Returns the remainder.
  std::uint64_t divide(std::uint64_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = 3; i >= 0; --i) {
      const Mantissa t = (Mantissa{remainder} << 64) | limb[i];
      limb[i] = static_cast<std::uint64_t>(t / divisor);
      remainder = static_cast<std::uint64_t>(t % divisor);
    }
    return remainder;
  }

  // Returns whether anything non-zero was dropped.
  bool divide_pow10(unsigned exponent) {
    bool dropped = false;
    while (exponent >= 19) {
      dropped |= divide(kPow10_19) != 0;
      exponent -= 19;
    }
    if (exponent > 0) dropped |= divide(static_cast<std::uint64_t>(kPow10[exponent])) != 0;
    return dropped;
  }

  void add(const Wide& other) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limb.size(); ++i) {
      const Mantissa t = Mantissa{limb[i]} + other.limb[i] + carry;
      limb[i] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
  }

  // Requires *this >= other.
  void subtract(const Wide& other) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < limb.size(); ++i) {
      const std::uint64_t a = limb[i];
      const std::uint64_t b = other.limb[i];
      limb[i] = a - b - borrow;
      borrow = (a < b || (a == b && borrow != 0)) ? 1 : 0;
    }
  }

  std::strong_ordering operator<=>(const Wide& other) const {
    for (int i = 3; i >= 0; --i) {
      if (limb[i] != other.limb[i]) return limb[i] <=> other.limb[i];
    }
    return std::strong_ordering::equal;
  }
};

struct Fitted {
  Mantissa mantissa;
  unsigned scale;
};

// Brings an exact result into the type's range: at most 28 places and 96
// bits, dropping as few places as possible and rounding half-even once over
// everything dropped. nullopt when even the integral part does not fit.
std::optional<Fitted> fit(const Wide& exact, unsigned scale) {
  unsigned drop = scale > kMaxScale ? scale - kMaxScale : 0;
  Wide truncated = exact;
  truncated.divide_pow10(drop);
  while (!truncated.fits_mantissa()) {
    truncated.divide(10);
    ++drop;
  }
  if (drop > scale) return std::nullopt;
  if (drop == 0) return Fitted{exact.low(), scale};
  for (;; ++drop) {
    if (drop > scale) return std::nullopt;
    Wide kept = exact;
    const bool sticky = kept.divide_pow10(drop - 1);
    const auto digit = static_cast<unsigned>(kept.divide(10));
    if (rounds_away_from_zero(Rounding::HalfEven, false, classify_digit(digit, sticky), kept.is_odd())) {
      kept.add(Wide::from(1));
    }
    // Rounding up can carry into the 97th bit; one more place then fits.
    if (kept.fits_mantissa()) return Fitted{kept.low(), scale - drop};
  }
}

unsigned count_trailing_zeros(Mantissa mantissa, unsigned scale) {
  unsigned zeros = 0;
  if (mantissa == 0) return scale;
  while (zeros < scale && mantissa % 10 == 0) {
    mantissa /= 10;
    ++zeros;
  }
  return zeros;
}

[[noreturn]] void abort_with(const char* what) {
  std::fprintf(stderr, "tavo_base::Decimal: %s\n", what);
  std::abort();
}

constexpr const char* kErrorEmpty = "Invalid decimal: empty";
constexpr const char* kErrorUnknownCharacter = "Invalid decimal: unknown character";
constexpr const char* kErrorTwoPoints = "Invalid decimal: two decimal points";
constexpr const char* kErrorNoDigits = "Invalid decimal: no digits found";
constexpr const char* kErrorTooManyDigits = "Invalid decimal: overflow from too many digits";
constexpr const char* kErrorTooManyPlaces = "Invalid decimal: more than 28 decimal places";
constexpr const char* kErrorExponent = "Invalid decimal: invalid exponent";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An underscore only separates digit groups ("1_000"); it may not lead,
// trail, or touch the decimal point.
bool underscore_between_digits(std::string_view text, std::size_t at) {
  if (at == 0 || !(is_digit(text[at - 1]) || text[at - 1] == '_')) return false;
  std::size_t next = at + 1;
  while (next < text.size() && text[next] == '_') ++next;
  return next < text.size() && is_digit(text[next]);
}

// Appends `zeros` zero digits and then `last_digit` to a mantissa; false when
// the result needs more than 96 bits.
bool append_digits(Mantissa& mantissa, unsigned zeros, unsigned last_digit) {
  for (unsigned i = 0; i < zeros; ++i) {
    if (mantissa > kFitsTimesPow10[1]) return false;
    mantissa *= 10;
  }
  if (mantissa > kFitsTimesPow10[1]) return false;
  mantissa = mantissa * 10 + last_digit;
  return mantissa <= kMaxMantissa;
}

struct Parsed {
  Mantissa mantissa = 0;
  unsigned scale = 0;
  bool negative = false;
};

// Plain notation. The value keeps the places written. Zeros after the last
// non-zero decimal are the only thing ever left out, and only when keeping
// them would not fit (more than 28 places or 96 bits): the value is the same,
// only its display is shorter. Any other digit that does not fit is an error.
std::expected<Parsed, const char*> parse_plain(std::string_view text) {
  if (text.empty()) return std::unexpected(kErrorEmpty);
  Parsed parsed;
  std::size_t at = 0;
  if (text[0] == '+' || text[0] == '-') {
    parsed.negative = text[0] == '-';
    at = 1;
  }
  bool point = false;
  bool any_digit = false;
  unsigned pending_zeros = 0;  // decimals written as 0, not yet in the mantissa
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (is_digit(c)) {
      any_digit = true;
      const auto digit = static_cast<unsigned>(c - '0');
      if (!point) {
        if (!append_digits(parsed.mantissa, 0, digit)) return std::unexpected(kErrorTooManyDigits);
      } else if (digit == 0) {
        ++pending_zeros;
      } else {
        if (parsed.scale + pending_zeros + 1 > kMaxScale) return std::unexpected(kErrorTooManyPlaces);
        if (!append_digits(parsed.mantissa, pending_zeros, digit)) return std::unexpected(kErrorTooManyDigits);
        parsed.scale += pending_zeros + 1;
        pending_zeros = 0;
      }
    } else if (c == '.') {
      if (point) return std::unexpected(kErrorTwoPoints);
      point = true;
    } else if (c != '_' || !underscore_between_digits(text, at)) {
      return std::unexpected(kErrorUnknownCharacter);
    }
  }
  if (!any_digit) return std::unexpected(kErrorNoDigits);
  while (pending_zeros > 0 && parsed.scale < kMaxScale && parsed.mantissa <= kFitsTimesPow10[1]) {
    parsed.mantissa *= 10;
    ++parsed.scale;
    --pending_zeros;
  }
  return parsed;
}

// "1.5e3", "2E-4": a plain mantissa times a power of ten. A positive exponent
// consumes places first (1.50e1 is 15.0), a negative one adds places.
std::expected<Parsed, const char*> parse_scientific(std::string_view text, std::size_t e_at) {
  auto parsed = parse_plain(text.substr(0, e_at));
  if (!parsed) return parsed;

  std::string_view exponent_text = text.substr(e_at + 1);
  bool exponent_negative = false;
  if (!exponent_text.empty() && (exponent_text[0] == '+' || exponent_text[0] == '-')) {
    exponent_negative = exponent_text[0] == '-';
    exponent_text.remove_prefix(1);
  }
  if (exponent_text.empty()) return std::unexpected(kErrorExponent);
  // Saturates far beyond anything representable; the checks below reject it.
  constexpr unsigned kExponentCap = 1000;
  unsigned exponent = 0;
  for (char c : exponent_text) {
    if (!is_digit(c)) return std::unexpected(kErrorExponent);
    exponent = std::min(kExponentCap, exponent * 10 + static_cast<unsigned>(c - '0'));
  }

  if (!exponent_negative) {
    if (exponent <= parsed->scale) {
      parsed->scale -= exponent;
    } else if (parsed->mantissa == 0) {
      parsed->scale = 0;
    } else {
      const unsigned shift = exponent - parsed->scale;
      if (shift > kMaxScale || parsed->mantissa > kFitsTimesPow10[shift]) {
        return std::unexpected(kErrorTooManyDigits);
      }
      parsed->mantissa *= kPow10[shift];
      parsed->scale = 0;
    }
    return parsed;
  }
  unsigned scale = parsed->scale + exponent;
  if (scale > kMaxScale) {
    // Only zeros after the last non-zero decimal may be left out.
    const unsigned excess = scale - kMaxScale;
    if (parsed->mantissa != 0 && count_trailing_zeros(parsed->mantissa, scale) < excess) {
      return std::unexpected(kErrorTooManyPlaces);
    }
    if (parsed->mantissa != 0) parsed->mantissa /= kPow10[excess];
    scale = kMaxScale;
  }
  parsed->scale = scale;
  return parsed;
}

// The digits of a mantissa, most significant first, without allocation.
struct Digits {
  std::array<char, 40> buffer{};
  std::size_t begin = buffer.size();

  explicit Digits(Mantissa mantissa) {
    // Two 64-bit halves: far fewer 128-bit divisions than digit by digit.
    const auto low = static_cast<std::uint64_t>(mantissa % kPow10_19);
    const auto high = static_cast<std::uint64_t>(mantissa / kPow10_19);
    push(low, high != 0 ? 19 : 1);
    if (high != 0) push(high, 1);
  }
  void push(std::uint64_t value, unsigned min_digits) {
    unsigned written = 0;
    while (value != 0 || written < min_digits) {
      buffer[--begin] = static_cast<char>('0' + value % 10);
      value /= 10;
      ++written;
    }
  }
  std::string_view view() const { return {buffer.data() + begin, buffer.size() - begin}; }
};

}  // namespace

Decimal Decimal::from_int(std::int64_t value) {
  Decimal d;
  d.negative_ = value < 0;
  // Through unsigned arithmetic so that the most negative value has a magnitude.
  const auto magnitude = static_cast<std::uint64_t>(value);
  d.mantissa_ = value < 0 ? Mantissa{0 - magnitude} : Mantissa{magnitude};
  return d;
}

Decimal Decimal::from_uint(std::uint64_t value) {
  Decimal d;
  d.mantissa_ = value;
  return d;
}

std::optional<Decimal> Decimal::from_parts(Mantissa mantissa, unsigned scale, bool negative) {
  if (mantissa > kMaxMantissa || scale > kMaxScale) return std::nullopt;
  return make(mantissa, scale, negative);
}

Decimal Decimal::make(Mantissa mantissa, unsigned scale, bool negative) {
  Decimal d;
  d.mantissa_ = mantissa;
  d.scale_ = static_cast<std::uint8_t>(scale);
  d.negative_ = negative;
  return d;
}

std::expected<Decimal, std::string> Decimal::parse(std::string_view text) {
  auto parsed = parse_plain(text);
  if (!parsed) {
    const auto e_at = text.find_first_of("eE");
    if (e_at != std::string_view::npos && e_at > 0) parsed = parse_scientific(text, e_at);
  }
  if (!parsed) return std::unexpected(std::string(parsed.error()));
  return make(parsed->mantissa, parsed->scale, parsed->negative);
}

std::string Decimal::to_string() const {
  const Digits digits(mantissa_);
  const std::string_view all = digits.view();
  std::string out;
  out.reserve(all.size() + scale_ + 3);
  if (negative_) out.push_back('-');
  if (all.size() <= scale_) {
    out.append("0.");
    out.append(scale_ - all.size(), '0');
    out.append(all);
  } else {
    const std::size_t integral = all.size() - scale_;
    out.append(all.substr(0, integral));
    if (scale_ > 0) {
      out.push_back('.');
      out.append(all.substr(integral));
    }
  }
  return out;
}

double Decimal::to_double() const {
  // Both operands exact in binary: the quotient is correctly rounded.
  constexpr Mantissa kExactInDouble = Mantissa{1} << 53;
  constexpr unsigned kExactPowerOfTen = 22;
  double value;
  if (mantissa_ <= kExactInDouble && scale_ <= kExactPowerOfTen) {
    value = static_cast<double>(mantissa_) / static_cast<double>(kPow10[scale_]);
  } else {
    value = std::strtod(normalize().abs().to_string().c_str(), nullptr);
  }
  return is_negative() ? -value : value;
}

std::optional<std::int64_t> Decimal::to_int64() const {
  const Mantissa integral = mantissa_ / kPow10[scale_];
  const auto limit = static_cast<Mantissa>(std::numeric_limits<std::int64_t>::max());
  if (is_negative()) {
    if (integral > limit + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(integral));
  }
  if (integral > limit) return std::nullopt;
  return static_cast<std::int64_t>(integral);
}

std::optional<Decimal> Decimal::add_signed(const Decimal& other, bool other_negative) const {
  const unsigned scale = std::max(scale_, other.scale_);
  const bool a_negative = is_negative();
  const bool b_negative = other_negative && other.mantissa_ != 0;
  // Sums of prices: both operands align within 96 bits, so 128 bits hold the result.
  if (mantissa_ <= kFitsTimesPow10[scale - scale_] && other.mantissa_ <= kFitsTimesPow10[scale - other.scale_]) {
    const Mantissa a = mantissa_ * kPow10[scale - scale_];
    const Mantissa b = other.mantissa_ * kPow10[scale - other.scale_];
    if (a_negative != b_negative) {
      if (a >= b) return make(a - b, scale, a_negative && a != b);
      return make(b - a, scale, b_negative);
    }
    if (a + b <= kMaxMantissa) return make(a + b, scale, a_negative);
  }
  Wide a = Wide::from(mantissa_);
  Wide b = Wide::from(other.mantissa_);
  a.multiply_pow10(scale - scale_);
  b.multiply_pow10(scale - other.scale_);
  bool negative = a_negative;
  if (a_negative == b_negative) {
    a.add(b);
  } else if (a >= b) {
    a.subtract(b);
  } else {
    b.subtract(a);
    a = b;
    negative = b_negative;
  }
  const auto fitted = fit(a, scale);
  if (!fitted) return std::nullopt;
  return make(fitted->mantissa, fitted->scale, negative && fitted->mantissa != 0);
}

std::optional<Decimal> Decimal::checked_add(const Decimal& other) const { return add_signed(other, other.negative_); }

std::optional<Decimal> Decimal::checked_sub(const Decimal& other) const { return add_signed(other, !other.negative_); }

std::optional<Decimal> Decimal::checked_mul(const Decimal& other) const {
  const unsigned scale = scale_ + other.scale_;
  const bool negative = is_negative() != other.is_negative();
  constexpr Mantissa kLow64 = std::numeric_limits<std::uint64_t>::max();
  // Prices times rates: both factors are small, the product is exact in 128 bits.
  if (mantissa_ <= kLow64 && other.mantissa_ <= kLow64) {
    const Mantissa product = mantissa_ * other.mantissa_;
    if (product <= kMaxMantissa && scale <= kMaxScale) return make(product, scale, negative && product != 0);
  }
  const auto fitted = fit(Wide::product(mantissa_, other.mantissa_), scale);
  if (!fitted) return std::nullopt;
  return make(fitted->mantissa, fitted->scale, negative && fitted->mantissa != 0);
}

// Long division in steps of up to nine digits, so that remainder × 10^9 stays
// within 128 bits (remainder < divisor < 2^96).
std::optional<Decimal> Decimal::checked_div(const Decimal& other) const {
  if (other.mantissa_ == 0) return std::nullopt;
  const bool negative = is_negative() != other.is_negative();
  const Mantissa divisor = other.mantissa_;
  constexpr int kStep = 9;
  int scale = static_cast<int>(scale_) - static_cast<int>(other.scale_);
  if (mantissa_ == 0) return make(0, static_cast<unsigned>(std::max(scale, 0)), false);

  Mantissa quotient = mantissa_ / divisor;
  Mantissa remainder = mantissa_ % divisor;
  const bool exact_at_natural_scale = remainder == 0;
  auto next_digits = [&](int places) {
    const Mantissa shifted = remainder * kPow10[places];
    quotient = quotient * kPow10[places] + shifted / divisor;
    remainder = shifted % divisor;
    scale += places;
  };

  // A divisor with more places than the dividend: whole units first.
  while (scale < 0) {
    const int places = std::min(-scale, kStep);
    if (quotient > kFitsTimesPow10[places]) return std::nullopt;
    next_digits(places);
    if (quotient > kMaxMantissa) return std::nullopt;
  }

  bool rounded = false;
  while (remainder != 0 && scale < static_cast<int>(kMaxScale)) {
    int places = std::min(static_cast<int>(kMaxScale) - scale, kStep);
    while (places > 0 && quotient > kFitsTimesPow10[places]) --places;
    if (places == 0) break;
    next_digits(places);
    if (quotient > kMaxMantissa) {
      // The new digits overshot 96 bits by less than one place: drop it.
      const auto digit = static_cast<unsigned>(quotient % 10);
      quotient /= 10;
      --scale;
      if (rounds_away_from_zero(Rounding::HalfEven, false, classify_digit(digit, remainder != 0), quotient & 1)) {
        ++quotient;
      }
      rounded = true;
      break;
    }
  }
  if (!rounded && remainder != 0 &&
      rounds_away_from_zero(Rounding::HalfEven, false, classify(remainder, divisor), quotient & 1)) {
    ++quotient;
  }
  if (quotient > kMaxMantissa) {
    // Only an all-ones quotient rounded up lands here: exactly 2^96.
    if (scale == 0) return std::nullopt;
    const auto fitted = fit(Wide::from(quotient), static_cast<unsigned>(scale));
    if (!fitted) return std::nullopt;
    quotient = fitted->mantissa;
    scale = static_cast<int>(fitted->scale);
  }
  // A quotient that needed extra places carries no trailing zeros (1/4 is
  // 0.25); an exact one keeps the dividend's places (30.500000 / 2 is 15.250000).
  if (!exact_at_natural_scale) {
    const unsigned zeros = count_trailing_zeros(quotient, static_cast<unsigned>(scale));
    quotient /= kPow10[zeros];
    scale -= static_cast<int>(zeros);
  }
  return make(quotient, static_cast<unsigned>(scale), negative && quotient != 0);
}

Decimal Decimal::operator+(const Decimal& other) const {
  const auto result = checked_add(other);
  if (!result) abort_with("overflow in addition");
  return *result;
}

Decimal Decimal::operator-(const Decimal& other) const {
  const auto result = checked_sub(other);
  if (!result) abort_with("overflow in subtraction");
  return *result;
}

Decimal Decimal::operator*(const Decimal& other) const {
  const auto result = checked_mul(other);
  if (!result) abort_with("overflow in multiplication");
  return *result;
}

Decimal Decimal::operator/(const Decimal& other) const {
  const auto result = checked_div(other);
  if (!result) abort_with(other.is_zero() ? "division by zero" : "overflow in division");
  return *result;
}

Decimal Decimal::operator-() const { return make(mantissa_, scale_, !negative_ && mantissa_ != 0); }

Decimal Decimal::abs() const { return make(mantissa_, scale_, false); }

Decimal Decimal::round(unsigned places, Rounding mode) const {
  if (places >= scale_) return *this;
  const Mantissa unit = kPow10[scale_ - places];
  Mantissa kept = mantissa_ / unit;
  const Mantissa dropped = mantissa_ % unit;
  // The mantissa is below 2^96 and unit >= 10, so one more unit always fits.
  if (rounds_away_from_zero(mode, negative_, classify(dropped, unit), kept & 1)) ++kept;
  return make(kept, places, negative_);
}

std::optional<Decimal> Decimal::rescale(unsigned places) const {
  if (places > kMaxScale) return std::nullopt;
  if (places <= scale_) return round(places, Rounding::HalfEven);
  const unsigned added = places - scale_;
  if (mantissa_ > kFitsTimesPow10[added]) return std::nullopt;
  return make(mantissa_ * kPow10[added], places, negative_);
}

Decimal Decimal::normalize() const {
  const unsigned zeros = count_trailing_zeros(mantissa_, scale_);
  return make(mantissa_ / kPow10[zeros], scale_ - zeros, is_negative());
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
  const bool a_negative = is_negative();
  const bool b_negative = other.is_negative();
  if (a_negative != b_negative) {
    if (mantissa_ == 0 && other.mantissa_ == 0) return std::strong_ordering::equal;
    return a_negative ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  std::strong_ordering magnitude = std::strong_ordering::equal;
  if (scale_ == other.scale_) {
    magnitude = mantissa_ <=> other.mantissa_;
  } else {
    const unsigned scale = std::max(scale_, other.scale_);
    Wide a = Wide::from(mantissa_);
    Wide b = Wide::from(other.mantissa_);
    a.multiply_pow10(scale - scale_);
    b.multiply_pow10(scale - other.scale_);
    magnitude = a <=> b;
  }
  if (!a_negative) return magnitude;
  return 0 <=> magnitude;
}

bool Decimal::operator==(const Decimal& other) const { return (*this <=> other) == 0; }

}  // namespace tavo_base
