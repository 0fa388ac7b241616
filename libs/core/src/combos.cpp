/*
 * Generates the missing combinations of a product's attribute values and plans edits to existing
 * ones, without saving anything. generate walks through the possible choices, skips those already
 * present and builds a label and a reference for each new one; candidate_count gives the size of
 * that walk beforehand. ean13 builds a barcode from a prefix and a counter. plan_combo applies one
 * operation to a copy of the state and returns it only if something changed.
 */
#include "tavo_core/combos.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "tavo_base/unicode.hpp"
#include "tavo_core/fields.hpp"

namespace tavo_core::combos {

namespace unicode = tavo_base::unicode;
using tavo_base::Decimal;
using tavo_base::Rounding;

namespace {

constexpr std::string_view kLabelSeparator = " \u00b7 ";
constexpr unsigned kImpactPlaces = 6;
constexpr unsigned kPricePlaces = 2;

// Goes through the text once and never rescans what it inserted, so a replacement containing the
// needle cannot loop. An empty needle would match forever, hence the early return.
void replace_all(std::string& text, std::string_view needle, std::string_view replacement) {
  if (needle.empty()) return;
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, from)) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + needle.size();
  }
  // The needle is not empty, so any match moves from past 0; 0 therefore means nothing was found.
  if (from == 0) return;
  out += std::string_view(text).substr(from);
  text = std::move(out);
}

bool keeps(char32_t c) {
  if (c < 0x80) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
  }
  return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

// Turns a run of dropped characters into one dash and leaves none at either end: " Bleu clair / 42
// " gives BLEU-CLAIR-42.
std::string slug(std::string_view name) {
  const std::string upper = unicode::to_upper(name);
  std::string out;
  bool dash = false;  // a separator is waiting for the next kept character
  for (auto it = unicode::CodePoints(upper).begin(); it != unicode::CodePoints(upper).end(); ++it) {
    if (!keeps(*it)) {
      dash = !out.empty();
      continue;
    }
    if (dash) out += '-';
    dash = false;
    // Offsets refer to the uppercase copy, whose length may differ from the original name.
    out.append(upper, it.offset(), it.length());
  }
  return out;
}

std::vector<std::uint64_t> id_set(std::vector<std::uint64_t> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Gives the new price impact, or nothing if the arithmetic overflows.
std::optional<Decimal> impact_after(const ComboState& state, const Decimal& base_price, const ComboOp::Impact& op) {
  switch (op.change) {
    case ImpactChange::Set: return op.value;
    case ImpactChange::Amount: return state.price_impact.checked_add(op.value);
    // The percentage applies to the full price, not to the impact alone. With base 19.99, impact 0
    // and +10, the price 21.989 rounds to 21.99, so the impact becomes 2.00.
    case ImpactChange::Percent: {
      const Decimal hundred = Decimal::from_int(100);
      auto price = base_price.checked_add(state.price_impact);
      auto factor = hundred.checked_add(op.value);
      auto moved = price && factor ? price->checked_mul(*factor) : std::nullopt;
      auto final_price = moved ? moved->checked_div(hundred) : std::nullopt;
      if (!final_price) return std::nullopt;
      return final_price->round(kPricePlaces, Rounding::HalfAwayFromZero).checked_sub(base_price);
    }
  }
  return std::nullopt;
}

}  // namespace

// Multiplies the sizes of the groups that have values: 3, 0 and 4 give 12. Combinations that
// already exist are counted too. The result is 0 when no group has values, and the largest 64-bit
// number on overflow.
std::uint64_t candidate_count(std::span<const ChoiceGroup> choices) {
  std::uint64_t count = 0;
  for (const ChoiceGroup& group : choices) {
    if (group.values.empty()) continue;
    if (count == 0) {
      count = group.values.size();
    } else if (__builtin_mul_overflow(count, group.values.size(), &count)) {
      return std::numeric_limits<std::uint64_t>::max();
    }
  }
  return count;
}

