/*
 * Plans promotions: validate checks the request as a whole, then plan_promo turns one product into
 * a line holding the reduction to store and the figures to show. The reduction is measured on
 * prices with tax, rounded to the cent, and reduced_price applies the rounding and the cost floor.
 * The remaining functions handle periods, as texts in which an empty bound means open, and build
 * the JSON used to move a period or to copy an existing specification under new dates.
 */
#include "tavo_core/promo.hpp"

#include <nlohmann/json.hpp>

#include "tavo_base/unicode.hpp"
#include "tavo_core/price.hpp"

namespace tavo_core::promo {

namespace json = tavo_base::json;
using Mode = tavo_base::Rounding;

namespace {

constexpr unsigned kReductionPlaces = 6;
// The leading space separates the time from the day that day_bound puts before it.
constexpr std::string_view kDayStart = " 00:00:00";
constexpr std::string_view kDayEnd = " 23:59:59";

using Maybe = std::optional<Decimal>;

const Decimal& hundred() {
  static const Decimal value = Decimal::from_int(100);
  return value;
}

Maybe sub(const Maybe& a, const Maybe& b) { return a && b ? a->checked_sub(*b) : std::nullopt; }
Maybe mul(const Maybe& a, const Maybe& b) { return a && b ? a->checked_mul(*b) : std::nullopt; }
Maybe div(const Maybe& a, const Maybe& b) { return a && b ? a->checked_div(*b) : std::nullopt; }

// Six decimals exactly, half to even; a zero never shows a minus sign.
Maybe six_decimals(const Maybe& value) {
  if (!value) return std::nullopt;
  const Decimal rounded = value->round(kReductionPlaces, Mode::HalfEven);
  return (rounded.is_zero() ? Decimal() : rounded).rescale(kReductionPlaces);
}

std::string day_bound(std::string_view day, std::string_view time) {
  // An empty day stays empty rather than turning into a bare time, which keeps the bound open.
  if (day.empty()) return {};
  std::string out(day);
  out += time;
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The reduced price with tax: rounded as asked, then raised to the cost
// price with tax (to the cent, upwards) when the request keeps a floor.
// Gives the price and whether it was raised; none beyond the decimal range.
std::optional<std::pair<Decimal, bool>> reduced_price(const Decimal& base, const ProductValues& product,
                                                      const PromoOp& op) {
  // On a base of 30, an amount of 5 gives 25 and a percentage of 20 gives 30 × 80 / 100 = 24.
  const Maybe raw =
      op.kind == PromoKind::Amount ? sub(base, op.value) : div(mul(base, sub(hundred(), op.value)), hundred());
  if (!raw) return std::nullopt;
  Decimal final_ttc = raw->round(2, Mode::HalfAwayFromZero);
  if (op.rounding) {
    // Starts again from the unrounded price, so that the value is not rounded twice. The ending is
    // sought upwards, which can exceed the base: 5 % off 11.50 gives 10.925, and X90 makes it
    // 11.90.
    auto rounded = price::round_to(*raw, *op.rounding);
    if (!rounded) return std::nullopt;
    final_ttc = *rounded;
  }
  // A zero cost gives no floor to hold, even when the request asks for one.
  if (!op.floor_at_cost || product.wholesale.is_zero()) return std::pair{final_ttc, false};
  auto cost = price::to_ttc(product.wholesale, product.tax_rate);
  if (!cost) return std::nullopt;
  // Rounded up so the floor never falls below the cost with tax: 10.001 becomes 10.01. A price
  // equal to the floor is not reported as raised.
  const Decimal floor = cost->round(2, Mode::AwayFromZero);
  if (final_ttc < floor) return std::pair{floor, true};
  return std::pair{final_ttc, false};
}

}  // namespace

const json::Kind& tavo_json_kind(const PromoKind*) {
  static const json::UnitEnum<PromoKind> kind{json::TypeName{"PromoKind"}, {"percent", "amount"}};
  return kind;
}

const json::Kind& tavo_json_kind(const PromoOp*) {
  static const json::Record<PromoOp> kind{"PromoOp",
                                          json::field("campaign", &PromoOp::campaign),
                                          json::field("kind", &PromoOp::kind),
                                          json::field("value", &PromoOp::value),
                                          json::defaulted("from", &PromoOp::from),
                                          json::defaulted("to", &PromoOp::to),
                                          json::defaulted("groupId", &PromoOp::group_id),
                                          json::defaulted("countryId", &PromoOp::country_id),
                                          json::field("fromQuantity", &PromoOp::from_quantity),
                                          json::defaulted("rounding", &PromoOp::rounding),
                                          json::field("floorAtCost", &PromoOp::floor_at_cost)};
  return kind;
}

const json::Kind& tavo_json_kind(const Spec*) {
  static const json::Record<Spec> kind{"Spec",
                                       json::field("clientKey", &Spec::client_key),
                                       json::field("campaign", &Spec::campaign),
                                       json::field("reduction", &Spec::reduction),
                                       json::field("reductionType", &Spec::reduction_type),
                                       json::field("reductionTax", &Spec::reduction_tax),
                                       json::field("from", &Spec::from),
                                       json::field("to", &Spec::to),
                                       json::field("groupId", &Spec::group_id),
                                       json::field("countryId", &Spec::country_id),
                                       json::field("fromQuantity", &Spec::from_quantity)};
  return kind;
}

// An empty text passes as an open bound. The length is tested first, since the fixed positions
// below rely on it, and the digits are tested before they are turned into numbers. The fixed
// year-month-day form is what lets callers compare dates as plain text.
bool valid_date(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && !is_digit(text[i])) return false;
  }
  const int month = ((text[5] - '0') * 10) + (text[6] - '0');
  const int day = ((text[8] - '0') * 10) + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Returns the message to show, or nothing when the request is acceptable. These checks need no
// product; a reduction too large for a given price shows up later, as a note from plan_promo.
std::optional<std::string> validate(const PromoOp& op) {
  // Measured after trimming, as plan_promo stores the trimmed label: a label of spaces alone
  // counts as missing.
  const std::size_t label = tavo_base::unicode::count_code_points(tavo_base::unicode::trim(op.campaign));
  if (label == 0 || label > kCampaignLabelMax) return "donnez une étiquette à la campagne (128 caractères au plus)";
  if (op.value <= Decimal()) return "réduction invalide";
  if (op.kind == PromoKind::Percent && op.value >= hundred()) return "réduction invalide";
  if (!valid_date(op.from) || !valid_date(op.to)) return "date invalide";
  // Equal dates are allowed: they cover one day, from 00:00:00 to 23:59:59.
  if (!op.from.empty() && !op.to.empty() && op.from > op.to) return "la date de fin précède la date de début";
  if (op.from_quantity == 0) return "quantité minimale : 1 au moins";
  return std::nullopt;
}

// Expects a request that validate has accepted. An error means a figure could not be computed; a
// reduction that makes no sense for this product still returns a line, with a note saying why.
std::expected<PromoLine, std::string> plan_promo(const ProductValues& product, const PromoOp& op,
                                                 std::string client_key) {
  const auto out_of_range = [] { return std::unexpected(std::string(price::kOutOfRange)); };
  auto ttc = price::to_ttc(product.price, product.tax_rate);
  if (!ttc) return out_of_range();
  const Decimal base = ttc->round(2, Mode::HalfEven);

  const auto reduced = reduced_price(base, product, op);
  if (!reduced) return out_of_range();
  const auto [final_ttc, floored] = *reduced;

  Maybe reduction;
  std::string type = "amount";
  // Once the price has been raised or given an ending, the percentage no longer describes it, so
  // the difference is stored as an amount. 20 % off 19.99 gives 15.992, X90 makes it 16.90, and
  // the reduction is 3.09. Without either, 20 % is stored as the fraction 0.200000.
  if (floored || op.rounding) {
    reduction = sub(base, final_ttc);
  } else if (op.kind == PromoKind::Amount) {
    reduction = op.value;
  } else {
    reduction = div(op.value, hundred());
    type = "percentage";
  }
  const Maybe written = six_decimals(reduction);
  if (!reduction || !written) return out_of_range();

  PromoLine line;
  // The final price is judged first, so a price at or below zero gets its own note even if the
  // reduction is not positive either. A reduction of zero or less means the floor or the ending
  // reached or passed the base price.
  if (final_ttc <= Decimal()) {
    line.note = "prix soldé nul ou négatif";
  } else if (*reduction <= Decimal()) {
    line.note = floored ? "déjà au prix d'achat" : "aucune réduction après arrondi";
  }

  auto final_ht = price::to_ht(final_ttc, product.tax_rate);
  if (!final_ht) return out_of_range();
  // The margin is a share of the selling price without tax, so it is computed just for a positive
  // price.
  if (*final_ht > Decimal()) {
    const Maybe margin = div(mul(sub(*final_ht, product.wholesale), hundred()), *final_ht);
    if (!margin) return out_of_range();
    line.margin = margin->round(1, Mode::HalfEven);
  }

  // The values are given by position, so they must follow the order of Spec's members. The bare
  // true fills the reduction_tax place, in line with a reduction measured on prices with tax.
  line.spec = Spec{std::move(client_key),
                   std::string(tavo_base::unicode::trim(op.campaign)),
                   written->to_string(),
                   std::move(type),
                   true,
                   day_bound(op.from, kDayStart),
                   day_bound(op.to, kDayEnd),
                   op.group_id,
                   op.country_id,
                   op.from_quantity};
  line.id = product.id;
  line.price_ttc = base;
  line.final_ttc = final_ttc;
  line.floored = floored;
  return line;
}

// Trims both days, then applies the same date checks as validate. Either bound may be left empty.
std::expected<Period, std::string> day_period(std::string_view from, std::string_view to) {
  from = tavo_base::unicode::trim(from);
  to = tavo_base::unicode::trim(to);
  if (!valid_date(from) || !valid_date(to)) return std::unexpected("date invalide");
  if (!from.empty() && !to.empty() && from > to) return std::unexpected("la date de fin précède la date de début");
  return Period{day_bound(from, kDayStart), day_bound(to, kDayEnd)};
}

bool overlaps(const Period& a, const Period& b) {
  // Both ends belong to the period, and an empty bound never excludes anything. A period ending
  // 2024-05-10 23:59:59 and one starting 2024-05-11 00:00:00 do not overlap; if both used the same
  // day, they would.
  if (!a.from.empty() && !b.to.empty() && a.from > b.to) return false;
  if (b.from.empty() || a.to.empty()) return true;
  return b.from <= a.to;
}

std::pair<std::string, std::string> dates_change(std::string_view client_key, const Period& first,
                                                 const Period& second) {
  // nlohmann's objects keep their members sorted by key, which is the order
  // the module's texts are compared in.
  const auto period = [](const Period& p) { return nlohmann::json{{"from", p.from}, {"to", p.to}}; };
  const auto text = [&](const Period& expect, const Period& update) {
    return nlohmann::json{
        {"clientKey", std::string(client_key)}, {"expect", period(expect)}, {"update", period(update)}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // The two texts are mirror images. The first expects the period second and updates it to first;
  // the other expects first and updates it to second, so applying one undoes the other.
  return {text(second, first), text(first, second)};
}

std::optional<std::string> duplicate_spec(std::string_view spec, std::string_view client_key, std::string_view label,
                                          const Period& period) {
  // With exceptions turned off, unreadable text gives a discarded value, which is not an object
  // and so ends in nullopt, as an array or a number does.
  nlohmann::json value = nlohmann::json::parse(spec, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  // Only these four members are set, and they are added if absent; the others pass through as they
  // were. The dump replaces invalid UTF-8 instead of throwing.
  value["clientKey"] = std::string(client_key);
  value["campaign"] = std::string(label);
  value["from"] = period.from;
  value["to"] = period.to;
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tavo_core::promo
