// "combos_preview" and "combos_images_preview": one bulk operation on the
// ticked combinations of the selected products, planned per product.

#include <algorithm>
#include <unordered_set>

#include "bulk/plan_store.hpp"
#include "combos_internal.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_core/fields.hpp"

namespace tavo_app_lib::combos {

namespace rules = tavo_core::combos;
namespace json = tavo_base::json;
using tavo_base::Decimal;
using tavo_core::combos::ComboOp;

namespace {

// The two previews pass different rotations to bulk::plan_id. Its other arguments are built the
// same way in both (clock seconds, zero, line count), so two previews run in the same second with
// the same count still differ in this one.
constexpr unsigned kBulkPlanRotation = 20;
constexpr unsigned kImagesPlanRotation = 22;

using tavo_base::plural;

// What the operation changes: its field name (for `show`) and its name in
// the label.
struct Aspect {
  // One of the kinds that show() tests for. combos_preview also compares it with "ean13" to decide
  // whether the uniqueness rule applies.
  std::string field;
  std::string display;
};

// The order of the tests matters: std::get throws on any other alternative, so it is reached only
// once stock, impact and default are ruled out. A new ComboOp alternative needs its own branch
// above it. A value field other than reference or EAN13 ends the whole preview with a validation
// error, not with a blocked reason.
std::expected<Aspect, AppError> aspect_of(const ComboOp& op) {
  if (std::holds_alternative<ComboOp::Stock>(op.variant)) return Aspect{"stock", "stock"};
  if (std::holds_alternative<ComboOp::Impact>(op.variant)) return Aspect{"impact", "impact prix"};
  if (std::holds_alternative<ComboOp::Default>(op.variant)) return Aspect{"default", "par défaut"};
  const auto& set = std::get<ComboOp::Value>(op.variant);
  if (set.field == tavo_core::fields::ValueField::Reference) return Aspect{"reference", "référence"};
  if (set.field == tavo_core::fields::ValueField::Ean13) return Aspect{"ean13", "EAN13"};
  return std::unexpected(AppError::validation("champ non disponible pour les déclinaisons"));
}

// The ticked combinations, planned in the shop's order.
struct Planned {
  // Keyed by product in ascending id, which is also the order of the stored changes. It can hold
  // more objects than there are lines, since a former default that loses its flag gets an object
  // but no line.
  std::map<std::uint64_t, ProductObjects> by_product;
  std::vector<ComboPreviewLine> lines;
  // Counts ticked combinations that the shop returned and that the operation leaves as they are. A
  // ticked id absent from the shop's answer is counted nowhere.
  std::uint64_t unchanged = 0;
  std::uint64_t negative = 0;
};

// The product's former default gives up its flag in the same change.
void unset_former_default(const Combinations& answer, const CombinationRow& row, ProductObjects& objects) {
  // Looks in the combinations as the shop gave them, not in planned states, and only within the
  // same product. Example: A is the default and B becomes it. B's objects are followed by A's,
  // going from default true to false, yet the preview shows one line, for B.
  const auto former =
      std::find_if(answer.combinations.begin(), answer.combinations.end(), [&](const CombinationRow& other) {
        return other.id != row.id && other.product_id == row.product_id && other.is_default;
      });
  if (former == answer.combinations.end()) return;
  const ComboState was = combo_state(*former);
  ComboState now = was;
  now.is_default = false;
  // The two states differ only in the flag, so the objects carry the id and "default" and leave
  // stock, price and codes out of the change.
  auto [old_object, new_object] = diff(was, now);
  objects.before.push_back(std::move(old_object));
  objects.after.push_back(std::move(new_object));
}

// Walks the shop's answer rather than the ticked ids, so lines keep the shop's order and an id
// ticked twice is planned once. Each row goes through plan_combo, and the resulting state is
// turned into JSON objects for the plan and into a text line for the preview.
Planned plan_ticked(const Combinations& answer, const std::unordered_map<std::uint64_t, tavo_store::Snapshot>& cached,
                    std::span<const std::uint64_t> combo_ids, const ComboOp& op, const std::string& field,
                    const std::string& value) {
  Planned out;
  const std::unordered_set<std::uint64_t> ticked(combo_ids.begin(), combo_ids.end());
  std::unordered_set<std::uint64_t> met;
  const bool makes_default = std::holds_alternative<ComboOp::Default>(op.variant);
  for (const CombinationRow& row : answer.combinations) {
    if (!ticked.contains(row.id)) continue;
    const ComboState state = combo_state(row);
    // True for the first ticked row met of each product. The product is marked as met before
    // planning, so a row that turns out unchanged still uses up this place.
    const bool first = met.insert(row.product_id).second;
    const auto product = cached.find(row.product_id);
    // A product missing from the cache does not stop the plan: its combinations are planned on a
    // default Decimal as base price.
    const Decimal base = product != cached.end() ? product->second.price : Decimal();
    auto planned = rules::plan_combo(state, base, op, first, value);
    if (!planned) {
      ++out.unchanged;
      continue;
    }
    // The entry is created only after the unchanged rows have been skipped, so by_product holds no
    // product without a change and its size can serve as the product count.
    ProductObjects& objects = out.by_product[row.product_id];
    auto [before, after] = diff(state, *planned);
    objects.before.push_back(std::move(before));
    objects.after.push_back(std::move(after));
    if (makes_default) unset_former_default(answer, row, objects);
    out.lines.push_back(
        {row.id, row.reference, label_of(answer.groups, row.attribute_ids), show(field, state), show(field, *planned)});
    // A quantity below zero is counted for the preview, but the line stays in the plan and nothing
    // is blocked here.
    if (planned->quantity < 0) ++out.negative;
  }
  return out;
}

}  // namespace

// Reads shop and cache, plans the ticked rows, then stores the plan. Failures come back in two
// ways: a session, read or unsupported field error is returned as an AppError, while a bad value
// or a shared EAN gives a normal preview with blocked_reason set.
std::expected<ComboPreview, AppError> combos_preview(const Host& host, const catalog::Current& current,
                                                     std::span<const std::uint64_t> product_ids,
                                                     std::span<const std::uint64_t> combo_ids, const ComboOp& op) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto read = read_combos_and_products(**session, product_ids);
  if (!read) return std::unexpected(read.error());
  // These names refer into `read`, which has to outlive every use of them below.
  auto& [answer, cached] = *read;
  auto aspect = aspect_of(op);
  if (!aspect) return std::unexpected(aspect.error());

