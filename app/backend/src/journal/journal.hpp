#pragma once
// Journal commands, undo and retry previews, bulk apply and cancel.
// Declared in tavo_app_lib::bulk (bulk::journal_list, bulk::undo_preview…).

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "journal/journal_state.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::bulk {

using tavo_core::AppError;

// One line of an action's detail: the journal's line and what the user reads
// in the "Produit" column.
struct JournalLine {
  tavo_store::journal::LineRow line;
  std::string label;
};
const tavo_base::json::Kind& tavo_json_kind(const JournalLine*);

// The answer of the undo and retry previews.
struct UndoPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t lines = 0;
};
const tavo_base::json::Kind& tavo_json_kind(const UndoPreview*);

std::expected<std::vector<tavo_store::journal::ActionRow>, AppError> journal_list(const catalog::Current& current,
                                                                                  JournalState& journal);
std::expected<std::vector<JournalLine>, AppError> journal_detail(const catalog::Current& current, JournalState& journal,
                                                                 std::int64_t action_id, const std::string& kind);
// The detail as the semicolon-separated text of the export.
std::string journal_csv(const std::vector<JournalLine>& lines);
std::expected<std::string, AppError> journal_export(Host& host, const catalog::Current& current, JournalState& journal,
                                                    std::int64_t action_id, const std::string& kind);
std::expected<UndoPreview, AppError> undo_preview(const Host& host, const catalog::Current& current,
                                                  JournalState& journal, std::int64_t action_id);
std::expected<UndoPreview, AppError> retry_preview(const Host& host, const catalog::Current& current,
                                                   JournalState& journal, std::int64_t action_id, bool force);
std::expected<void, AppError> bulk_cancel(const catalog::Current& current);

// Labels of the objects an action changed, by id: product reference and name
// for catalog kinds, category names for category kinds, none for the others.
std::expected<std::map<std::uint64_t, std::string>, AppError> line_labels(
    const catalog::Session& session, const std::string& kind, const std::vector<tavo_store::journal::LineRow>& lines);

}  // namespace tavo_app_lib::bulk
