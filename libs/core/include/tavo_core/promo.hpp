#pragma once
// The rules of specific-price promotions: checking a promotion request,
// turning one product and the request into the specific price to create,
// completing and comparing periods, and the JSON texts that move a price to
// other dates or copy it into another campaign. No input or output, no
// state: the promotion and campaign previews turn the results into plans.
//
// Refusals are French messages, returned as values.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tavo_base/decimal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_core/price_op.hpp"

namespace tavo_core::promo {

using tavo_base::Decimal;

enum class PromoKind { Percent, Amount };  // "percent", "amount"

// A promotion on the selected products, as the promotion dialog sends it and
// as the plan keeps it.
struct PromoOp {
  std::string campaign;  // used trimmed; kept as received in the plan
  PromoKind kind = PromoKind::Percent;
  Decimal value;                 // a percentage, or an amount with tax
  std::string from;              // YYYY-MM-DD or "" (no start)
  std::string to;                // YYYY-MM-DD or "" (no end)
  std::uint64_t group_id = 0;    // 0: all groups
  std::uint64_t country_id = 0;  // 0: all countries
  std::uint64_t from_quantity = 0;
  std::optional<price::Rounding> rounding;  // none: the exact reduction
  bool floor_at_cost = false;
};

// One specific price to create, written as the shop module creates it.
struct Spec {
  std::string client_key;
  std::string campaign;
  std::string reduction;       // exactly six decimals
  std::string reduction_type;  // "amount" or "percentage"
  bool reduction_tax = true;   // amounts always include tax
  std::string from;            // "" or "YYYY-MM-DD 00:00:00"
  std::string to;              // "" or "YYYY-MM-DD 23:59:59"
  std::uint64_t group_id = 0;
  std::uint64_t country_id = 0;
  std::uint64_t from_quantity = 0;
};

// One product as the planner reads it from the catalog cache.
struct ProductValues {
  std::uint64_t id = 0;
  Decimal price;      // without tax
  Decimal wholesale;  // without tax; 0: unknown
  Decimal tax_rate;   // percent
};

struct PromoLine {
  Spec spec;
  std::optional<std::string> note;  // why nothing can be created
  std::uint64_t id = 0;
  Decimal price_ttc;
  Decimal final_ttc;
  std::optional<Decimal> margin;  // percent of the reduced price without tax
  bool floored = false;           // raised to the cost price
};

// Two period bounds, "" for an open one.
struct Period {
  std::string from;
  std::string to;
};

// The longest campaign label, in characters.
inline constexpr std::size_t kCampaignLabelMax = 128;

// The first refusal of the request, or none.
std::optional<std::string> validate(const PromoOp& op);

// The specific price of one product. Fails only with "calcul de prix hors
// limites" when the arithmetic leaves the decimal range.
std::expected<PromoLine, std::string> plan_promo(const ProductValues& product, const PromoOp& op,
                                                 std::string client_key);

// "" or YYYY-MM-DD with a month 01-12 and a day 01-31.
bool valid_date(std::string_view text);

// Trimmed days completed with the first and last second, or a refusal.
std::expected<Period, std::string> day_period(std::string_view from, std::string_view to);

// True when the two periods share an instant; touching periods do.
bool overlaps(const Period& a, const Period& b);

// (T1, T2): T1 asks to move a price from `second` back to `first`, T2 from
// `first` to `second`, both expecting the period they leave.
std::pair<std::string, std::string> dates_change(std::string_view client_key, const Period& first,
                                                 const Period& second);

// A specific price's JSON text (`spec`) with another client key, campaign
// and period; none when it is not a JSON object.
std::optional<std::string> duplicate_spec(std::string_view spec, std::string_view client_key, std::string_view label,
                                          const Period& period);

const tavo_base::json::Kind& tavo_json_kind(const PromoKind*);
const tavo_base::json::Kind& tavo_json_kind(const PromoOp*);
const tavo_base::json::Kind& tavo_json_kind(const Spec*);

}  // namespace tavo_core::promo