  ComboPreview out;
  std::string value;
  // Only the value operation has a text to normalize. For stock, impact and default, `value` stays
  // empty and goes to plan_ticked that way.
  if (const auto* set = std::get_if<ComboOp::Value>(&op.variant)) {
    auto normalized = tavo_core::fields::normalize(set->field, set->value);
    if (normalized) {
      value = std::move(*normalized);
    } else {
      out.blocked_reason = std::move(normalized.error());
    }
  }

  Planned planned;
  // With a refused value nothing is planned, so the preview shows no lines and zero counts beside
  // its reason.
  if (!out.blocked_reason) planned = plan_ticked(answer, cached, combo_ids, op, aspect->field, value);
  out.unchanged = planned.unchanged;
  out.negative = planned.negative;
  out.lines = std::move(planned.lines);
  auto& by_product = planned.by_product;

  // Taken from out.lines, because planned.lines has just been moved from.
  const std::uint64_t n = out.lines.size();
  // Must come after planning, since it counts changed lines and not ticked ones: three ticked with
  // one unchanged gives n = 2 and is blocked. Clearing the code on many combinations passes
  // because the value is empty. The lines and counts stay in the blocked preview.
  if (!out.blocked_reason && aspect->field == "ean13" && !value.empty() && n >= 2) {
    out.blocked_reason = value + " serait posé sur " + std::to_string(n) + " déclinaisons : un EAN doit être unique";
  }
  out.changed = n;
  out.products = by_product.size();
  out.label = "Déclinaisons : " + aspect->display + " (" + std::to_string(n) + " modifiée" + plural(n) + ")";
  const std::uint64_t formula_id = bulk::plan_id(host.clock().unix_seconds(), 0, n, kBulkPlanRotation);
  // A blocked preview leaves the earlier plan as it was.
  if (out.blocked_reason) {
    // The preview still carries an id, but no plan is stored for it here.
    out.plan_id = current.issue_plan_id(formula_id);
  } else {
    // Keeps the operation itself as JSON in params, next to the before and after objects of each
    // product.
    out.plan_id = bulk::store_plan(
        current, **session, formula_id,
        {.kind = "combos_bulk", .label = out.label, .params = json::write(op), .changes = product_changes(by_product)});
  }
  return out;
}

