/*
 * Keeps a log of actions and of the field changes they make in an SQLite file, and turns a past
 * action back into a list of changes that reverses or repeats it. The schema is brought up to date
 * while opening, before a Journal exists. An action is then written as running with its lines
 * pending, outcomes are recorded on the lines, and finishing counts those outcomes into the
 * action's row, so it has to come after the last recording. The methods share one connection and
 * its cached statements, and SQLite's errors leave as AppError.
 */
#include "tavo_store/journal.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <system_error>
#include <thread>

#include "store_internal.hpp"

namespace tavo_store::journal {

namespace {

using sqlite::Transaction;

// The migration steps; step i brings a file from version i to version i + 1.
// Their text is what sqlite_master keeps, comments included ("IF NOT
// EXISTS" is not kept). Each can run again over its own result: a file left
// by an earlier build that stopped between a step and its version bump
// takes the step again without failing.
constexpr std::string_view kStepCreateActionsAndChanges =
    "CREATE TABLE IF NOT EXISTS actions (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    profile_id TEXT NOT NULL,\n"
    "    station TEXT NOT NULL,\n"
    "    kind TEXT NOT NULL,\n"
    "    label TEXT NOT NULL,\n"
    "    params TEXT NOT NULL,\n"
    "    started_at INTEGER NOT NULL,\n"
    "    finished_at INTEGER,\n"
    "    status TEXT NOT NULL, -- running | done | stopped\n"
    "    ok INTEGER NOT NULL DEFAULT 0,\n"
    "    conflicts INTEGER NOT NULL DEFAULT 0,\n"
    "    errors INTEGER NOT NULL DEFAULT 0,\n"
    "    message TEXT,\n"
    "    undo_of INTEGER REFERENCES actions (id)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS changes (\n"
    "    action_id INTEGER NOT NULL REFERENCES actions (id),\n"
    "    product_id INTEGER NOT NULL,\n"
    "    field TEXT NOT NULL,\n"
    "    old TEXT NOT NULL,\n"
    "    new TEXT NOT NULL,\n"
    "    status TEXT NOT NULL, -- pending | ok | conflict | error\n"
    "    message TEXT,\n"
    "    PRIMARY KEY (action_id, product_id, field)\n"
    ");";
constexpr std::string_view kStepCreateUiState =
    "CREATE TABLE IF NOT EXISTS ui_state (key TEXT PRIMARY KEY, value TEXT NOT NULL);";
// The table's primary key starts with action_id, so it cannot serve a search by product_id alone,
// which product_history makes.
constexpr std::string_view kStepCreateProductIndex =
    "CREATE INDEX IF NOT EXISTS changes_product ON changes (product_id);";

// One object may hold several lines of one field in an action (two specific
// prices of one product): a line is keyed by its position in the action,
// which earlier files get from their insertion order. The rowids are kept,
// so the lines keep their order.
constexpr std::string_view kStepKeyLinesByPosition =
    "CREATE TABLE changes_by_line (\n"
    "    action_id INTEGER NOT NULL REFERENCES actions (id),\n"
    "    product_id INTEGER NOT NULL,\n"
    "    field TEXT NOT NULL,\n"
    "    old TEXT NOT NULL,\n"
    "    new TEXT NOT NULL,\n"
    "    status TEXT NOT NULL, -- pending | ok | conflict | error\n"
    "    message TEXT,\n"
    "    line INTEGER NOT NULL,\n"
    "    PRIMARY KEY (action_id, line)\n"
    ");\n"
    "INSERT INTO changes_by_line (rowid, action_id, product_id, field, old, new, status, message, line)\n"
    "SELECT rowid, action_id, product_id, field, old, new, status, message,\n"
    "ROW_NUMBER() OVER (PARTITION BY action_id ORDER BY rowid) - 1 FROM changes;\n"
    "DROP TABLE changes;\n"
    "ALTER TABLE changes_by_line RENAME TO changes;\n"
    "CREATE INDEX changes_product ON changes (product_id);\n"
    "CREATE INDEX changes_object ON changes (action_id, product_id);";

// Indexed by the version found in the file, so the position of a step is part of the file format:
// append steps, never reorder or remove them. A file at version 1 starts with kStepCreateUiState.
// kSchemaVersion has to grow with the list, since a smaller value does not compile and a larger
// one leaves empty entries at the end.
constexpr std::array<std::string_view, kSchemaVersion> kMigrationSteps = {
    kStepCreateActionsAndChanges,
    kStepCreateUiState,
    kStepCreateProductIndex,
    kStepKeyLinesByPosition,
};

constexpr std::string_view kPragmas = "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;";
// Another connection to the file (a second window of the application, a
// backup being read) may hold a lock for a moment.
constexpr std::chrono::milliseconds kBusyTimeout{5000};

// The counters stay at 0 and finished_at stays NULL until kFinish fills them in.
constexpr std::string_view kInsertAction =
    "INSERT INTO actions (profile_id, station, kind, label, params, started_at, status, undo_of)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'running', ?7)";
constexpr std::string_view kInsertChange =
    "INSERT INTO changes (action_id, product_id, field, old, new, status, line)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, 'pending', ?6)";
// Marks every line the object has in the action, unlike kRecordLineOutcome, which marks one line
// at most.
constexpr std::string_view kRecordOutcome =
    "UPDATE changes SET status = ?3, message = ?4 WHERE action_id = ?1 AND product_id = ?2";
constexpr std::string_view kRecordLineOutcome =
    "UPDATE changes SET status = ?3, message = ?4 WHERE action_id = ?1 AND line = ?2";
// The totals are counted from the lines at this moment and not kept up to date afterwards. Pending
// lines enter no total: five lines with three ok, one conflict and one pending give 3, 1 and 0.
constexpr std::string_view kFinish =
    "UPDATE actions SET finished_at = ?2, status = ?3, message = ?4,\n"
    "ok = (SELECT COUNT(*) FROM changes WHERE action_id = ?1 AND status = 'ok'),\n"
    "conflicts = (SELECT COUNT(*) FROM changes WHERE action_id = ?1 AND status = 'conflict'),\n"
    "errors = (SELECT COUNT(*) FROM changes WHERE action_id = ?1 AND status = 'error')\n"
    "WHERE id = ?1";
// Both subqueries give the newest matching action, or NULL when there is none. If actions 12 and
// 15 both have undo_of 9, the row of action 9 carries 15.
constexpr std::string_view kList =
    "SELECT a.id, a.kind, a.label, a.started_at, a.finished_at, a.status, a.ok, a.conflicts, a.errors,\n"
    "a.message, a.undo_of, (SELECT MAX(u.id) FROM actions u WHERE u.undo_of = a.id),\n"
    // Only a forced retry's params are read as JSON: CASE keeps the others unparsed.
    "(SELECT MAX(f.id) FROM actions f\n"
    " WHERE CASE WHEN f.kind = 'retry_force' THEN json_extract(f.params, '$.retry_of') END = a.id)\n"
    "FROM actions a WHERE a.profile_id = ?1 ORDER BY a.id DESC LIMIT ?2";
constexpr std::string_view kLines =
    "SELECT product_id, field, old, new, status, message FROM changes WHERE action_id = ?1 ORDER BY rowid LIMIT ?2";
// The backslash escapes LIKE's "_" wildcard, so "order_" matches only
// itself: ids of orders, customers and categories are not product ids.
constexpr std::string_view kProductHistory =
    "SELECT a.id, a.label, a.started_at, c.field, c.old, c.new, c.status, c.message\n"
    "FROM changes c JOIN actions a ON a.id = c.action_id\n"
    "WHERE c.product_id = ?1 AND a.profile_id = ?2\n"
    "AND a.kind NOT LIKE 'order\\_%' ESCAPE '\\' AND a.kind NOT LIKE 'customer\\_%' ESCAPE '\\'\n"
    "AND a.kind NOT LIKE 'category\\_%' ESCAPE '\\' AND a.kind <> 'export'\n"
    "ORDER BY a.id DESC, c.rowid LIMIT ?3";
constexpr std::string_view kActionProfile = "SELECT profile_id FROM actions WHERE id = ?1";
constexpr std::string_view kActionParams = "SELECT params FROM actions WHERE id = ?1";
constexpr std::string_view kOkChanges =
    "SELECT product_id, field, old, new FROM changes WHERE action_id = ?1 AND status = 'ok'";
constexpr std::string_view kUiGet = "SELECT value FROM ui_state WHERE key = ?1";
// One statement covers both a new key and an existing one, so no separate lookup is needed that
// another connection could slip behind.
constexpr std::string_view kUiSet =
    "INSERT INTO ui_state (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = ?2";
constexpr std::string_view kVacuumInto = "VACUUM INTO ?1";
constexpr std::string_view kRunningActions = "SELECT id FROM actions WHERE status = 'running' ORDER BY id";

// undo_plan looks the action up among this many of its profile's newest.
constexpr std::uint32_t kUndoListLimit = 10000;
// Bound as a 64-bit integer, so it reaches LIMIT as 4294967295 and does not turn into a negative
// number.
constexpr std::uint32_t kAllLines = std::numeric_limits<std::uint32_t>::max();

// Switching a new file to WAL needs the file to itself for an instant, and
// SQLite answers "database is locked" at once, without waiting as it does
// for other locks, while another process opens the same new file: wait and
// ask again, as long as the busy timeout.
sqlite::Status set_pragmas(sqlite::Database& db) {
  // A steady clock keeps the wait at its length even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;
  for (;;) {
    auto set = db.exec(kPragmas);
    if (set || (set.error().code & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return set;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

AppError db_err(std::string_view message) { return AppError::server("journal : " + std::string(message)); }
// Only the message is carried over. The SQLite code is dropped here, so a decision that depends on
// it, as in set_pragmas, has to be made before the conversion.
AppError db_err(const sqlite::Error& error) { return db_err(error.message); }

std::unexpected<AppError> failure(const sqlite::Error& error) { return std::unexpected(db_err(error)); }

// A validation error, where db_err gives a server error: the database answered, but the id asked
// for matches no usable action.
AppError action_not_found() { return AppError::validation("action introuvable"); }

}  // namespace

// The busy timeout is set first so that the later statements, migrations included, wait for
// another connection's lock. A file whose version is already kSchemaVersion or higher skips the
// loop and is opened with its schema untouched.
JournalResult<Journal> Journal::open(const std::filesystem::path& path) {
  auto db = sqlite::Database::open(path, sqlite::kDefaultOpenFlags);
  if (!db) return failure(db.error());
  TAVO_TRY_SQL(db->set_busy_timeout(kBusyTimeout), db_err);
  TAVO_TRY_SQL(set_pragmas(*db), db_err);

  auto version = db->user_version();
  if (!version) return failure(version.error());
  // The version is a signed number stored in the file. A negative one, cast to size_t below, would
  // index far past the end of kMigrationSteps.
  if (*version < 0) return std::unexpected(db_err("user_version " + std::to_string(*version) + " out of range"));

  // Each step commits together with its version bump, so a crash leaves the
  // file at one version or the next. The version is read again under the
  // write lock: another process opening the same file may have run the step
  // meanwhile.
  while (*version < kSchemaVersion) {
    auto tx = Transaction::begin(*db, Transaction::Behavior::immediate);
    if (!tx) return failure(tx.error());
    version = db->user_version();
    if (!version) return failure(version.error());
    // Another process completed the migration between the first reading and the lock. This
    // transaction has written nothing, so there is nothing to commit.
    if (*version >= kSchemaVersion) break;
    TAVO_TRY_SQL(db->exec(kMigrationSteps[static_cast<std::size_t>(*version)]), db_err);
    TAVO_TRY_SQL(db->set_user_version(*version + 1), db_err);
    TAVO_TRY_SQL(tx->commit(), db_err);
    // Follows the commit, so the local number advances only once the step is in the file. A file
    // at version 2 runs the entries at index 2 and then 3.
    ++*version;
  }
  return Journal(std::move(*db));
}

// The action and all its lines go into one transaction, so a failure on any line leaves no action
// with part of its changes. The returned id is what record and finish expect. With foreign keys
// on, a given undo_of has to name an existing action.
JournalResult<std::int64_t> Journal::start(const NewAction& action, std::span<const Change> changes,
                                           std::int64_t started_at) {
  auto tx = Transaction::begin(db_, Transaction::Behavior::deferred);
  if (!tx) return failure(tx.error());
  {
    auto insert = db_.cached(kInsertAction);
    if (!insert) return failure(insert.error());
    auto& stmt = insert->get();
    TAVO_TRY_SQL(stmt.bind_text(1, action.profile_id), db_err);
    TAVO_TRY_SQL(stmt.bind_text(2, action.station), db_err);
    TAVO_TRY_SQL(stmt.bind_text(3, action.kind), db_err);
    TAVO_TRY_SQL(stmt.bind_text(4, action.label), db_err);
    TAVO_TRY_SQL(stmt.bind_text(5, action.params), db_err);
    TAVO_TRY_SQL(stmt.bind_int64(6, started_at), db_err);
    TAVO_TRY_SQL(stmt.bind_optional_int64(7, action.undo_of), db_err);
    TAVO_TRY_SQL(stmt.run(), db_err);
  }
  // Has to be read before the lines are inserted: each of those inserts also sets the connection's
  // last rowid, and the value would then belong to a row of changes.
  const std::int64_t action_id = db_.last_insert_rowid();
  if (!changes.empty()) {
    auto insert = db_.cached(kInsertChange);
    if (!insert) return failure(insert.error());
    auto& stmt = insert->get();
    // Bound once for the whole loop, since SQLite keeps a statement's bindings across resets. The
    // other parameters are bound anew for each change.
    TAVO_TRY_SQL(stmt.bind_int64(1, action_id), db_err);
    // The texts are read in place: each change outlives its own run.
    std::int64_t line = 0;
    for (const Change& change : changes) {
      TAVO_TRY_SQL(stmt.bind_uint64(2, change.product_id), db_err);
      TAVO_TRY_SQL(stmt.bind_text_ref(3, change.field), db_err);
      TAVO_TRY_SQL(stmt.bind_text_ref(4, change.old_value), db_err);
      TAVO_TRY_SQL(stmt.bind_text_ref(5, change.new_value), db_err);
      TAVO_TRY_SQL(stmt.bind_int64(6, line++), db_err);
      TAVO_TRY_SQL(stmt.run(), db_err);
    }
  }
  TAVO_TRY_SQL(tx->commit(), db_err);
  return action_id;
}

// The outcomes of one call are stored together or not at all. An UPDATE that matches no row is not
// an error in SQLite, so an outcome for an unknown action, object or line changes nothing and is
// not reported.
JournalResult<void> Journal::record(std::int64_t action_id, std::span<const ChangeOutcome> outcomes) {
  auto tx = Transaction::begin(db_, Transaction::Behavior::deferred);
  if (!tx) return failure(tx.error());
  if (!outcomes.empty()) {
    auto by_object = db_.cached(kRecordOutcome);
    if (!by_object) return failure(by_object.error());
    auto by_line = db_.cached(kRecordLineOutcome);
    if (!by_line) return failure(by_line.error());
    for (const ChangeOutcome& outcome : outcomes) {
      sqlite::Statement& stmt = outcome.line ? by_line->get() : by_object->get();
      TAVO_TRY_SQL(stmt.bind_int64(1, action_id), db_err);
      TAVO_TRY_SQL(stmt.bind_int64(2, outcome.line ? static_cast<std::int64_t>(*outcome.line) : outcome.product_id),
                   db_err);
      TAVO_TRY_SQL(stmt.bind_text(3, outcome.status), db_err);
      TAVO_TRY_SQL(stmt.bind_optional_text(4, outcome.message), db_err);
      TAVO_TRY_SQL(stmt.run(), db_err);
    }
  }
  TAVO_TRY_SQL(tx->commit(), db_err);
  return {};
}

// Opens no transaction of its own: the single UPDATE is atomic, and close_interrupted can call
// this inside its own transaction. Lines recorded after this call do not reach the totals unless
// it is called again.
JournalResult<void> Journal::finish(std::int64_t action_id, std::int64_t finished_at,
                                    const std::optional<std::string>& message) {
  auto update = db_.cached(kFinish);
  if (!update) return failure(update.error());
  auto& stmt = update->get();
  TAVO_TRY_SQL(stmt.bind_int64(1, action_id), db_err);
  TAVO_TRY_SQL(stmt.bind_int64(2, finished_at), db_err);
  // The presence of a message decides the status, not its text: an empty string still gives
  // "stopped", and only a missing one gives "done".
  TAVO_TRY_SQL(stmt.bind_text(3, message ? "stopped" : "done"), db_err);
  TAVO_TRY_SQL(stmt.bind_optional_text(4, message), db_err);
  TAVO_TRY_SQL(stmt.run(), db_err);
  return {};
}

// Closes every action still marked running, whatever its profile, with the fixed interruption
// message, and returns how many there were. It cannot tell an abandoned action from one in
// progress in another process, so it belongs at a moment when none is under way.
JournalResult<std::size_t> Journal::close_interrupted(std::int64_t finished_at) {
  // Takes the write lock before reading, so no other connection can start or finish an action
  // between the SELECT and the updates. It also avoids turning a read transaction into a write
  // one, which WAL refuses if another connection has written since.
  auto tx = Transaction::begin(db_, Transaction::Behavior::immediate);
  if (!tx) return failure(tx.error());
  // The ids are collected, and the SELECT ended, before anything is updated: finish changes the
  // very status the query filters on, and SQLite does not define what a scan returns for rows
  // modified under it.
  std::vector<std::int64_t> running;
  {
    auto select = db_.prepare(kRunningActions);
    if (!select) return failure(select.error());
    for (;;) {
      auto row = select->step();
      if (!row) return failure(row.error());
      if (!*row) break;
      auto id = select->column_int64(0);
      if (!id) return failure(id.error());
      running.push_back(*id);
    }
  }
  for (const std::int64_t id : running) {
    if (auto closed = finish(id, finished_at, std::string(kInterruptedMessage)); !closed)
      return std::unexpected(closed.error());
  }
  TAVO_TRY_SQL(tx->commit(), db_err);
  return running.size();
}

// Newest first, for one profile only. An unknown profile gives an empty list, not an error.
JournalResult<std::vector<ActionRow>> Journal::list(std::string_view profile_id, std::uint32_t limit) {
  auto query = db_.cached(kList);
  if (!query) return failure(query.error());
  auto& stmt = query->get();
  TAVO_TRY_SQL(stmt.bind_text(1, profile_id), db_err);
  TAVO_TRY_SQL(stmt.bind_int64(2, limit), db_err);
  std::vector<ActionRow> rows;
  for (;;) {
    auto more = stmt.step();
    if (!more) return failure(more.error());
    if (!*more) break;
    ActionRow& row = rows.emplace_back();
    // Values are taken by column position, so these arguments have to keep the order of kList's
    // SELECT. The last two come from its subqueries and stay empty when nothing undid or forced
    // the action.
    TAVO_TRY_SQL(stmt.read_row(row.id, row.kind, row.label, row.started_at, row.finished_at, row.status, row.ok,
                               row.conflicts, row.errors, row.message, row.undo_of, row.undone_by, row.forced_by),
                 db_err);
  }
  return rows;
}

// Lines come in the order they were inserted. An unknown action gives an empty list here, whereas
// action_params reports an error.
JournalResult<std::vector<LineRow>> Journal::lines(std::int64_t action_id, std::uint32_t limit) {
  auto query = db_.cached(kLines);
  if (!query) return failure(query.error());
  auto& stmt = query->get();
  TAVO_TRY_SQL(stmt.bind_int64(1, action_id), db_err);
  TAVO_TRY_SQL(stmt.bind_int64(2, limit), db_err);
  std::vector<LineRow> rows;
  for (;;) {
    auto more = stmt.step();
    if (!more) return failure(more.error());
    if (!*more) break;
    LineRow& row = rows.emplace_back();
    TAVO_TRY_SQL(stmt.read_row(row.product_id, row.field, row.old_value, row.new_value, row.status, row.message),
                 db_err);
  }
  return rows;
}

// The limit counts lines, not actions: an action that changed three fields of the product uses
// three of it, and the oldest action returned may be cut short.
JournalResult<std::vector<HistoryRow>> Journal::product_history(std::string_view profile_id, std::uint64_t product_id,
                                                                std::uint32_t limit) {
  auto query = db_.cached(kProductHistory);
  if (!query) return failure(query.error());
  auto& stmt = query->get();
  TAVO_TRY_SQL(stmt.bind_uint64(1, product_id), db_err);
  TAVO_TRY_SQL(stmt.bind_text(2, profile_id), db_err);
  TAVO_TRY_SQL(stmt.bind_int64(3, limit), db_err);
  std::vector<HistoryRow> rows;
  for (;;) {
    auto more = stmt.step();
    if (!more) return failure(more.error());
    if (!*more) break;
    HistoryRow& row = rows.emplace_back();
    TAVO_TRY_SQL(stmt.read_row(row.action_id, row.label, row.started_at, row.field, row.old_value, row.new_value,
                               row.status, row.message),
                 db_err);
  }
  return rows;
}

// A missing action is a successful answer with an empty optional, apart from a database failure.
// action_profile is the variant that turns the missing case into an error.
JournalResult<std::optional<std::string>> Journal::find_action_profile(std::int64_t action_id) {
  auto query = db_.cached(kActionProfile);
  if (!query) return failure(query.error());
  auto& stmt = query->get();
  TAVO_TRY_SQL(stmt.bind_int64(1, action_id), db_err);
  auto found = stmt.step();
  if (!found) return failure(found.error());
  if (!*found) return std::optional<std::string>();
  std::string profile_id;
  TAVO_TRY_SQL(stmt.read_row(profile_id), db_err);
  return std::optional<std::string>(std::move(profile_id));
}

JournalResult<std::string> Journal::action_params(std::int64_t action_id) {
  auto query = db_.cached(kActionParams);
  if (!query) return failure(query.error());
  auto& stmt = query->get();
  TAVO_TRY_SQL(stmt.bind_int64(1, action_id), db_err);
  auto found = stmt.step();
  if (!found) return failure(found.error());
  if (!*found) return std::unexpected(action_not_found());
  std::string params;
  TAVO_TRY_SQL(stmt.read_row(params), db_err);
  return params;
}

JournalResult<std::string> Journal::action_profile(std::int64_t action_id) {
  auto owner = find_action_profile(action_id);
  if (!owner) return std::unexpected(std::move(owner.error()));
  std::optional<std::string>& profile = *owner;
  if (!profile) return std::unexpected(action_not_found());
  return std::move(*profile);
}

// Builds the reverse of an action from its lines with status ok, since the others have no recorded
// success to take back. It only reads: the caller has to start the new action. An action without
// such lines gives a plan with no changes, not an error.
JournalResult<ActionPlan> Journal::undo_plan(std::int64_t action_id) {
  auto owner = action_profile(action_id);
  if (!owner) return std::unexpected(std::move(owner.error()));
  const std::string& profile_id = *owner;

  // The row comes from the list so that it carries its computed undone_by.
  auto actions = list(profile_id, kUndoListLimit);
  if (!actions) return std::unexpected(std::move(actions.error()));
  auto it = std::find_if(actions->begin(), actions->end(), [&](const ActionRow& row) { return row.id == action_id; });
  // Reached for an action that exists when more than kUndoListLimit newer ones of the same profile
  // come before it, and the caller then gets the same error as for an unknown id.
  if (it == actions->end()) return std::unexpected(action_not_found());

  ActionPlan plan{std::move(*it), {}, profile_id};
  auto query = db_.cached(kOkChanges);
  if (!query) return failure(query.error());
  auto& stmt = query->get();
  TAVO_TRY_SQL(stmt.bind_int64(1, action_id), db_err);
  for (;;) {
    auto more = stmt.step();
    if (!more) return failure(more.error());
    if (!*more) break;
    // Reversed: the value written becomes the expected one, and back.
    Change& change = plan.changes.emplace_back();
    // The query yields old, then new, and the two targets are swapped on purpose. A line that took
    // a price from 10 to 12 becomes a change with old_value 12 and new_value 10.
    TAVO_TRY_SQL(stmt.read_row(change.product_id, change.field, change.new_value, change.old_value), db_err);
  }
  return plan;
}

// Repeats chosen lines of an action in their original direction. undo_plan supplies the action's
// row, the profile and the errors for an action not found; its reversed changes are discarded.
JournalResult<ActionPlan> Journal::retry_plan(std::int64_t action_id, const std::vector<std::string_view>& statuses) {
  auto undo = undo_plan(action_id);
  if (!undo) return std::unexpected(std::move(undo.error()));
  auto all = lines(action_id, kAllLines);
  if (!all) return std::unexpected(std::move(all.error()));

  ActionPlan plan{std::move(undo->action), {}, std::move(undo->profile_id)};
  for (LineRow& line : *all) {
    // Statuses are compared as exact text, and an empty list selects nothing. With "conflict" and
    // "error" asked for, lines that ended ok, conflict, error and pending leave the second and
    // third, in that order.
    if (std::find(statuses.begin(), statuses.end(), line.status) == statuses.end()) continue;
    plan.changes.push_back(
        Change{line.product_id, std::move(line.field), std::move(line.old_value), std::move(line.new_value)});
  }
  return plan;
}

// A key never stored gives an empty optional, which differs from a key stored with an empty value.
JournalResult<std::optional<std::string>> Journal::ui_get(std::string_view key) {
  auto query = db_.cached(kUiGet);
  if (!query) return failure(query.error());
  auto& stmt = query->get();
  TAVO_TRY_SQL(stmt.bind_text(1, key), db_err);
  auto found = stmt.step();
  if (!found) return failure(found.error());
  if (!*found) return std::optional<std::string>{};
  std::string value;
  TAVO_TRY_SQL(stmt.read_row(value), db_err);
  return std::optional<std::string>{std::move(value)};
}

JournalResult<void> Journal::ui_set(std::string_view key, std::string_view value) {
  auto update = db_.cached(kUiSet);
  if (!update) return failure(update.error());
  auto& stmt = update->get();
  TAVO_TRY_SQL(stmt.bind_text(1, key), db_err);
  TAVO_TRY_SQL(stmt.bind_text(2, value), db_err);
  TAVO_TRY_SQL(stmt.run(), db_err);
  return {};
}

JournalResult<void> Journal::backup_to(const std::filesystem::path& path) {
  // The copy is written beside the target and renamed over it, so a failed
  // backup leaves an earlier one intact. VACUUM INTO needs a name that does
  // not exist yet; a leftover of a crashed run of this process id is removed.
  std::filesystem::path partial = path;
  // The partial file stays in the target's directory because a rename cannot cross file systems.
  // For journal.db and process 4321 the name is .journal.db.4321.tmp, so two processes backing up
  // to one target do not write to the same partial file.
  partial.replace_filename("." + path.filename().native() + "." + std::to_string(::getpid()) + ".tmp");
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);

  {
    // Going through SQLite gives a consistent copy that includes pages still in the WAL file,
    // which copying the main file alone would miss. VACUUM fails inside an open transaction, so
    // this must not be called within one.
    auto vacuum = db_.prepare(kVacuumInto);
    if (!vacuum) return failure(vacuum.error());
    // The file name goes to SQLite as the same bytes the system uses, so the
    // copy lands exactly at the path asked for.
    TAVO_TRY_SQL(vacuum->bind_text(1, partial.native()), db_err);
    auto done = vacuum->run();
    if (!done) {
      std::filesystem::remove(partial, ignored);
      return failure(done.error());
    }
  }

  std::error_code error;
  // On POSIX systems the rename replaces an existing target in one step, so a reader finds either
  // the earlier backup or the complete new one.
  std::filesystem::rename(partial, path, error);
  if (error) {
    // The clean-up reports into its own error code, so the reason the rename failed is still in
    // error for the message below.
    std::filesystem::remove(partial, ignored);
    return std::unexpected(db_err(error.message()));
  }
  return {};
}

}  // namespace tavo_store::journal
