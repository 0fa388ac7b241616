#pragma once
// Combinations worked on without the shop: the missing combinations among
// chosen attribute values with their labels and references, EAN-13 codes
// numbered from a prefix, and what one bulk operation does to one
// combination. Pure functions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_base/decimal.hpp"
#include "tavo_core/combo_op.hpp"

namespace tavo_core::combos {

// One attribute group with the values chosen in it, in the group's order.
struct ChoiceValue {
  std::uint64_t id = 0;
  std::string name;
};
struct ChoiceGroup {
  std::string name;
  std::vector<ChoiceValue> values;
};

struct Generated {
  std::vector<std::uint64_t> attribute_ids;  // one per group taking part, in group order
  std::string label;                         // "Taille M · Couleur Rouge"
  std::string reference;

  bool operator==(const Generated&) const = default;
};

// The editable state of one existing combination (a copy).
struct ComboState {
  std::string reference;
  std::string ean13;
  std::uint64_t id = 0;
  tavo_base::Decimal price_impact;
  std::int64_t quantity = 0;
  bool is_default = false;

  // Texts byte for byte, the impact by value (1.5 equals 1.500000).
  bool operator==(const ComboState&) const = default;
};

// The most combinations one generation builds: sizes × colours × a third
// axis fit, a runaway choice does not.
inline constexpr std::uint64_t kMaxGenerated = 5000;

// How many candidates the choices make: the product of the numbers of
// values of the groups that have some, saturating; 0 when none has.
std::uint64_t candidate_count(std::span<const ChoiceGroup> choices);

// The candidates of the cartesian product (first group slowest) whose set of
// value ids is not the set of ids of an existing combination.
std::vector<Generated> generate(std::span<const ChoiceGroup> choices,
                                std::span<const std::vector<std::uint64_t>> existing,
                                std::string_view reference_template, std::string_view product_reference);

// "{ref}" then each "{group name}" replaced, in order, on the text obtained
// so far; a value goes in as its slug (upper case, separators as single
// dashes).
std::string reference(std::string_view reference_template, std::string_view product_reference,
                      std::span<const std::pair<std::string_view, std::string_view>> pairs);

// The check digit of exactly twelve ASCII digits.
std::optional<char> ean13_check(std::string_view twelve);
// The prefix (7 to 11 ASCII digits), the counter zero-padded to fill twelve
// digits, and the check digit; nothing when the counter does not fit.
std::optional<std::string> ean13(std::string_view prefix, std::uint64_t counter);

// The combination after the operation, or nothing when it does not change.
// `base_price` is the product's price without tax (0 when not cached);
// `first_of_product` whether it is its product's first ticked combination;
// `value` the normalised text of a "value" operation. An impact out of the
// decimal range changes nothing.
std::optional<ComboState> plan_combo(const ComboState& state, const tavo_base::Decimal& base_price, const ComboOp& op,
                                     bool first_of_product, std::string_view value);

}  // namespace tavo_core::combos
