/*
 * Computes what a price operation does to one product. plan_line takes the price without tax, adds
 * tax if the operation works on that base, applies the change and the rounding, removes the tax
 * again, then enforces the margin floor and derives alerts, margin and price with tax. Arithmetic
 * runs on optionals, and checked turns a lost value into the out-of-range error. A line whose
 * stored price would not change gives an empty optional, which is not an error.
 */
#include "tavo_core/price.hpp"

#include <algorithm>

namespace tavo_core::price {

namespace json = tavo_base::json;
// The decimal type's rounding modes; price::Rounding is the operation's.
using Mode = tavo_base::Rounding;

namespace {

constexpr unsigned kPricePlaces = 6;
// A change of more than this share of the old price is flagged.
constexpr std::int64_t kBigChangePercent = 50;

const Decimal& hundred() {
  static const Decimal value = Decimal::from_int(100);
  return value;
}

// The arithmetic below works on optionals: none once a step left the
// decimal range, and every later step passes it on.
using Maybe = std::optional<Decimal>;

Maybe add(const Maybe& a, const Maybe& b) { return a && b ? a->checked_add(*b) : std::nullopt; }
Maybe sub(const Maybe& a, const Maybe& b) { return a && b ? a->checked_sub(*b) : std::nullopt; }
Maybe mul(const Maybe& a, const Maybe& b) { return a && b ? a->checked_mul(*b) : std::nullopt; }
Maybe div(const Maybe& a, const Maybe& b) { return a && b ? a->checked_div(*b) : std::nullopt; }

// value × (100 + delta) / 100
Maybe scale_by_percent(const Decimal& value, const Decimal& delta) {
  // Multiplies before dividing: 50 with a delta of -20 gives 50 × 80 / 100 = 40.
  return div(mul(value, add(hundred(), delta)), hundred());
}

PriceResult<Decimal> checked(const Maybe& value) {
  if (!value) return std::unexpected(std::string(kOutOfRange));
  return *value;
}

// A rounding may leave a zero that remembers a minus sign; a written price
// never shows one.
Maybe exactly_six(const Maybe& value, Mode mode) {
  if (!value) return std::nullopt;
  const Decimal rounded = value->round(kPricePlaces, mode);
  return (rounded.is_zero() ? Decimal() : rounded).rescale(kPricePlaces);
}

}  // namespace

const json::Kind& tavo_json_kind(const Alert*) {
  // The names stand without their enumerators, so their order has to follow the declaration of
  // Alert.
  static const json::UnitEnum<Alert> kind{json::TypeName{"PriceAlert"},
                                          {"not_positive", "below_cost", "big_change", "raised_to_floor"}};
  return kind;
}

bool PlannedLine::has(Alert alert) const { return std::find(alerts.begin(), alerts.end(), alert) != alerts.end(); }

PriceResult<Decimal> apply(const Decimal& price, const PriceOp& op) {
  switch (op.change) {
    case PriceChange::Percent: return checked(scale_by_percent(price, op.value));
    case PriceChange::Amount: return checked(add(price, op.value));
    case PriceChange::Set: break;
  }
  // Set ends here: the old price plays no part in the result.
  return op.value;
}

PriceResult<Decimal> to_ttc(const Decimal& price_ht, const Decimal& rate) {
  const Maybe ttc = scale_by_percent(price_ht, rate);
  return checked(ttc ? Maybe(ttc->round(kPricePlaces)) : std::nullopt);
}

PriceResult<Decimal> to_ht(const Decimal& price_ttc, const Decimal& rate) {
  const Maybe divisor = add(hundred(), rate);
  // Tested before the division so that a rate of -100 gets its own message instead of the general
  // out-of-range one.
  if (divisor && divisor->is_zero()) return std::unexpected("taux de taxe de -100 % : prix hors taxe incalculable");
  const Maybe ht = div(mul(price_ttc, hundred()), divisor);
  return checked(ht ? Maybe(ht->round(kPricePlaces)) : std::nullopt);
}

PriceResult<Decimal> round_to(const Decimal& price, Rounding rounding) {
  if (rounding == Rounding::Cent) return price.round(2, Mode::HalfAwayFromZero);
  const Maybe ending = Decimal::from_parts(rounding == Rounding::X90 ? 90 : 99, 2, false);
  // The first price with this ending at or above the price.
  Maybe candidate = add(price.round(0, Mode::Floor), ending);
  // One step up is enough, since the price is less than 1 above its floor. With X90, 12.50 gives
  // 12.90 at once, while 12.95 first gives 12.90, which is too low, and so becomes 13.90.
  if (candidate && *candidate < price) candidate = add(candidate, Decimal::from_int(1));
  return checked(candidate);
}

PriceResult<Decimal> six_places(const Decimal& value) { return checked(exactly_six(value, Mode::HalfAwayFromZero)); }

PriceResult<std::optional<PlannedLine>> plan_line(const PriceInput& input, const PriceOp& op) {
  PlannedLine line;
  line.product_id = input.product_id;

  // With tax as the base, the operation and the ending act on the price the
  // customer sees; the shop still stores the price without tax.
  PriceResult<Decimal> planned = input.price;
  if (op.base == Base::Ttc) planned = to_ttc(input.price, input.tax_rate);
  if (planned) planned = apply(*planned, op);
  if (planned) planned = round_to(*planned, op.rounding);
  if (planned && op.base == Base::Ttc) planned = to_ht(*planned, input.tax_rate);
  if (!planned) return std::unexpected(planned.error());
  Decimal new_price = *planned;

  // The floor is the price at which the margin, as a share of the selling price, equals
  // margin_floor: a cost of 60 and a margin of 40 give 60 × 100 / 60 = 100. A margin below 100
  // keeps the divisor positive, and a zero cost gives no floor.
  if (op.margin_floor && *op.margin_floor < hundred() && !input.cost.is_zero()) {
    const Maybe floor = div(mul(input.cost, hundred()), sub(hundred(), *op.margin_floor));
    if (!floor) return std::unexpected(std::string(kOutOfRange));
    if (new_price < *floor) {
      // Rounding upwards keeps the price from slipping under the floor: a cost of 10 at a 25 %
      // margin gives 13.333…, written 13.34, where the nearest cent would be 13.33. This replaces
      // the ending chosen by round_to.
      new_price = floor->round(2, Mode::AwayFromZero);
      line.alerts.push_back(Alert::RaisedToFloor);
    }
  }

  const Maybe written_new = exactly_six(new_price, Mode::HalfEven);
  const Maybe written_old = exactly_six(input.price, Mode::HalfAwayFromZero);
  if (!written_new || !written_old) return std::unexpected(std::string(kOutOfRange));
  line.new_price = *written_new;
  line.old_price = *written_old;
  // Drops the alerts gathered so far too: a price already at its floor that is lowered and raised
  // back to it yields no line.
  if (line.new_price == line.old_price) return std::nullopt;

  const Decimal zero;
  if (line.new_price <= zero) {
    line.alerts.push_back(Alert::NotPositive);
  } else if (line.new_price < input.cost) {
    line.alerts.push_back(Alert::BelowCost);
  }
  // A zero old price has no share to compute. Otherwise rises and falls count alike: 40 to 61
  // moves 52.5 % and is flagged, 40 to 60 moves exactly 50 % and is not.
  if (!line.old_price.is_zero()) {
    const Maybe moved = sub(line.new_price, line.old_price);
    const Maybe share = div(mul(moved ? Maybe(moved->abs()) : std::nullopt, hundred()), line.old_price);
    if (!share) return std::unexpected(std::string(kOutOfRange));
    if (*share > Decimal::from_int(kBigChangePercent)) line.alerts.push_back(Alert::BigChange);
  }

  if (line.new_price > zero) {
    const Maybe margin = div(mul(sub(line.new_price, input.cost), hundred()), line.new_price);
    if (!margin) return std::unexpected(std::string(kOutOfRange));
    line.margin = margin->round(1);
  }

  // Worked out from the price as it will be stored, not from the earlier price with tax. At 5.5 %,
  // 12.90 is stored as 12.227488, which leads back to 12.89999984 and so to 12.900000.
  auto ttc = to_ttc(line.new_price, input.tax_rate);
  if (ttc) ttc = six_places(*ttc);
  if (!ttc) return std::unexpected(ttc.error());
  line.new_price_ttc = *ttc;
  return line;
}

}  // namespace tavo_core::price
