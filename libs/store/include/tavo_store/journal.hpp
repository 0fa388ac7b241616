#pragma once
// The change journal ("settings.db"): every applied plan as an action with
// its per-object, per-field changes and their outcomes, so that operations
// can be listed, exported, retried and undone; the same file keeps the user
// interface's key-value state. One connection, used by one caller at a time
// (its owner holds a mutex around each call).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_store/journal_change.hpp"
#include "tavo_store/sqlite.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_store::journal {

using tavo_core::AppError;

template <typename T>
using JournalResult = std::expected<T, AppError>;

// The schema version a freshly migrated file carries in user_version.
inline constexpr std::int64_t kSchemaVersion = 4;

// Why an action found "running" at start-up was stopped.
inline constexpr std::string_view kInterruptedMessage = "interrompue : l'application s'est arrêtée pendant l'envoi";

// The head of an action to start. `params` is the plan's parameters as JSON
// text (empty when the plan records none).
struct NewAction {
  std::optional<std::int64_t> undo_of;
  std::string profile_id;
  std::string station;
  std::string kind;
  std::string label;
  std::string params;
};

// The shop's answer for one line of an action, or for one object: the line
// at `line` (its position in the action's changes) takes this status ("ok",
// "conflict" or "error") and message; without a line, every line of the
// object does.
struct ChangeOutcome {
  std::int64_t product_id = 0;
  std::string status;
  std::optional<std::string> message;
  std::optional<std::uint32_t> line;

  bool operator==(const ChangeOutcome&) const = default;
};

struct ActionRow {
  std::int64_t id = 0;
  std::string kind;
  std::string label;
  std::int64_t started_at = 0;
  std::optional<std::int64_t> finished_at;
  std::string status;  // "running", "done" or "stopped"
  std::int64_t ok = 0;
  std::int64_t conflicts = 0;
  std::int64_t errors = 0;
  std::optional<std::string> message;
  std::optional<std::int64_t> undo_of;
  // The highest id among the actions that undo this one.
  std::optional<std::int64_t> undone_by;
  // The highest id among the forced retries of this action's conflicts.
  std::optional<std::int64_t> forced_by;

  bool operator==(const ActionRow&) const = default;
};

struct LineRow {
  std::uint64_t product_id = 0;
  std::string field;
  std::string old_value;
  std::string new_value;
  std::string status;  // "pending", "ok", "conflict" or "error"
  std::optional<std::string> message;

  bool operator==(const LineRow&) const = default;
};

struct HistoryRow {
  std::int64_t action_id = 0;
  std::string label;
  std::int64_t started_at = 0;
  std::string field;
  std::string old_value;
  std::string new_value;
  std::string status;
  std::optional<std::string> message;

  bool operator==(const HistoryRow&) const = default;
};

// An action and the changes that replay it: reversed for an undo, as
// planned for a retry.
struct ActionPlan {
  ActionRow action;
  std::vector<Change> changes;
  std::string profile_id;  // the profile the action ran on
};

// JSON forms, as the journal commands answer them.
const tavo_base::json::Kind& tavo_json_kind(const ActionRow*);
const tavo_base::json::Kind& tavo_json_kind(const LineRow*);
const tavo_base::json::Kind& tavo_json_kind(const HistoryRow*);

class Journal {
 public:
  // Opens or creates the file, turns on WAL and foreign keys, and brings the
  // schema to kSchemaVersion one step at a time, each step committed with
  // its version. Several processes may open a new file at once.
  static JournalResult<Journal> open(const std::filesystem::path& path);

  Journal(Journal&&) noexcept = default;
  Journal& operator=(Journal&&) noexcept = default;

  // Inserts a "running" action with all its changes "pending", in one
  // transaction; each change is the line at its position in `changes`, so
  // one object may hold two lines of one field (two specific prices).
  JournalResult<std::int64_t> start(const NewAction& action, std::span<const Change> changes, std::int64_t started_at);
  // Records a batch of outcomes, whole or not at all: each on its line, or
  // on every line of its object when it names none.
  JournalResult<void> record(std::int64_t action_id, std::span<const ChangeOutcome> outcomes);
  // "stopped" with the message when one is given, "done" otherwise; the
  // counters are recounted from the changes (pending ones count nowhere).
  JournalResult<void> finish(std::int64_t action_id, std::int64_t finished_at,
                             const std::optional<std::string>& message);
  // Every action still "running" was cut off by the end of the process that
  // ran it: each is finished "stopped" with kInterruptedMessage, its
  // counters recounted from its lines. Call it at start-up only, before any
  // apply begins. Gives how many were closed.
  JournalResult<std::size_t> close_interrupted(std::int64_t finished_at);

  // The profile's actions, newest first.
  JournalResult<std::vector<ActionRow>> list(std::string_view profile_id, std::uint32_t limit);
  // An action's changes in the order they were planned.
  JournalResult<std::vector<LineRow>> lines(std::int64_t action_id, std::uint32_t limit);
  // The product's changes across the profile's catalog actions, newest
  // action first; orders, customers, categories and exports are left out.
  JournalResult<std::vector<HistoryRow>> product_history(std::string_view profile_id, std::uint64_t product_id,
                                                         std::uint32_t limit);

  // The action and its "ok" changes with old and new swapped; Validation
  // "action introuvable" for an unknown id.
  JournalResult<ActionPlan> undo_plan(std::int64_t action_id);
  // The profile an action ran on; Validation "action introuvable" for none.
  JournalResult<std::string> action_profile(std::int64_t action_id);
  // The same, with none for an unknown action.
  JournalResult<std::optional<std::string>> find_action_profile(std::int64_t action_id);
  // The parameters the action's plan was started with (JSON text, empty when
  // it recorded none); Validation "action introuvable" for an unknown id.
  JournalResult<std::string> action_params(std::int64_t action_id);
  // The action and, as planned, its changes whose status is one of
  // `statuses` (exact comparison).
  JournalResult<ActionPlan> retry_plan(std::int64_t action_id, const std::vector<std::string_view>& statuses);

  JournalResult<std::optional<std::string>> ui_get(std::string_view key);
  JournalResult<void> ui_set(std::string_view key, std::string_view value);

  // A consistent copy of the whole file at `path`, replacing any file there;
  // the journal stays open and usable.
  JournalResult<void> backup_to(const std::filesystem::path& path);

 private:
  explicit Journal(sqlite::Database db) : db_(std::move(db)) {}

  sqlite::Database db_;
};

}  // namespace tavo_store::journal
