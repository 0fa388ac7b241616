// The journal: its actions and lines, their export, and the undo and retry
// previews built from them.
// Declared in tavo_app_lib::bulk (bulk::journal_list, bulk::undo_preview…).

#include <bit>

#include "bulk/plan_store.hpp"
#include "files/downloads.hpp"
#include "import/import.hpp"
#include "journal/journal.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/plural.hpp"

namespace tavo_app_lib {

namespace json = tavo_base::json;
using tavo_core::AppError;

namespace journal = tavo_store::journal;

namespace bulk {

namespace {

// Newest or not, the count asked of the journal for one profile's list is fixed here; the page
// cannot choose it.
constexpr std::uint32_t kListLimit = 200;
// Bounds the export as well as the detail, since journal_export takes its lines from
// journal_detail: one CSV asks for 5000 rows at most.
constexpr std::uint32_t kDetailLimit = 5000;

AppError action_not_found() { return AppError::validation("action introuvable"); }

// Actions are shared by every profile in one journal: an action of another
// shop is never shown from this one. It reads as an unknown action does, as
// one without lines, so the answer does not tell whether it exists.
std::expected<bool, AppError> is_own_action(JournalState& journal, const catalog::Session& session,
                                            std::int64_t action_id) {
  // A failed lookup is passed on as an error and is not turned into "not ours": callers must test
  // the expected first, then the bool inside it.
  auto owner = journal.with([&](journal::Journal& j) { return j.find_action_profile(action_id); });
  if (!owner) return std::unexpected(owner.error());
  return *owner == session.shop_profile.id;
}

}  // namespace

std::expected<std::vector<journal::ActionRow>, AppError> journal_list(const catalog::Current& current,
                                                                      JournalState& journal) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  return journal.with([&](journal::Journal& j) { return j.list((*session)->shop_profile.id, kListLimit); });
}

// The kind comes from the caller and only chooses which labels are looked up; the lines depend on
// the action id alone.
std::expected<std::vector<JournalLine>, AppError> journal_detail(const catalog::Current& current, JournalState& journal,
                                                                 std::int64_t action_id, const std::string& kind) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // This check must come before the lines are read: j.lines takes no profile, so it would give the
  // lines of another shop's action just as well.
  auto own = is_own_action(journal, **session, action_id);
  if (!own) return std::unexpected(own.error());
  if (!*own) return std::vector<JournalLine>{};
  auto lines = journal.with([&](journal::Journal& j) { return j.lines(action_id, kDetailLimit); });
  if (!lines) return std::unexpected(lines.error());
  // Labels are fetched once for the whole set, while the lines are still intact: the loop below
  // moves them out one by one.
  auto labels = line_labels(**session, kind, *lines);
  if (!labels) return std::unexpected(labels.error());
  std::vector<JournalLine> out;
  out.reserve(lines->size());
  for (auto& line : *lines) {
    // The product id must be read before the line is moved. The iterator points into labels, so it
    // stays good after the move; a product without a label gets an empty one.
    const auto label = labels->find(line.product_id);
    out.push_back(JournalLine{std::move(line), label == labels->end() ? std::string() : label->second});
  }
  return out;
}

// With no lines the result is the header row alone. Rows end with CRLF, the last one included.
std::string journal_csv(const std::vector<JournalLine>& lines) {
  std::string text = "Id;Produit;Champ;Avant;Après;Statut;Message\r\n";
  for (const auto& line : lines) {
    // The order here must follow the header's seven columns. An absent message becomes an empty
    // field, so each row keeps its seven.
    const std::string fields[] = {
        std::to_string(line.line.product_id),
        line.label,
        line.line.field,
        line.line.old_value,
        line.line.new_value,
        line.line.status,
        line.line.message.value_or(""),
    };
    // The separator goes before each field but the first, so no row ends with a stray semicolon.
    // It is added outside csv_field, which sees one value at a time.
    bool first = true;
    for (const auto& field : fields) {
      if (!first) text += ';';
      first = false;
      text += import::csv_field(field);
    }
    text += "\r\n";
  }
  return text;
}

std::expected<std::string, AppError> journal_export(Host& host, const catalog::Current& current, JournalState& journal,
                                                    std::int64_t action_id, const std::string& kind) {
  auto lines = journal_detail(current, journal, action_id, kind);
  if (!lines) return std::unexpected(lines.error());
  // Action 42 gives journal-action-42.csv. An action of another shop has no lines, so its file
  // holds only the header.
  return import::save_download(host, "journal-action-" + std::to_string(action_id) + ".csv", journal_csv(*lines));
}

