// The batch loop of a bulk write: send, pair the answers with the rows,
// journal through the caller, refresh the cache, report progress.

#include <algorithm>
#include <charconv>
#include <future>
#include <nlohmann/json.hpp>
#include <set>

#include "tavo_connector/shop_connector.hpp"
#include "tavo_engine/bulk_run.hpp"
#include "tavo_store/store.hpp"

namespace tavo_engine {

namespace {

using tavo_connector::RowResult;
using tavo_connector::RowStatus;
using tavo_core::AppError;

const char* status_text(RowStatus status) {
  switch (status) {
    case RowStatus::Ok: return "ok";
    case RowStatus::Conflict: return "conflict";
    case RowStatus::Error: return "error";
  }
  return "error";
}

// The shop's current value of the row's first field (maps are ordered, so
// the first key is the smallest name), as the user should read it.
std::optional<std::string> current_text(const tavo_connector::BulkRow& row, const RowResult& result) {
  if (!result.current || row.set.empty()) return std::nullopt;
  const auto found = result.current->find(row.set.begin()->first);
  if (found == result.current->end()) return std::nullopt;
  const nlohmann::json& value = *found->second;
  if (value.is_string()) return value.get<std::string>();
  return found->second.text();
}

// The undo of a creation: the shop deletes what the value's client key made.
bool deletes_by_key(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  const auto flag = value.find("delete");
  const auto key = value.find("clientKey");
  return flag != value.end() && flag->is_boolean() && flag->get<bool>() && key != value.end() && key->is_string();
}

// The undo of a product creation: the shop deletes the product it made, and
// the cache must forget it under the id the shop answers.
bool deletes_created_product(const tavo_connector::BulkRow& row) {
  const auto create = row.set.find("create");
  return create != row.set.end() && deletes_by_key(*create->second);
}

// The shop's current values that a conflict answer carries, as cached
// fields of the product. A value of a field the cache does not keep, or of
// an unexpected type, is left out: the answer is only a hint, the next
// synchronisation reads the whole row.
std::optional<tavo_store::ProductFields> cached_fields(std::uint64_t id, const tavo_connector::FieldValues& current) {
  tavo_store::ProductFields out;
  out.id = id;
  bool any = false;
  const auto text = [&](const char* field) -> std::optional<std::string> {
    const auto found = current.find(field);
    if (found == current.end() || !found->second->is_string()) return std::nullopt;
    any = true;
    return found->second->get<std::string>();
  };
  const auto decimal = [&](const char* field) -> std::optional<tavo_base::Decimal> {
    const auto found = current.find(field);
    if (found == current.end() || !found->second->is_string()) return std::nullopt;
    auto value = tavo_base::Decimal::parse(found->second->get<std::string>());
    if (!value) return std::nullopt;
    any = true;
    return *value;
  };
  out.reference = text("reference");
  out.name = text("name");
  out.ean13 = text("ean13");
  out.price = decimal("price");
  out.wholesale_price = decimal("wholesalePrice");
  out.weight = decimal("weight");
  if (const auto found = current.find("active"); found != current.end() && found->second->is_boolean()) {
    out.active = found->second->get<bool>();
    any = true;
  }
  // Stock travels as the text of an integer; a module may answer a number.
  if (const auto found = current.find("quantity"); found != current.end()) {
    const nlohmann::json& value = *found->second;
    if (value.is_number_integer()) {
      out.quantity = value.get<std::int64_t>();
    } else if (value.is_string()) {
      const std::string& digits = value.get_ref<const std::string&>();
      std::int64_t parsed = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
      if (error == std::errc() && end == digits.data() + digits.size()) out.quantity = parsed;
    }
    any = any || out.quantity.has_value();
  }
  if (!any) return std::nullopt;
  return out;
}

// A value as the shop writes it back may differ in form from the one sent
// ("11.000000" for "11", 5 for "5"): numbers compare by value.
bool same_value(const nlohmann::json& sent, const nlohmann::json& held) {
  if (sent == held) return true;
  const auto number = [](const nlohmann::json& value) -> std::optional<tavo_base::Decimal> {
    if (!value.is_string() && !value.is_number_integer()) return std::nullopt;
    auto parsed = tavo_base::Decimal::parse(value.is_string() ? value.get_ref<const std::string&>() : value.dump());
    if (!parsed) return std::nullopt;
    return *parsed;
  };
  const auto a = number(sent);
  const auto b = number(held);
  return a && b && *a == *b;
}

// Whether the shop's value `held` already is what the row sends as `sent`.
// Only what the row changes counts: a texts value names the fields and
// languages it writes, while the shop answers with all of them. A creation
// (an object carrying its client key) is held when the shop holds an object
// of that key whose members, those the shop tells, are the row's; a
// specific price's new period is held when the shop's price has it. The
// undo of a creation is held when the shop holds nothing under its key any
// more (an earlier undo whose answer was lost deleted it).
bool holds_value(const nlohmann::json& sent, const nlohmann::json& held) {
  if (held.is_null() && deletes_by_key(sent)) return true;
  if (sent.is_object() && held.is_object()) {
    if (const auto update = sent.find("update"); update != sent.end()) return holds_value(*update, held);
    // A creation: the shop answers with the object its key made, and what
    // it tells of it must match.
    const auto key = sent.find("clientKey");
    const bool creation = key != sent.end() && key->is_string() && !sent.contains("delete");
    if (creation && held.find("clientKey") == held.end()) return false;
    return std::ranges::all_of(sent.items(), [&](const auto& member) {
      const auto found = held.find(member.key());
      return found == held.end() ? creation : holds_value(member.value(), *found);
    });
  }
  if (sent.is_array() && held.is_array()) {
    return sent.size() == held.size() && std::equal(sent.begin(), sent.end(), held.begin(), holds_value);
  }
  return same_value(sent, held);
}

// A conflict whose current values are the very values the row sets: the
// shop already holds the change (a batch whose answer was lost, now sent
// again), so the row is done, not in conflict.
bool already_holds(const tavo_connector::BulkRow& row, const RowResult& result) {
  if (result.status != RowStatus::Conflict || !result.current || row.set.empty()) return false;
  return std::all_of(row.set.begin(), row.set.end(), [&](const auto& entry) {
    const auto held = result.current->find(entry.first);
    return held != result.current->end() && holds_value(*entry.second, *held->second);
  });
}

struct Pairing {
  std::vector<ChangeOutcome> outcomes;
  std::vector<std::uint64_t> removed;
  // Products the shop answered "conflict" for, with its current values.
  std::vector<tavo_store::ProductFields> refreshed;
};

// A row the shop already holds is answered "ok" from here on, in `results`
// too, so that the rows of the products it made reach the cache.
Pairing pair_answers(std::span<const PreparedRow> batch, std::vector<RowResult>& results, bool product_entity,
                     RunReport& report) {
  Pairing out;
  const std::size_t paired = std::min(batch.size(), results.size());
  out.outcomes.reserve(paired);
  for (std::size_t k = 0; k < paired; ++k) {
    const PreparedRow& sent = batch[k];
    RowResult& result = results[k];
    const RowStatus answered = result.status;
    RowStatus status = answered;
    std::optional<std::string> message = result.message;
    std::optional<std::string> current;
    // Answers are paired by position; a result naming another object than
    // the row means the module's answer is out of step with the request,
    // and its verdict cannot be trusted for this row.
    if (sent.row.id != 0 && result.id != sent.row.id) {
      status = RowStatus::Error;
      message = "réponse incohérente du module";
    } else if (already_holds(sent.row, result)) {
      status = RowStatus::Ok;
      message = std::nullopt;
      result.status = RowStatus::Ok;
    } else {
      current = current_text(sent.row, result);
      if (!message && status == RowStatus::Conflict) {
        message = "modifié entre-temps (actuel : " + current.value_or("?") + ")";
      }
    }
    switch (status) {
      case RowStatus::Ok: ++report.ok; break;
      case RowStatus::Conflict: ++report.conflicts; break;
      case RowStatus::Error: ++report.errors; break;
    }
    if (status != RowStatus::Ok) report.problems.push_back(LineResult{sent.key, status_text(status), message, current});
    if (product_entity && status == RowStatus::Ok && result.id != 0 && deletes_created_product(sent.row)) {
      out.removed.push_back(result.id);
    }
    if (product_entity && answered == RowStatus::Conflict && sent.row.id != 0 && result.current) {
      if (auto fields = cached_fields(sent.row.id, *result.current)) out.refreshed.push_back(std::move(*fields));
    }
    for (const std::uint32_t line : sent.lines) {
      out.outcomes.push_back(ChangeOutcome{static_cast<std::int64_t>(sent.key), status_text(status), message, line});
    }
  }
  return out;
}

std::optional<AppError> refresh_cache(tavo_base::Guarded<tavo_store::Store>& store,
                                      const std::vector<tavo_connector::ProductRow>& rows, const Pairing& paired) {
  const std::vector<std::uint64_t>& removed = paired.removed;
  return store.with([&](tavo_store::Store& cache) -> std::optional<AppError> {
    if (auto applied = cache.apply_rows(rows); !applied) return applied.error();
    // A conflicting row's cached values are stale: the next preview must
    // start from the shop's.
    if (auto refreshed = cache.apply_fields(paired.refreshed); !refreshed) return refreshed.error();
    if (auto gone = cache.remove_products(removed); !gone) return gone.error();
    return std::nullopt;
  });
}

// A category change moves names, parents and positions across the tree: the
// cache takes the shop's whole tree again rather than guess.
void reread_categories(tavo_connector::ShopConnector& connector, tavo_base::Guarded<tavo_store::Store>& store,
                       RunReport& report) {
  auto tree = connector.categories();
  if (!tree) {
    if (!report.stopped) report.stopped = "arbre non relu : " + tree.error().display();
    return;
  }
  auto replaced = store.with([&](tavo_store::Store& cache) { return cache.replace_categories(*tree); });
  if (!replaced && !report.stopped) report.stopped = replaced.error().display();
}

// Nothing of a refused plan is sent: every row it would have made counts
// as not sent.
RunReport refused_plan(std::span<const Change> changes, const AppError& why) {
  std::set<std::uint64_t> keys;
  std::uint64_t own_rows = 0;
  for (const Change& change : changes) {
    const BulkField* field = bulk_field(change.field);
    if (field && carries_own_key(*field)) {
      ++own_rows;
    } else {
      keys.insert(change.product_id);
    }
  }
  RunReport report;
  report.not_sent = keys.size() + own_rows;
  report.stopped = why.display();
  return report;
}

// The rows of batch i: [i × size, (i + 1) × size) of the plan, fewer for
// the last one.
std::span<const PreparedRow> batch_at(const BulkPlan& plan, std::uint64_t i) {
  const std::span<const PreparedRow> rows(plan.rows);
  const std::size_t first = i * plan.batch_size;
  return rows.subspan(first, std::min(plan.batch_size, rows.size() - first));
}

using Answer = tavo_connector::BulkResult;

// Sends one batch on a thread of its own, so that the caller works on the
// previous one meanwhile.
std::future<Answer> send_batch(tavo_connector::ShopConnector& connector, const BulkPlan& plan,
                               const std::optional<std::string>& station, std::span<const PreparedRow> batch) {
  return std::async(std::launch::async, [&connector, &plan, &station, batch] {
    tavo_connector::BulkRequest request{plan.entity, {}, station};
    request.rows.reserve(batch.size());
    for (const PreparedRow& row : batch) request.rows.push_back(row.row);
    return connector.bulk(request);
  });
}

// The catalog rows of the answer that belong to the batch: the products it
// changed and those it created. A row for any other product is not the
// module's to send and never reaches the cache.
std::vector<tavo_connector::ProductRow> rows_of_batch(std::span<const PreparedRow> batch,
                                                      tavo_connector::BulkResponse& answer) {
  std::set<std::uint64_t> ids;
  for (std::size_t k = 0; k < batch.size(); ++k) {
    if (batch[k].row.id != 0) {
      ids.insert(batch[k].row.id);
    } else if (k < answer.results.size() && answer.results[k].status == RowStatus::Ok) {
      ids.insert(answer.results[k].id);
    }
  }
  std::vector<tavo_connector::ProductRow> out;
  out.reserve(answer.rows.size());
  for (auto& row : answer.rows) {
    if (ids.contains(row.id)) out.push_back(std::move(row));
  }
  return out;
}

using WriteBack = std::future<std::optional<AppError>>;

// Waits for the cache write-back under way, if any, and reports its failure
// as the run would have at that batch.
void settle(WriteBack& writing, RunReport& report) {
  if (!writing.valid()) return;
  if (auto failed = writing.get()) report.stopped = failed->display();
}

// An answered batch: its outcomes to the caller and its rows back into the
// cache. The journal and the cache are two files, so both writes go side by
// side; the cache's goes on while the next answer is awaited, and is settled
// before the next batch's (the cache takes the batches in order) or before
// anything else the run reports.
void take_answer(std::span<const PreparedRow> batch, tavo_connector::BulkResponse& answer, bool product_entity,
                 tavo_base::Guarded<tavo_store::Store>& store, const OutcomeSink& on_outcomes, RunReport& report,
                 WriteBack& writing) {
  Pairing paired = pair_answers(batch, answer.results, product_entity, report);
  std::vector<ChangeOutcome> outcomes = std::move(paired.outcomes);
  std::vector<tavo_connector::ProductRow> rows = rows_of_batch(batch, answer);
  settle(writing, report);
  writing = std::async(std::launch::async, [&store, rows = std::move(rows), paired = std::move(paired)] {
    return refresh_cache(store, rows, paired);
  });
  if (on_outcomes) on_outcomes(std::move(outcomes));
}

// A failed batch ends the run. When its answer was lost the shop may hold
// the batch anyway: its lines stay pending for a retry to check, rather than
// be taken for never sent.
void stop_on_failure(const tavo_connector::BulkFailure& failure, std::uint64_t batch_index, std::uint64_t not_sent,
                     RunReport& report) {
  report.not_sent = not_sent;
  if (failure.answer_lost) {
    report.stopped =
        "réponse de la boutique perdue pendant le lot " + std::to_string(batch_index + 1) + " : relancez pour vérifier";
  } else {
    report.stopped = failure.display();
  }
  // A transport failure cannot always tell whether anything went out.
  report.answer_lost = report.answer_lost || failure.answer_lost || failure.kind() == AppError::Kind::Network;
}

}  // namespace

RunReport run_bulk_as(tavo_connector::ShopConnector& connector, tavo_base::Guarded<tavo_store::Store>& store,
                      const std::optional<std::string>& station, Entity entity, std::span<const Change> changes,
                      const OutcomeSink& on_outcomes, const ProgressSink& on_progress, const std::atomic<bool>& cancel,
                      bool force) {
  auto prepared = prepare_bulk(entity, changes, force);
  if (!prepared) return refused_plan(changes, prepared.error());
  BulkPlan plan = std::move(*prepared);
  const std::uint64_t total = plan.rows.size();
  const std::uint64_t size = plan.batch_size;
  const std::uint64_t batches = (total + size - 1) / size;
  const bool product_entity = plan.entity == "product";

  // Batch i + 1 travels while batch i is journalled and written back, so
  // the local work hides behind the shop's. The cancel flag is still read
  // before each batch is sent, and the callbacks still come on this thread,
  // batch after batch.
  RunReport report;
  std::future<Answer> in_flight;
  WriteBack writing;
  if (total > 0) {
    if (cancel.load()) {
      report.stopped = "arrêt demandé";
      report.not_sent = total;
    } else {
      in_flight = send_batch(connector, plan, station, batch_at(plan, 0));
    }
  }
  for (std::uint64_t i = 0; in_flight.valid(); ++i) {
    auto answer = in_flight.get();
    if (answer && answer->results.size() != batch_at(plan, i).size()) {
      // Answers pair with rows by position: with one too few or too many,
      // no verdict can be trusted, and the shop may have applied any row.
      answer = std::unexpected(tavo_connector::BulkFailure(AppError::server("réponse incohérente du module")));
      report.answer_lost = true;
    }
    if (!answer) {
      settle(writing, report);
      stop_on_failure(answer.error(), i, total - (size * i), report);
      break;
    }
    const bool more = (i + 1) * size < total;
    const bool cancelled = more && cancel.load();
    if (more && !cancelled) in_flight = send_batch(connector, plan, station, batch_at(plan, i + 1));

    take_answer(batch_at(plan, i), *answer, product_entity, store, on_outcomes, report, writing);
    if (on_progress) on_progress(BulkProgress{std::min(total, size * (i + 1)), total, i + 1, batches});
    if (cancelled) {
      settle(writing, report);
      report.stopped = "arrêt demandé";
      report.not_sent = total - (size * (i + 1));
    }
  }

  settle(writing, report);
  if (plan.entity == "category") reread_categories(connector, store, report);
  return report;
}

}  // namespace tavo_engine
