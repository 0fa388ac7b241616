// "bulk_apply": a pending plan journalled and written to the shop.

#include "bulk/bulk_apply.hpp"

#include <map>
#include <optional>
#include <utility>

#include "event_list.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/json.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib {

namespace json = tavo_base::json;
using tavo_core::AppError;

namespace journal = tavo_store::journal;

namespace bulk {

namespace {

std::int64_t now_seconds(const Host& host) { return static_cast<std::int64_t>(host.clock().unix_seconds()); }

}  // namespace

const json::Kind& tavo_json_kind(const ApplyResult*) {
  static const json::Record<ApplyResult> kind{
      "ApplyResult",
      json::field("actionId", &ApplyResult::action_id),
      json::field("label", &ApplyResult::label),
      json::field("report", &ApplyResult::report),
  };
  return kind;
}

std::vector<journal::Change> merge_repeated_changes(std::vector<journal::Change> changes) {
  std::map<std::pair<std::uint64_t, std::string>, std::size_t> first_at;
  std::vector<journal::Change> merged;
  merged.reserve(changes.size());
  for (journal::Change& change : changes) {
    // Two values of a field that names its own object are two objects.
    const tavo_engine::BulkField* field = tavo_engine::bulk_field(change.field);
    if (field && tavo_engine::carries_own_key(*field)) {
      merged.push_back(std::move(change));
      continue;
    }
    const auto [at, inserted] = first_at.try_emplace({change.product_id, change.field}, merged.size());
    if (inserted) {
      merged.push_back(std::move(change));
    } else {
      merged[at->second].new_value = std::move(change.new_value);
    }
  }
  return merged;
}

std::expected<ApplyResult, AppError> bulk_apply(Host& host, const catalog::Current& current, JournalState& journal,
                                                std::uint64_t plan_id) {
  auto opened = catalog::session(current);
  if (!opened) return std::unexpected(opened.error());
  // The apply keeps this session to its end, even if another shop is opened.
  const std::shared_ptr<catalog::Session> session = std::move(*opened);
  if (!session->shop_connector || !session->catalog_store) {
    return std::unexpected(AppError::validation("aucune boutique ouverte"));
  }

  auto plan = session->pending_plan.take(plan_id);
  if (!plan) return std::unexpected(plan.error());
  // A plan names the shop object it writes; one that names none, or holds a
  // field of another object or of none, is refused before anything is
  // journalled or sent. An empty plan sends nothing, whatever its object.
  const tavo_engine::Entity entity = plan->entity.value_or(tavo_engine::Entity::Product);
  if (!plan->changes.empty()) {
    if (!plan->entity) return std::unexpected(AppError::validation("type de plan inconnu : " + plan->kind));
    if (auto checked = tavo_engine::check_plan(entity, plan->changes); !checked) {
      return std::unexpected(checked.error());
    }
  }

  // Held until the run ends; cleared on every path out, the failed journal
  // start included. The plan taken above is dropped when this refuses.
  std::optional<catalog::FlagGuard> busy;
  std::optional<catalog::Current::ApplyMark> applying;
  {
    auto started = catalog::FlagGuard::try_start(session->busy, "une opération est déjà en cours");
    if (!started) return std::unexpected(started.error());
    busy.emplace(std::move(*started));
    applying.emplace(current.mark_apply());
  }
  // A cancel asked while nothing ran must not stop this apply.
  session->cancel_requested.store(false);

  const std::vector<journal::Change> changes = merge_repeated_changes(std::move(plan->changes));
  const journal::NewAction head{
      plan->undo_of.transform([](std::uint64_t id) { return static_cast<std::int64_t>(id); }),
      session->shop_profile.id,
      session->shop_profile.station,
      plan->kind,
      plan->label,
      plan->params,
  };
  const auto action_id = journal.with([&](journal::Journal& j) { return j.start(head, changes, now_seconds(host)); });
  if (!action_id) return std::unexpected(action_id.error());

  const auto record = [&](std::vector<journal::ChangeOutcome> outcomes) {
    // A failed record leaves those changes "pending": the run goes on, and a
    // retry of the action picks them up.
    if (auto recorded = journal.with([&](journal::Journal& j) { return j.record(*action_id, outcomes); }); !recorded) {
      return;
    }
  };
  const auto progress = [&](tavo_engine::BulkProgress step) { events::emit(host, events::kBulkProgress, step); };

  // The journal and the cache are two files: from the first request to the
  // last write-back the cache may trail what the journal says the shop
  // holds, so the cache file says so until then. A kill in between, or a
  // request lost in transport (the shop may still have applied it), leaves
  // the mark, and only a full synchronisation clears it.
  const bool writes_catalog = entity == tavo_engine::Entity::Product || entity == tavo_engine::Entity::Category;
  const auto mark_unsettled = [&](bool unsettled) {
    auto marked =
        session->catalog_store->with([&](tavo_store::Store& cache) { return cache.set_writes_unsettled(unsettled); });
    if (!marked) session->needs_full_sync.store(true);
  };
  if (writes_catalog && !changes.empty()) mark_unsettled(true);

  tavo_engine::RunReport report =
      tavo_engine::run_bulk_as(*session->shop_connector, *session->catalog_store, session->shop_profile.station, entity,
                               changes, record, progress, session->cancel_requested, plan->kind == "retry_force");
  if (report.answer_lost) {
    session->needs_full_sync.store(true);
  } else if (writes_catalog && !changes.empty()) {
    mark_unsettled(false);
  }
  busy.reset();
  applying.reset();

  const auto finished =
      journal.with([&](journal::Journal& j) { return j.finish(*action_id, now_seconds(host), report.stopped); });
  if (!finished) return std::unexpected(finished.error());
  return ApplyResult{*action_id, std::move(plan->label), std::move(report)};
}

std::expected<void, AppError> bulk_cancel(const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  (*session)->cancel_requested.store(true);
  return {};
}

}  // namespace bulk

}  // namespace tavo_app_lib