namespace {

// Written by hand, which works without escaping because it holds only numbers: id 12 with images 3
// and 5 gives {"id":12,"imageIds":[3,5]}.
std::string image_object(std::uint64_t id, const std::vector<std::uint64_t>& image_ids) {
  return "{\"id\":" + std::to_string(id) + ",\"imageIds\":" + json::write(image_ids) + "}";
}

}  // namespace

// For each ticked combination, the images wanted for its product replace the ones it has.
// Combinations of one product therefore all end with the same image list.
std::expected<ComboPreview, AppError> combos_images_preview(const Host& host, const catalog::Current& current,
                                                            std::span<const std::uint64_t> product_ids,
                                                            std::span<const std::uint64_t> combo_ids,
                                                            const args::ImagesByProduct& images) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto meta = (*session)->shop_connector->meta();
  if (!meta) return std::unexpected(meta.error());
  // Tested before the combinations are read, so a shop without this capability gets the validation
  // error without that request being made.
  if (!meta->has_capability("products.duplicate")) {
    return std::unexpected(
        AppError::validation("images des déclinaisons : mettez à jour le module Vardelle (0.21.0 ou plus)"));
  }
  auto read = read_combos_and_products(**session, product_ids);
  if (!read) return std::unexpected(read.error());
  auto& [answer, cached] = *read;

  ComboPreview out;
  std::map<std::uint64_t, ProductObjects> by_product;
  const std::unordered_set<std::uint64_t> ticked(combo_ids.begin(), combo_ids.end());
  for (const CombinationRow& row : answer.combinations) {
    if (!ticked.contains(row.id)) continue;
    const auto wanted = images.find(row.product_id);
    // A product without an entry in `images` is left alone and not counted as unchanged. An entry
    // with an empty list is different: it takes every image off the combination.
    if (wanted == images.end()) continue;
    std::vector<std::uint64_t> after;
    for (std::uint64_t image_id : wanted->second) {
      const bool own = std::any_of(answer.images.begin(), answer.images.end(), [&](const ProductImage& image) {
        return image.id == image_id && image.product_id == row.product_id;
      });
      // An image id that is not among this product's own images is dropped without an error, so
      // one product's picture cannot land on another's combination.
      if (own) after.push_back(image_id);
    }
    // std::unique removes only neighbouring repeats, hence the sort first: 5, 3, 5 becomes 3, 5.
    // `before` is sorted as well, so a mere difference in order does not count as a change.
    std::sort(after.begin(), after.end());
    after.erase(std::unique(after.begin(), after.end()), after.end());
    std::vector<std::uint64_t> before = row.image_ids;
    std::sort(before.begin(), before.end());
    if (before == after) {
      ++out.unchanged;
      continue;
    }
    ProductObjects& objects = by_product[row.product_id];
    objects.before.push_back(image_object(row.id, before));
    objects.after.push_back(image_object(row.id, after));
    const auto product = cached.find(row.product_id);
    // The reference column holds the product's reference here, whereas combos_preview fills it
    // with the combination's own. It stays empty for a product that is not cached.
    out.lines.push_back({row.id, product != cached.end() ? product->second.reference : std::string(),
                         label_of(answer.groups, row.attribute_ids), images_text(before, answer.images),
                         images_text(after, answer.images)});
  }
  const std::uint64_t n = out.lines.size();
  out.changed = n;
  out.products = by_product.size();
  out.label = "Déclinaisons : images (" + std::to_string(n) + " modifiée" + plural(n) + ")";
  // This preview has no blocked state: store_plan is called even when n is 0, with an empty list
  // of changes.
  out.plan_id =
      bulk::store_plan(current, **session, bulk::plan_id(host.clock().unix_seconds(), 0, n, kImagesPlanRotation),
                       {.kind = "combinations_images", .label = out.label, .changes = product_changes(by_product)});
  return out;
}

}  // namespace tavo_app_lib::combos