std::expected<UndoPreview, AppError> undo_preview(const Host& host, const catalog::Current& current,
                                                  JournalState& journal, std::int64_t action_id) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto plan = journal.with([&](journal::Journal& j) { return j.undo_plan(action_id); });
  if (!plan) return std::unexpected(plan.error());
  // Must stay ahead of the refusals below: their messages tell the action's kind or who undid it,
  // which another shop must not learn.
  if (plan->profile_id != (*session)->shop_profile.id) return std::unexpected(action_not_found());

  // A reference into plan->action, still read after plan->changes is moved away; the action itself
  // must therefore not be moved.
  const std::string& kind = plan->action.kind;
  if (kind == "cart_rules_purge") {
    return std::unexpected(AppError::validation(
        "une suppression de codes promo ne s'annule pas : recréez les codes depuis l'export si besoin"));
  }
  if (kind == "group_delete") {
    return std::unexpected(
        AppError::validation("une suppression de groupe ne s'annule pas : recréez le groupe et rangez-y les clients"));
  }
  if (kind == "category_image") {
    return std::unexpected(
        AppError::validation("une image de catégorie ne s'annule pas : envoyez à nouveau l'ancienne image"));
  }
  if (kind.starts_with("order_")) {
    return std::unexpected(AppError::validation(
        "un changement de commande ne s'annule pas (e-mails déjà envoyés) : changez à nouveau le statut"));
  }
  // Holds the id of the action that undid this one, quoted in the refusal so the user can find it.
  if (const auto& undone_by = plan->action.undone_by) {
    return std::unexpected(AppError::validation("déjà annulée (action #" + std::to_string(*undone_by) + ")"));
  }

  // A brand an import wrote over one the shop could not tell has nothing to
  // go back to: it stays, and the label says so.
  std::size_t kept_brands = 0;
  // Has to run before the changes are moved into the pending plan and counted, since it works on
  // plan->changes.
  if (kind == "import") {
    auto params = journal.with([&](journal::Journal& j) { return j.action_params(action_id); });
    if (!params) return std::unexpected(params.error());
    kept_brands = import::drop_unknown_brands(*params, plan->changes);
  }

  Pending pending;
  const auto id_bits = static_cast<std::uint64_t>(action_id);
  pending.kind = "undo";
  pending.label = "Annuler « " + plan->action.label + " »";
  if (kept_brands > 0) {
    const std::string s = tavo_base::plural(kept_brands, tavo_base::Zero::Plural);
    pending.label += " (marque non rétablie sur " + std::to_string(kept_brands) + " produit" + s +
                     " : la boutique ne donnait pas celle d'avant)";
  }
  // Built by hand without escaping, which holds because the only value is an integer: action 42
  // gives {"undo_of":42}.
  pending.params = "{\"undo_of\":" + std::to_string(action_id) + "}";
  pending.changes = std::move(plan->changes);
  pending.undo_of = id_bits;
  // Reads pending.changes, as plan->changes was emptied by the move above.
  pending.entity = replay_entity(kind, pending.changes);
  // Label and count are copied now because store_plan takes the pending plan by move. The 0 stands
  // only until store_plan returns the id.
  UndoPreview out{0, pending.label, pending.changes.size()};
  out.plan_id =
      store_plan(current, **session, plan_id(host.clock().unix_seconds(), 0, id_bits, 40), std::move(pending));
  return out;
}

std::expected<UndoPreview, AppError> retry_preview(const Host& host, const catalog::Current& current,
                                                   JournalState& journal, std::int64_t action_id, bool force) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // The two sets do not overlap: a plain retry leaves conflicts out, and a forced one takes
  // nothing else.
  const std::vector<std::string_view> statuses =
      force ? std::vector<std::string_view>{"conflict"} : std::vector<std::string_view>{"error", "pending"};
  auto plan = journal.with([&](journal::Journal& j) { return j.retry_plan(action_id, statuses); });
  if (!plan) return std::unexpected(plan.error());
  if (plan->profile_id != (*session)->shop_profile.id) return std::unexpected(action_not_found());
  // An action whose only unfinished lines are conflicts ends here unless force is set.
  if (plan->changes.empty()) return std::unexpected(AppError::validation("aucune ligne à relancer"));

  // Taken before the move of the changes; both the label and the answer use it.
  const std::size_t count = plan->changes.size();
  Pending pending;
  pending.kind = force ? "retry_force" : "retry";
  pending.label = std::string(force ? "Forcer les conflits de" : "Relance de") + " « " + plan->action.label + " » (" +
                  std::to_string(count) + " ligne" + tavo_base::plural(count, tavo_base::Zero::Plural) + ")";
  // Action 42 without force gives {"retry_of":42,"force":false}.
  pending.params = "{\"retry_of\":" + std::to_string(action_id) + ",\"force\":" + (force ? "true" : "false") + "}";
  pending.changes = std::move(plan->changes);
  // Uses the kind of the action being retried, not pending.kind, which only says "retry" or
  // "retry_force".
  pending.entity = replay_entity(plan->action.kind, pending.changes);
  UndoPreview out{0, pending.label, count};
  // The force flag goes into the id's inputs, so a plain and a forced retry of one action in the
  // same second do not ask for an id with the same arguments.
  out.plan_id =
      store_plan(current, **session,
                 plan_id(host.clock().unix_seconds(), force ? 1 : 0, static_cast<std::uint64_t>(action_id), 34),
                 std::move(pending));
  return out;
}

}  // namespace bulk

}  // namespace tavo_app_lib
