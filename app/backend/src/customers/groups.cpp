// Customer groups: the shop's list and the plan of one group edit. The
// plan is checked against the shop's groups read at the time of the
// preview; the shop module carries it out when it is applied.
// Declared in tavo_app_lib::groups, kept with the customers.

#include "customers/groups.hpp"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "catalog/catalog.hpp"
#include "customers/customers.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/decimal.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"

namespace tavo_app_lib::groups {

using tavo_base::Decimal;
using tavo_connector::GroupRow;
using tavo_store::journal::Change;

namespace {

// Counted in code points, not bytes, so an accented letter stored as two UTF-8 bytes can count as
// one. The error text in name() repeats this limit and must follow it.
constexpr std::size_t kMaxName = 32;
// These are all ASCII characters, so the byte search in name() cannot match inside a multi-byte
// UTF-8 character.
constexpr std::string_view kForbidden = "<>#;={}";

std::string bool_text(bool value) { return value ? "true" : "false"; }

// The pointer goes into the caller's span and is valid only as long as those rows are; null means
// no group has this id.
const GroupRow* find(std::span<const GroupRow> groups, std::uint64_t id) {
  const auto it = std::find_if(groups.begin(), groups.end(), [id](const GroupRow& g) { return g.id == id; });
  return it == groups.end() ? nullptr : &*it;
}

AppError missing(std::uint64_t id) { return AppError::validation("groupe #" + std::to_string(id) + " introuvable"); }

Change change(std::uint64_t id, std::string field, std::string old_value, std::string new_value) {
  return Change{id, std::move(field), std::move(old_value), std::move(new_value)};
}
// Two bare string literals as values would select this overload, since a pointer converts to bool
// in preference to std::string. Pass text values as std::string.
Change change(std::uint64_t id, std::string field, bool old_value, bool new_value) {
  return Change{id, std::move(field), bool_text(old_value), bool_text(new_value)};
}

std::expected<GroupPlan, AppError> plan_create(const GroupEdit::Create& edit, std::uint64_t now) {
  auto trimmed = name(edit.name);
  if (!trimmed) return std::unexpected(std::move(trimmed.error()));
  auto normalized = reduction(edit.reduction);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  // Room for "g", up to 16 hexadecimal digits and the terminator, 18 bytes at most. A time of 255
  // would give "gff".
  char key[24];
  std::snprintf(key, sizeof key, "g%llx", static_cast<unsigned long long>(now));
  // nlohmann's objects keep their members sorted by key.
  const nlohmann::json group{{"clientKey", key},
                             {"name", *trimmed},
                             {"reduction", *normalized},
                             {"taxIncluded", edit.tax_included},
                             {"showPrices", edit.show_prices}};
  GroupPlan out{"Nouveau groupe « " + *trimmed + " »", "group_create", {}};
  // The whole new group travels as one change, its new value being the compact JSON text and its
  // old value empty. With the replace handler, invalid UTF-8 in the name is substituted; the
  // default handler would throw.
  out.changes.push_back(change(kCreatedId, "groupCreate", std::string(),
                               group.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  return out;
}

// Emits one change per field that differs, so resubmitting a group as it stands gives a plan with
// no changes rather than an error. The label and the old values come from the shop's row, so the
// label shows the name before the edit.
std::expected<GroupPlan, AppError> plan_update(std::span<const GroupRow> groups, const GroupEdit::Update& edit) {
  const GroupRow* group = find(groups, edit.id);
  if (!group) return std::unexpected(missing(edit.id));
  auto trimmed = name(edit.name);
  if (!trimmed) return std::unexpected(std::move(trimmed.error()));
  auto normalized = reduction(edit.reduction);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  GroupPlan out{"Groupe « " + group->name + " » modifié", "group_update", {}};
  if (*trimmed != group->name) out.changes.push_back(change(group->id, "groupName", group->name, *trimmed));
  // Compared as text: "0.00" on the shop against "0" entered is a change.
  if (*normalized != group->reduction) {
    out.changes.push_back(change(group->id, "groupReduction", group->reduction, *normalized));
  }
  if (edit.tax_included != group->tax_included) {
    out.changes.push_back(change(group->id, "groupTaxIncluded", group->tax_included, edit.tax_included));
  }
  if (edit.show_prices != group->show_prices) {
    out.changes.push_back(change(group->id, "groupShowPrices", group->show_prices, edit.show_prices));
  }
  return out;
}

// Both groups must exist before the other rules are tried: an unknown replacement is reported even
// when the group is a system one, and a system group is refused before the two ids are compared.
std::expected<GroupPlan, AppError> plan_delete(std::span<const GroupRow> groups, const GroupEdit::Delete& edit) {
  const GroupRow* group = find(groups, edit.id);
  if (!group) return std::unexpected(missing(edit.id));
  const GroupRow* replacement = find(groups, edit.replacement);
  if (!replacement) return std::unexpected(missing(edit.replacement));
  if (group->system)
    return std::unexpected(AppError::validation("« " + group->name + " » est un groupe système de PrestaShop"));
  if (edit.replacement == edit.id) {
    return std::unexpected(AppError::validation("le groupe de remplacement doit être différent"));
  }
  GroupPlan out{
      "Suppression du groupe « " + group->name + " » (clients vers « " + replacement->name + " »)", "group_delete", {}};
  // The new value is the id of the group that takes over the customers: deleting group 7 "VIP" in
  // favour of 3 gives the change 7, "groupDelete", "VIP", "3".
  out.changes.push_back(change(group->id, "groupDelete", group->name, std::to_string(edit.replacement)));
  return out;
}

}  // namespace

// Returns the trimmed name, and the checks apply to that form: surrounding spaces do not count
// towards the limit, and a name made only of spaces is refused as empty.
std::expected<std::string, AppError> name(std::string_view entered) {
  const std::string_view trimmed = tavo_base::unicode::trim(entered);
  const std::size_t length = tavo_base::unicode::count_code_points(trimmed);
  if (length == 0 || length > kMaxName || trimmed.find_first_of(kForbidden) != std::string_view::npos) {
    return std::unexpected(AppError::validation("nom : 1 à 32 caractères, sans < > = { } ; #"));
  }
  return std::string(trimmed);
}

// Turns the entered percentage into the text compared and stored by the plans. A decimal comma is
// accepted: "12,5" is parsed as "12.5".
std::expected<std::string, AppError> reduction(std::string_view entered) {
  std::string text(tavo_base::unicode::trim(entered));
  std::replace(text.begin(), text.end(), ',', '.');
  auto value = Decimal::parse(text);
  if (!value) return std::unexpected(AppError::validation("réduction : nombre attendu"));
  // The range is tested before rounding, so 100.001 is refused although it would round to 100.
  // Both 0 and 100 are accepted.
  if (value->is_negative() || *value > Decimal::from_int(100)) {
    return std::unexpected(AppError::validation("réduction entre 0 et 100 %"));
  }
  // Ties go to the even digit: 2.125 becomes 2.12 and 2.135 becomes 2.14.
  const Decimal rounded = value->round(2, tavo_base::Rounding::HalfEven).normalize();
  // Any zero, including a small value such as 0.001 rounded down, is replaced by the default
  // Decimal so that zero has a single spelling.
  return (rounded.is_zero() ? Decimal() : rounded).to_string();
}

// Makes no request and reads no clock: the groups and the time are passed in. The last line
// assumes that whatever is neither create nor update is a delete; a further alternative in the
// variant would make std::get throw there.
std::expected<GroupPlan, AppError> plan(std::span<const GroupRow> groups, const GroupEdit& edit, std::uint64_t now) {
  if (const auto* create = std::get_if<GroupEdit::Create>(&edit.variant)) return plan_create(*create, now);
  if (const auto* update = std::get_if<GroupEdit::Update>(&edit.variant)) return plan_update(groups, *update);
  return plan_delete(groups, std::get<GroupEdit::Delete>(edit.variant));
}

std::expected<std::vector<GroupRow>, AppError> groups_list(const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  return (*session)->shop_connector->customer_groups();
}

std::expected<bulk::UndoPreview, AppError> group_edit_preview(const Host& host, const catalog::Current& current,
                                                              const GroupEdit& edit) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  // Read from the shop on every preview, even for a create, which does not look at the groups; a
  // failed read therefore stops that edit too.
  auto groups = (*session)->shop_connector->customer_groups();
  if (!groups) return std::unexpected(std::move(groups.error()));
  auto planned = plan(*groups, edit, host.clock().unix_seconds());
  if (!planned) return std::unexpected(std::move(planned.error()));
  bulk::UndoPreview out;
  // The label is copied and the changes are counted here because store_plan() below is handed both
  // by move.
  out.label = planned->label;
  out.lines = planned->changes.size();
  out.plan_id = customers::store_plan(host, current, **session, planned->kind, std::move(planned->label),
                                      std::move(planned->changes));
  return out;
}

}  // namespace tavo_app_lib::groups
