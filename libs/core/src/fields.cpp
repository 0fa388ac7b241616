/*
 * Checks and normalizes the text typed for a product field, and works out whether a stock or field
 * edit changes anything. normalize trims its input and applies the field's own rule, sending
 * weights and prices through normalize_number; a refusal comes back as a French message in the
 * error side. plan_stock and plan_set_value compare the current value with the wanted one, so a
 * caller can skip writes that would change nothing. The functions share no state.
 */
#include "tavo_core/fields.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "tavo_base/decimal.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_core::fields {

namespace {

using tavo_base::Decimal;

constexpr std::size_t kReferenceMaxChars = 64;
constexpr std::size_t kEan13MaxDigits = 13;
constexpr unsigned kNumberPlaces = 6;

bool is_number_field(ValueField field) { return field == ValueField::Weight || field == ValueField::WholesalePrice; }

std::string with_template(std::string_view text, std::string_view value) {
  std::string out(text);
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

std::expected<std::string, std::string> normalize_number(ValueField field, std::string_view trimmed) {
  std::string text(trimmed);
  std::replace(text.begin(), text.end(), ',', '.');
  const auto parsed = Decimal::parse(text);
  if (!parsed) return std::unexpected(with_template("{} : nombre attendu", label(field)));
  if (parsed->is_negative()) return std::unexpected(with_template("{} : valeur positive attendue", label(field)));
  // A zero keeps no sign: "-0" is written 0.000000.
  const Decimal value = parsed->is_zero() ? Decimal() : *parsed;
  // Rounds first, then pads to exactly six decimals: "12,5" becomes 12.500000, and a tie such as
  // 0.0000025 goes to the even digit, 0.000002.
  const auto written = value.round(kNumberPlaces, tavo_base::Rounding::HalfEven).rescale(kNumberPlaces);
  // Too many integral digits to carry six decimals: not a usable number.
  if (!written) return std::unexpected(with_template("{} : nombre attendu", label(field)));
  return written->to_string();
}

// Whether the text reads as a floating-point number equal to zero ("0",
// "0.000000", "-0", "0e5"), the way a cost or weight of zero shows that it
// was never filled.
bool reads_as_float_zero(std::string_view text) {
  // std::from_chars accepts a leading minus but no plus, so the plus is removed by hand. The
  // second test keeps "+-0" from passing as "-0".
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return false;
  }
  if (text.empty()) return false;
  double value = 1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text, so "0 kg" is not a zero.
  return error == std::errc() && end == text.data() + text.size() && value == 0.0;
}

}  // namespace

std::string_view label(ValueField field) {
  switch (field) {
    case ValueField::Reference: return "Référence";
    case ValueField::Ean13: return "EAN13";
    case ValueField::Weight: return "Poids";
    case ValueField::WholesalePrice: return "Prix d'achat HT";
  }
  return "";
}

std::expected<std::string, std::string> normalize(ValueField field, std::string_view raw) {
  const std::string_view trimmed = tavo_base::unicode::trim(raw);
  switch (field) {
    case ValueField::Reference: {
      // The shop refuses these characters in a reference.
      const bool forbidden = trimmed.find_first_of("<>#;={}") != std::string_view::npos;
      // The limit counts code points, not bytes: an accented letter that takes two bytes in UTF-8
      // counts once.
      if (forbidden || tavo_base::unicode::count_code_points(trimmed) > kReferenceMaxChars) {
        return std::unexpected("référence : 64 caractères au plus, sans < > ; = # { }");
      }
      return std::string(trimmed);
    }
    case ValueField::Ean13: {
      // all_of is true on an empty range, so an empty EAN13 is accepted and returned as "".
      const bool digits = std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits || trimmed.size() > kEan13MaxDigits) return std::unexpected("EAN13 : 13 chiffres au plus");
      return std::string(trimmed);
    }
    case ValueField::Weight:
    case ValueField::WholesalePrice: return normalize_number(field, trimmed);
  }
  return std::string(trimmed);
}

StockPlan plan_stock(std::int64_t current, const StockOp& op) {
  std::int64_t quantity = op.value;
  // On overflow the sum saturates in the direction of the change: adding 5 to the largest int64
  // gives that same largest value, not a wrapped negative one. Outside Adjust mode, op.value is
  // the new quantity itself.
  if (op.mode == StockMode::Adjust && __builtin_add_overflow(current, op.value, &quantity)) {
    quantity = op.value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  // The clamp comes before the comparison with current: 3 adjusted by -5 gives 0 and a change,
  // while 0 adjusted by -5 stays 0 and gives none.
  if (op.floor_zero && quantity < 0) quantity = 0;
  return {quantity != current, quantity};
}

std::optional<std::string> plan_set_value(ValueField field, std::string_view current, std::string_view planned,
                                          bool only_if_empty) {
  const bool blank = tavo_base::unicode::trim(current).empty();
  if (!is_number_field(field)) {
    if (!blank && only_if_empty) return std::nullopt;
    if (current == planned) return std::nullopt;
    return std::string(planned);
  }
  // For weights and prices a stored zero counts as empty, so only_if_empty still lets "0.000000"
  // be replaced.
  if (!blank && only_if_empty && !reads_as_float_zero(current)) return std::nullopt;
  const auto before = Decimal::parse(current);
  const auto after = Decimal::parse(planned);
  // Numbers are compared as decimals rather than as text. If just one side parses, the planned
  // text is written; if neither does, nothing is.
  if (before && after && *before == *after) return std::nullopt;
  if (!before && !after) return std::nullopt;
  return std::string(planned);
}

}  // namespace tavo_core::fields