std::vector<Generated> generate(std::span<const ChoiceGroup> choices,
                                std::span<const std::vector<std::uint64_t>> existing,
                                std::string_view reference_template, std::string_view product_reference) {
  std::vector<const ChoiceGroup*> axes;
  for (const ChoiceGroup& group : choices) {
    if (!group.values.empty()) axes.push_back(&group);
  }
  // With no axis the loop below would have nothing to turn and would never end.
  if (axes.empty()) return {};
  std::set<std::vector<std::uint64_t>> taken;
  // Sorted ids make the comparison independent of the order in which the attributes are stored.
  for (const auto& ids : existing) taken.insert(id_set(ids));

  std::vector<Generated> out;
  // Odometer over the axes, the last one turning fastest.
  std::vector<std::size_t> at(axes.size(), 0);
  std::vector<std::pair<std::string_view, std::string_view>> pairs(axes.size());
  std::vector<std::uint64_t> ids(axes.size());
  for (;;) {
    for (std::size_t axis = 0; axis < axes.size(); ++axis) {
      const ChoiceValue& value = axes[axis]->values[at[axis]];
      ids[axis] = value.id;
      pairs[axis] = {axes[axis]->name, value.name};
    }
    // The lookup uses a sorted copy, while the candidate keeps its ids in axis order.
    if (!taken.contains(id_set(ids))) {
      Generated candidate;
      candidate.attribute_ids = ids;
      for (const auto& [group, value] : pairs) {
        if (!candidate.label.empty()) candidate.label += kLabelSeparator;
        candidate.label.append(group).append(" ").append(value);
      }
      candidate.reference = reference(reference_template, product_reference, pairs);
      out.push_back(std::move(candidate));
    }
    std::size_t axis = axes.size();
    // Advances the last axis and carries to the left when it wraps. Sizes 2 and 3 give 0-0, 0-1,
    // 0-2, 1-0, 1-1, 1-2; a wrap of the first axis ends the walk.
    while (axis > 0) {
      --axis;
      if (++at[axis] < axes[axis]->values.size()) break;
      at[axis] = 0;
      if (axis == 0) return out;
    }
  }
}

// The product reference goes in as it is, the values as slugs: "{ref}-{Taille}" with TS1 and "x
// large" gives TS1-X-LARGE. A placeholder matching no group stays in the text.
std::string reference(std::string_view reference_template, std::string_view product_reference,
                      std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  std::string text(reference_template);
  replace_all(text, "{ref}", product_reference);
  for (const auto& [group, value] : pairs) {
    replace_all(text, "{" + std::string(group) + "}", slug(value));
  }
  return text;
}

// Digits weigh 1 and 3 in turn from the left. For 200000000001 the sum is 2 + 3 = 5, so the check
// digit is 5.
std::optional<char> ean13_check(std::string_view twelve) {
  if (twelve.size() != 12) return std::nullopt;
  unsigned sum = 0;
  for (std::size_t i = 0; i < twelve.size(); ++i) {
    const char c = twelve[i];
    if (c < '0' || c > '9') return std::nullopt;
    sum += static_cast<unsigned>(c - '0') * (i % 2 == 0 ? 1 : 3);
  }
  // The outer modulo turns 10 into 0 when the sum is a multiple of ten.
  return static_cast<char>('0' + ((10 - (sum % 10)) % 10));
}

// A prefix of 7 to 11 digits leaves room for at least one counter digit. Prefix 2000000 with
// counter 1 gives 2000000000015.
std::optional<std::string> ean13(std::string_view prefix, std::uint64_t counter) {
  if (prefix.size() < 7 || prefix.size() > 11) return std::nullopt;
  if (!std::all_of(prefix.begin(), prefix.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  const std::string number = std::to_string(counter);
  const std::size_t room = 12 - prefix.size();
  // A counter that is too long is refused rather than cut, which would repeat earlier codes.
  if (number.size() > room) return std::nullopt;
  std::string code(prefix);
  code.append(room - number.size(), '0');
  code += number;
  const auto check = ean13_check(code);
  if (!check) return std::nullopt;
  code += *check;
  return code;
}

// An empty result covers both an operation that changes nothing and one that cannot be applied;
// callers get no distinction.
std::optional<ComboState> plan_combo(const ComboState& state, const Decimal& base_price, const ComboOp& op,
                                     bool first_of_product, std::string_view value) {
  ComboState next = state;
  if (const auto* stock = std::get_if<ComboOp::Stock>(&op.variant)) {
    next.quantity = fields::plan_stock(state.quantity, *stock).quantity;
  } else if (const auto* impact = std::get_if<ComboOp::Impact>(&op.variant)) {
    auto candidate = impact_after(state, base_price, *impact);
    // Brings the impact to six decimals before it is stored and compared; a failed rescale drops
    // the operation.
    auto fixed = candidate ? candidate->round(kImpactPlaces, Rounding::HalfEven).rescale(kImpactPlaces) : std::nullopt;
    if (!fixed) return std::nullopt;
    next.price_impact = *fixed;
  } else if (const auto* set = std::get_if<ComboOp::Value>(&op.variant)) {
    // Combinations carry no weight nor purchase price of their own.
    if (set->field != fields::ValueField::Reference && set->field != fields::ValueField::Ean13) return std::nullopt;
    // Points into the copy, so the planned text lands in next and state stays intact for the final
    // comparison.
    std::string* text = set->field == fields::ValueField::Reference ? &next.reference : &next.ean13;
    auto planned = fields::plan_set_value(set->field, *text, value, set->only_if_empty);
    if (!planned) return std::nullopt;
    *text = std::move(*planned);
  } else {
    // Only the product's first combination can become the default, and only if it is not already.
    if (!first_of_product || state.is_default) return std::nullopt;
    next.is_default = true;
  }
  if (next == state) return std::nullopt;
  return next;
}

}  // namespace tavo_core::combos
