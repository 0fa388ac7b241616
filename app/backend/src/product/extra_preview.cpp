// "extra_fields" and "extra_preview": the extra fields are not cached, so
// their current values come from the shop's module.
// Declared in tavo_app_lib::extra, kept with the product card.

#include <algorithm>
#include <map>

#include "bulk/distinct_ids.hpp"
#include "bulk/plan_store.hpp"
#include "product/extra.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::extra {

namespace {

using tavo_store::journal::Change;

// Previews giving one extra field the same value on a selection of products. The typed value is
// normalised first, but the shop is read even when it is refused, because the counts still need
// the number of products that answered. Products whose value differs become changes and, up to a
// cap, display lines with names taken from the catalog cache. An accepted value ends in a stored
// plan; a refused one ends in an id, a reason and a cleared pending plan.
constexpr std::uint64_t kPlanMixing = 0xE7;
constexpr unsigned kPlanRotation = 28;

struct Names {
  std::string reference;
  std::string name;
};

// Reads the field's current values from the shop, 500 products per call,
// and notes a change (and, up to the cap, a line) for each product whose
// value differs from `planned`; none is noted when the value was refused.
// Gives how many products the shop answered for.
std::expected<std::uint64_t, AppError> read_changes(catalog::Session& session, std::span<const std::uint64_t> ids,
                                                    const std::string& field, std::string_view label,
                                                    const std::optional<std::string>& planned, bool only_if_empty,
                                                    const std::map<std::uint64_t, Names>& names,
                                                    std::vector<Change>& changes, std::vector<bulk::FieldLine>& lines) {
  std::uint64_t seen = 0;
  const std::string asked[] = {field};
  // Blank names for a product the shop answers for but the cache does not hold. It is declared
  // outside the loops so that the reference taken below stays valid.
  const Names none;
  // 1,200 ids are read as 500, 500 and 200. An empty selection makes no call at all, so the
  // field's presence in the shop is not checked then.
  for (std::size_t at = 0; at < ids.size(); at += kExtraChunk) {
    auto answer =
        session.shop_connector->product_fields(ids.subspan(at, std::min(kExtraChunk, ids.size() - at)), asked);
    if (!answer) return std::unexpected(answer.error());
    // A field missing from the answer's own list fails the whole preview; otherwise every product
    // would quietly count as unchanged.
    if (std::find(answer->fields.begin(), answer->fields.end(), field) == answer->fields.end()) {
      return std::unexpected(
          AppError::validation(std::string(label) + " : champ absent de cette version de PrestaShop"));
    }
    for (const auto& item : answer->items) {
      ++seen;
      const auto entry = item.values.find(field);
      // The product is already counted as seen, so one without a value for the field, or any
      // product after a refusal, ends up among the unchanged.
      if (entry == item.values.end() || !planned) continue;
      const std::string& now = entry->second;
      if (now == *planned || (only_if_empty && !now.empty())) continue;
      changes.push_back({item.id, field, now, *planned});
      // The cap limits only the lines shown; the change was recorded just above, so the plan
      // covers products beyond it.
      if (lines.size() < bulk::kPreviewLineCap) {
        const auto cached = names.find(item.id);
        const Names& shown_names = cached != names.end() ? cached->second : none;
        lines.push_back({item.id, shown_names.reference, shown_names.name, now, *planned});
      }
    }
  }
  return seen;
}

}  // namespace

std::expected<tavo_connector::ProductFields, AppError> extra_fields(const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  const std::string fields[] = {"upc"};
  return (*session)->shop_connector->product_fields({}, fields);
}

std::expected<bulk::FieldPreview, AppError> extra_preview(const Host& host, const catalog::Current& current,
                                                          std::span<const std::uint64_t> ids, const std::string& field,
                                                          const std::string& value, bool only_if_empty) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  const auto field_kind = kind(field);
  if (!field_kind) return std::unexpected(AppError::validation("champ inconnu : " + field));
  // A refusal is kept rather than returned: it becomes the preview's blocked reason once the
  // counts are known.
  auto planned = normalize(field, value);

  const std::vector<std::uint64_t> distinct = distinct_ids(ids);
  auto snapshots = (*session)->catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(distinct); });
  if (!snapshots) return std::unexpected(snapshots.error());
  std::map<std::uint64_t, Names> names;
  for (auto& snapshot : *snapshots) names[snapshot.id] = {std::move(snapshot.reference), std::move(snapshot.name)};

  bulk::FieldPreview out;
  // Counts the ids as sent, repeats included, whereas the other counts come from the distinct
  // ones: {4, 4, 7} gives 3 selected but at most 2 changed or unchanged.
  out.selected = ids.size();
  std::vector<Change> changes;
  auto seen = read_changes(**session, distinct, field, field_kind->label,
                           planned ? std::optional<std::string>(*planned) : std::nullopt, only_if_empty, names, changes,
                           out.lines);
  if (!seen) return std::unexpected(seen.error());
  const std::uint64_t n = changes.size();
  out.changed = n;
  // Each change belongs to a product already counted as seen, so this cannot go below zero.
  // Products the shop did not answer for are in neither count.
  out.unchanged = *seen - n;
  // The label shows the value as typed, only trimmed: "12,50" appears that way while the plan
  // holds "12.5".
  out.label = std::string(field_kind->label) + " = « " + shown(field, tavo_base::unicode::trim(value)) + " » · " +
              std::to_string(n) + " produit" + tavo_base::plural(n);
  const std::uint64_t formula_id = bulk::plan_id(host.clock().unix_seconds(), kPlanMixing, n, kPlanRotation);
  if (!planned) {
    out.blocked_reason = std::move(planned.error());
    // The blocked preview still gets an id, and clearing the pending plan keeps an earlier one
    // from staying in place behind it.
    out.plan_id = current.issue_plan_id(formula_id);
    (*session)->pending_plan.clear();
  } else {
    // The field enters the JSON text unescaped, which works because `kind` has already limited it
    // to the table's keys, all plain letters.
    out.plan_id = bulk::store_plan(current, **session, formula_id,
                                   {.kind = "extra",
                                    .label = out.label,
                                    .params = R"({"field":")" + field + R"("})",
                                    .changes = std::move(changes)});
  }
  return out;
}

}  // namespace tavo_app_lib::extra
