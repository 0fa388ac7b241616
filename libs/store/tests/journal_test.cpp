/*
 * Checks the journal of actions and their change lines on real SQLite files in temporary folders.
 * The usual path is start, which stores an action with pending lines, then record, which sets
 * outcomes, then finish, which closes the action with its counts; list, lines, product_history and
 * the undo and retry plans read the result. The migration tests build older files by hand through
 * the sqlite wrapper and let Journal::open bring them up to date. The rest covers concurrent
 * opening, files that cannot be opened, interface state and backups.
 */
#include "tavo_store/journal.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavo_base/testing/temp_dir.hpp"
#include "tavo_store/sqlite.hpp"

namespace tavo_store::journal {
namespace {

using tavo_base::testing::TempDir;

// Station and params are fixed because most tests do not look at them; undo_of is set only for
// actions that undo another.
NewAction action_of(std::string profile, std::string kind, std::string label,
                    std::optional<std::int64_t> undo_of = std::nullopt) {
  return NewAction{undo_of, std::move(profile), "poste-1", std::move(kind), std::move(label), "{}"};
}

// Reads bytes as they are; a file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override { journal_.emplace(open_or_fail(path())); }

  static Journal open_or_fail(const std::filesystem::path& path) {
    auto opened = Journal::open(path);
    // Throws because an ASSERT cannot be used in a function that returns a value; GoogleTest
    // reports the exception as a failure.
    if (!opened) throw std::runtime_error(opened.error().debug());
    return std::move(*opened);
  }

  std::filesystem::path path() const { return dir_ / "settings.db"; }
  Journal& journal() {
    // The journal is closed for a while in tests that reopen it, so a use in that gap fails with a
    // clear message and not as undefined behaviour.
    if (!journal_) throw std::logic_error("the journal is not open");
    return *journal_;
  }

  // Stores an action at time 1000 unless told otherwise. Actions started without a time therefore
  // tie, and their order in a list rests on their ids.
  std::int64_t start(const NewAction& action, const std::vector<Change>& changes, std::int64_t at = 1000) {
    auto id = journal().start(action, changes, at);
    EXPECT_TRUE(id) << id.error().debug();
    // On failure the test goes on with -1, an id the journal does not know.
    return id.value_or(-1);
  }

  // Finds the row through list(), so it sees only the given profile; the limit of 1000 is well
  // above what these tests store.
  ActionRow row_of(std::string_view profile, std::int64_t id) {
    auto rows = journal().list(profile, 1000);
    EXPECT_TRUE(rows);
    for (const ActionRow& row : *rows) {
      if (row.id == id) return row;
    }
    ADD_FAILURE() << "no action " << id;
    return {};
  }

  // A second connection to the file, for what the journal does not expose.
  std::int64_t scalar(const std::string& sql) {
    auto db = sqlite::Database::open(path());
    EXPECT_TRUE(db);
    auto stmt = db->prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().message;
    EXPECT_TRUE(stmt->step().value_or(false));
    return stmt->column_int64(0).value_or(-1);
  }

  TempDir dir_;
  // Destroyed before dir_, so the database is closed while its folder object still exists.
  std::optional<Journal> journal_;
};

// The version-1 schema as the first release created it.
constexpr std::string_view kVersion1Schema =
    "CREATE TABLE actions (\n"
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
    "CREATE TABLE changes (\n"
    "    action_id INTEGER NOT NULL REFERENCES actions (id),\n"
    "    product_id INTEGER NOT NULL,\n"
    "    field TEXT NOT NULL,\n"
    "    old TEXT NOT NULL,\n"
    "    new TEXT NOT NULL,\n"
    "    status TEXT NOT NULL, -- pending | ok | conflict | error\n"
    "    message TEXT,\n"
    "    PRIMARY KEY (action_id, product_id, field)\n"
    ");";

TEST_F(JournalTest, NewFileHasCurrentSchemaAndReopensWithoutSteps) {
  EXPECT_EQ(scalar("PRAGMA user_version"), kSchemaVersion);
  // Two tables from the first version, plus the table and the index that later steps add.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('actions', 'changes', 'ui_state', "
                   "'changes_product')"),
            4);
  // The declarations keep their comments.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'actions' AND "
                   "instr(sql, 'status TEXT NOT NULL, -- running | done | stopped') > 0"),
            1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'changes' AND "
                   "instr(sql, 'status TEXT NOT NULL, -- pending | ok | conflict | error') > 0"),
            1);
  {
    // Write-ahead logging is stored in the file itself, so a second connection reports it too. The
    // block closes this connection before the journal is reopened.
    auto db = sqlite::Database::open(path());
    auto stmt = db->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(stmt->step().value_or(false));
    EXPECT_EQ(stmt->column_text(0).value(), "wal");
  }
  // Running any step a second time would fail ("table … already exists").
  journal_.reset();
  auto again = Journal::open(path());
  ASSERT_TRUE(again) << again.error().debug();
}

TEST(JournalMigration, VersionOneFileGainsUiStateAndIndexAndKeepsRows) {
  TempDir dir;
  const auto path = dir / "settings.db";
  {
    // The block closes this connection, so the journal opens a file nobody else holds.
    auto db = sqlite::Database::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(kVersion1Schema));
    ASSERT_TRUE(db->exec(
        "INSERT INTO actions (profile_id, station, kind, label, params, started_at, finished_at, status, ok)\n"
        "VALUES ('boutique', 'caisse', 'price', 'Prix +5 %', '{\"pct\":5}', 100, 160, 'done', 1);\n"
        "INSERT INTO changes (action_id, product_id, field, old, new, status, message)\n"
        "VALUES (1, 12, 'price', '10.00', '10.50', 'ok', NULL), (1, 13, 'price', '8', '8.4', 'pending', NULL);"));
    // Tells the journal that the first step is done, so only the later ones remain.
    ASSERT_TRUE(db->set_user_version(1));
  }

  auto journal = Journal::open(path);
  ASSERT_TRUE(journal) << journal.error().debug();

  auto rows = journal->list("boutique", 200);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  // The counts come from the inserted row, not from its lines: errors stay 0 and ok stays 1.
  EXPECT_EQ((*rows)[0],
            (ActionRow{1, "price", "Prix +5 %", 100, 160, "done", 1, 0, 0, std::nullopt, std::nullopt, std::nullopt}));
  auto lines = journal->lines(1, 5000);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<LineRow>{{12, "price", "10.00", "10.50", "ok", std::nullopt},
                                          {13, "price", "8", "8.4", "pending", std::nullopt}}));
  // Each migrated line is keyed by its place in its action.
  ASSERT_TRUE(journal->record(1, std::vector<ChangeOutcome>{{13, "error", "refusé", 1}}));
  EXPECT_EQ(journal->lines(1, 5000).value().at(1).status, "error");
  EXPECT_EQ(journal->lines(1, 5000).value().at(0).status, "ok");
  // The later steps have run.
  ASSERT_TRUE(journal->ui_set("update_channel", "beta"));
  EXPECT_EQ(journal->ui_get("update_channel").value(), "beta");
  // Product 12 has a single line in the migrated action, which the history must find.
  auto history = journal->product_history("boutique", 12, 200);
  ASSERT_TRUE(history);
  EXPECT_EQ(history->size(), 1u);

  auto db = sqlite::Database::open(path);
  EXPECT_EQ(db->user_version().value(), kSchemaVersion);
  auto index = db->prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'changes_product'");
  ASSERT_TRUE(index->step().value_or(false));
  EXPECT_EQ(index->column_int64(0).value(), 1);
}

TEST(JournalMigration, AStepLeftWithoutItsVersionIsTakenAgain) {
  // An earlier build stopped after a step but before its version bump: the
  // tables exist, user_version still says 0 or 1.
  for (const std::int64_t stuck_at : {0, 1}) {
    TempDir dir;
    const auto path = dir / "settings.db";
    {
      auto db = sqlite::Database::open(path);
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->exec(kVersion1Schema));
      // At version 1 the next step's table is there as well, so that step too meets its own
      // result.
      if (stuck_at == 1) ASSERT_TRUE(db->exec("CREATE TABLE ui_state (key TEXT PRIMARY KEY, value TEXT NOT NULL);"));
      ASSERT_TRUE(
          db->exec("INSERT INTO actions (profile_id, station, kind, label, params, started_at, status)\n"
                   "VALUES ('boutique', 'caisse', 'price', 'Prix', '{}', 100, 'done');"));
      ASSERT_TRUE(db->set_user_version(stuck_at));
    }
    auto journal = Journal::open(path);
    ASSERT_TRUE(journal) << stuck_at << ": " << journal.error().debug();
    // Repeating a step must neither fail nor empty the tables: the action inserted above is still
    // listed.
    EXPECT_EQ(journal->list("boutique", 10).value().size(), 1u) << stuck_at;
    EXPECT_TRUE(journal->ui_set("update_channel", "beta")) << stuck_at;
    EXPECT_EQ(sqlite::Database::open(path)->user_version().value(), kSchemaVersion) << stuck_at;
  }
}

TEST(JournalMigration, ProcessesOpeningOneNewFileTogetherAllSucceed) {
  constexpr int kProcesses = 8;
  // A race does not show up on every try, so the whole start is repeated with a new file each
  // round.
  for (int round = 0; round < 5; ++round) {
    TempDir dir;
    const auto path = dir / "settings.db";
    // The pipe serves as a starting gate: nothing is written to it, and a read returns only once
    // every write end is closed.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // The child drops its own copy of the write end; otherwise its read would wait for itself
        // and never return.
        close(gate[1]);
        char ignored;
        (void)read(gate[0], &ignored, 1);  // all start when the gate closes
        auto opened = Journal::open(path);
        if (!opened) std::fprintf(stderr, "%s\n", opened.error().debug().c_str());
        // _exit ends the child at once, without running the destructor of the inherited folder
        // object or the test program's own exit work.
        _exit(opened ? 0 : 1);
      }
      children.push_back(pid);
    }
    close(gate[0]);
    // This releases the children, so it has to come after the last fork.
    close(gate[1]);
    int failed = 0;
    // Waits for every child, so none is still using the file when it is opened below. A child
    // killed by a signal counts as failed too.
    for (const pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    EXPECT_EQ(failed, 0) << "round " << round;
    auto journal = Journal::open(path);
    ASSERT_TRUE(journal);
    EXPECT_EQ(sqlite::Database::open(path)->user_version().value(), kSchemaVersion);
  }
}

TEST(JournalOpen, UnopenableFilesGiveJournalErrors) {
  TempDir dir;
  std::filesystem::create_directory(dir / "a-directory");
  // Long enough to hold a database header, but with the wrong bytes in it.
  std::ofstream(dir / "garbage.db", std::ios::binary) << std::string(8192, '\x5a');

  struct Case {
    std::filesystem::path path;
    std::string error;
  };
  // A directory and a path in a missing folder fail in the same way; the garbage file is refused
  // for its content. Each message is SQLite's own text behind the "journal : " prefix.
  const Case cases[] = {
      {dir / "a-directory", "journal : unable to open database file"},
      {dir / "missing" / "settings.db", "journal : unable to open database file"},
      {dir / "garbage.db", "journal : file is not a database"},
  };
  for (const Case& c : cases) {
    auto opened = Journal::open(c.path);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(opened.error(), AppError::server(c.error)) << opened.error().debug();
  }
}

TEST_F(JournalTest, StartRecordAndFinish) {
  // An action without changes (an accounting export) runs and ends "done".
  const auto export_id = start(action_of("boutique", "export", "Export FEC"), {}, 500);
  EXPECT_EQ(row_of("boutique", export_id), (ActionRow{export_id, "export", "Export FEC", 500, std::nullopt, "running",
                                                      0, 0, 0, std::nullopt, std::nullopt, std::nullopt}));
  // No message means a normal end, so the status becomes "done".
  ASSERT_TRUE(journal().finish(export_id, 510, std::nullopt));
  EXPECT_EQ(row_of("boutique", export_id), (ActionRow{export_id, "export", "Export FEC", 500, 510, "done", 0, 0, 0,
                                                      std::nullopt, std::nullopt, std::nullopt}));

  // Product 7 has three lines, and product 10 gets no outcome below.
  const std::vector<Change> changes = {
      {7, "price", "10", "11"}, {7, "active", "1", "0"}, {7, "name", "Bol", "Bol bleu"},
      {8, "price", "5", "6"},   {9, "price", "3", "4"},  {10, "quantity", "2", "9"},
  };
  const auto id = start(action_of("boutique", "fields", "Modifier 4 produits"), changes, 600);
  EXPECT_GT(id, export_id);
  auto pending = journal().lines(id, 5000);
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->size(), changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ((*pending)[i].status, "pending");
    EXPECT_EQ((*pending)[i].product_id, changes[i].product_id);
    EXPECT_EQ((*pending)[i].field, changes[i].field);
  }

  // One outcome per object sets every field row of it; an object without a
  // row changes nothing.
  const std::vector<ChangeOutcome> outcomes = {
      {7, "ok", std::nullopt},
      {8, "conflict", "modifié entre-temps (actuel : 5.5)"},
      {9, "error", "réponse incohérente du module"},
      {404, "ok", std::nullopt},
  };
  ASSERT_TRUE(journal().record(id, outcomes));
  // With a message the action ends "stopped", and the text is kept in its row.
  ASSERT_TRUE(journal().finish(id, 700, std::string("arrêt demandé")));

  // The counts are of lines, not products: the three lines of product 7 give ok = 3. Product 404
  // adds nothing, and the pending line of product 10 is in none of the counts, so 3 + 1 + 1 covers
  // five of the six lines.
  EXPECT_EQ(row_of("boutique", id), (ActionRow{id, "fields", "Modifier 4 produits", 600, 700, "stopped", 3, 1, 1,
                                               "arrêt demandé", std::nullopt, std::nullopt}));
  auto lines = journal().lines(id, 5000);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<LineRow>{
                        {7, "price", "10", "11", "ok", std::nullopt},
                        {7, "active", "1", "0", "ok", std::nullopt},
                        {7, "name", "Bol", "Bol bleu", "ok", std::nullopt},
                        {8, "price", "5", "6", "conflict", "modifié entre-temps (actuel : 5.5)"},
                        {9, "price", "3", "4", "error", "réponse incohérente du module"},
                        {10, "quantity", "2", "9", "pending", std::nullopt},
                    }));
}

TEST_F(JournalTest, ActionsLeftRunningAreClosedWithTheirCounts) {
  const std::vector<Change> changes{
      {1, "price", "1", "2"}, {2, "price", "1", "2"}, {3, "price", "1", "2"}, {4, "price", "1", "2"}};
  const auto cut_off = start(action_of("boutique", "price", "Prix"), changes, 1000);
  ASSERT_TRUE(journal().record(cut_off, std::vector<ChangeOutcome>{{1, "ok", std::nullopt},
                                                                   {2, "conflict", "modifié entre-temps (actuel : 5)"},
                                                                   {3, "error", "refusé"}}));
  const auto done = start(action_of("boutique", "price", "Prix"), {{1, "price", "2", "3"}}, 1100);
  ASSERT_TRUE(journal().record(done, std::vector<ChangeOutcome>{{1, "ok", std::nullopt}}));
  ASSERT_TRUE(journal().finish(done, 1150, std::nullopt));

  // Closes the first connection before opening the next, as a restart of the application would.
  journal_.reset();
  journal_.emplace(open_or_fail(path()));
  // Returns how many actions it closed. The time passed in becomes their finished_at, and the
  // counts are worked out from the recorded lines.
  EXPECT_EQ(journal().close_interrupted(2000).value(), 1u);
  EXPECT_EQ(row_of("boutique", cut_off),
            (ActionRow{cut_off, "price", "Prix", 1000, 2000, "stopped", 1, 1, 1,
                       "interrompue : l'application s'est arrêtée pendant l'envoi", std::nullopt, std::nullopt}));
  // An action that had already ended keeps its status and its own end time.
  EXPECT_EQ(row_of("boutique", done).status, "done");
  EXPECT_EQ(row_of("boutique", done).finished_at, 1150);
  // The line never answered stays pending, for a retry to send again.
  auto retry = journal().retry_plan(cut_off, {"error", "pending"});
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->changes, (std::vector<Change>{{3, "price", "1", "2"}, {4, "price", "1", "2"}}));
  // The first call left nothing running, so calling it again changes nothing.
  EXPECT_EQ(journal().close_interrupted(2100).value(), 0u);
}

// Two specific prices of one product are two lines of one object and field:
// both are kept, each takes its own outcome, and undo and retry see each.
TEST_F(JournalTest, TwoLinesOfOneObjectAndFieldAreKeptAndAnsweredApart) {
  const auto id = start(action_of("boutique", "promo_dates", "Dates"),
                        {{5, "specificPrice", "a1", "a2"}, {6, "price", "1", "2"}, {5, "specificPrice", "b1", "b2"}});
  // The last number of each outcome is the line's place in the action, from 0. Without it, the
  // first and third outcomes would both reach both lines of product 5.
  ASSERT_TRUE(journal().record(
      id, std::vector<ChangeOutcome>{
              {5, "ok", std::nullopt, 0}, {6, "ok", std::nullopt, 1}, {5, "conflict", "modifié entre-temps", 2}}));
  EXPECT_EQ(journal().lines(id, 5000).value(),
            (std::vector<LineRow>{{5, "specificPrice", "a1", "a2", "ok", std::nullopt},
                                  {6, "price", "1", "2", "ok", std::nullopt},
                                  {5, "specificPrice", "b1", "b2", "conflict", "modifié entre-temps"}}));
  // Only lines that ended "ok" can be undone, so the conflicting b1 line is left out while the a1
  // line of the same product is kept.
  EXPECT_EQ(journal().undo_plan(id).value().changes,
            (std::vector<Change>{{5, "specificPrice", "a2", "a1"}, {6, "price", "2", "1"}}));
  EXPECT_EQ(journal().retry_plan(id, {"conflict"}).value().changes,
            (std::vector<Change>{{5, "specificPrice", "b1", "b2"}}));
  // An outcome without a line still reaches every line of its object.
  ASSERT_TRUE(journal().record(id, std::vector<ChangeOutcome>{{5, "error", "refusé"}}));
  // Both earlier outcomes of product 5, "ok" and "conflict", are overwritten.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM changes WHERE product_id = 5 AND status = 'error'"), 2);
}

TEST_F(JournalTest, ListIsNewestFirstPerProfileWithHighestUndo) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(start(action_of("boutique", "price", "action " + std::to_string(i)), {}));
  // Belongs to another profile and must not appear in the lists below.
  start(action_of("autre", "price", "ailleurs"), {});
  const auto first_undo = start(action_of("boutique", "undo", "Annuler « action 1 »", ids[1]), {});
  const auto second_undo = start(action_of("boutique", "undo", "Annuler « action 1 »", ids[1]), {});

  // The limit keeps the newest: the two undos and the last of the five plain actions.
  auto rows = journal().list("boutique", 3);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].id, second_undo);
  EXPECT_EQ((*rows)[1].id, first_undo);
  EXPECT_EQ((*rows)[2].id, ids[4]);
  EXPECT_EQ((*rows)[0].undo_of, ids[1]);

  auto all = journal().list("boutique", 200);
  ASSERT_TRUE(all);
  // Five plain actions and two undos.
  EXPECT_EQ(all->size(), 7u);
  for (const ActionRow& row : *all) {
    // Of the two undos of action 1, the later one is reported; the undos themselves are not
    // marked.
    EXPECT_EQ(row.undone_by, row.id == ids[1] ? std::optional(second_undo) : std::nullopt) << row.id;
  }
}

// A forced retry names the action it retried in its params; a plain retry
// and a forced retry of another action do not mark it.
TEST_F(JournalTest, ListMarksTheActionsWhoseConflictsWereForced) {
  const auto forced = start(action_of("boutique", "price", "Prix"), {});
  const auto other = start(action_of("boutique", "price", "Autre"), {});
  auto retry_of = [](std::string kind, std::int64_t id, bool force) {
    NewAction action = action_of("boutique", std::move(kind), "Relance");
    // The link to the retried action exists only inside this JSON text; undo_of stays empty for a
    // retry.
    action.params = "{\"retry_of\":" + std::to_string(id) + ",\"force\":" + (force ? "true" : "false") + "}";
    return action;
  };
  start(retry_of("retry", other, false), {});
  const auto first_force = start(retry_of("retry_force", forced, true), {});
  const auto second_force = start(retry_of("retry_force", forced, true), {});

  auto rows = journal().list("boutique", 200);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 5u);
  for (const ActionRow& row : *rows) {
    // Only the action that was forced carries a mark, and of its two forced retries the later one
    // wins.
    EXPECT_EQ(row.forced_by, row.id == forced ? std::optional(second_force) : std::nullopt) << row.id;
  }
  // Confirms that the second retry has the higher id, without which the check above would not show
  // which one is chosen.
  EXPECT_LT(first_force, second_force);
}

TEST_F(JournalTest, LinesHonourLimitInInsertionOrder) {
  std::vector<Change> changes;
  // Descending ids, so insertion order differs from key order.
  for (std::uint64_t i = 0; i < 6000; ++i) changes.push_back({6000 - i, "price", "1", std::to_string(i)});
  const auto id = start(action_of("boutique", "price", "gros lot"), changes);
  auto lines = journal().lines(id, 5000);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 5000u);
  for (std::size_t i = 0; i < lines->size(); ++i) {
    // The 5000 lines are the first ones inserted, down to product 1001; sorting by product would
    // begin with product 1.
    ASSERT_EQ((*lines)[i].product_id, changes[i].product_id);
  }
}

TEST_F(JournalTest, ProductHistoryKeepsOnlyCatalogKindsOfTheProfile) {
  const Change on_42{42, "price", "1", "2"};
  const auto texts =
      start(action_of("boutique", "texts", "Textes"), {{42, "name", "a", "b"}, {42, "description", "c", "d"}}, 10);
  // The four kinds from here to the export are not about catalog products, although their lines
  // carry the number 42. The next two actions drop out for their profile and for their product.
  start(action_of("boutique", "order_state", "Statut"), {on_42}, 11);
  start(action_of("boutique", "customer_newsletter", "Newsletter"), {on_42}, 12);
  start(action_of("boutique", "category_texts", "Catégories"), {on_42}, 13);
  start(action_of("boutique", "export", "Export"), {on_42}, 14);
  start(action_of("autre", "price", "Ailleurs"), {on_42}, 15);
  start(action_of("boutique", "price", "Autre produit"), {{43, "price", "1", "2"}}, 16);
  // The underscore is literal: only "order_…" is left out, not "orders…".
  const auto orders_like = start(action_of("boutique", "ordersync", "Sans tiret bas"), {on_42}, 17);
  const auto undo = start(action_of("boutique", "undo", "Annuler « Textes »", texts), {{42, "name", "b", "a"}}, 18);

  auto history = journal().product_history("boutique", 42, 200);
  ASSERT_TRUE(history);
  // Newest action first, and within one action the lines keep the order they were given in. An
  // undo appears as an entry of its own beside the action it reverses.
  EXPECT_EQ(*history, (std::vector<HistoryRow>{
                          {undo, "Annuler « Textes »", 18, "name", "b", "a", "pending", std::nullopt},
                          {orders_like, "Sans tiret bas", 17, "price", "1", "2", "pending", std::nullopt},
                          {texts, "Textes", 10, "name", "a", "b", "pending", std::nullopt},
                          {texts, "Textes", 10, "description", "c", "d", "pending", std::nullopt},
                      }));
  auto limited = journal().product_history("boutique", 42, 1);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->size(), 1u);
}

TEST_F(JournalTest, UndoPlanReversesOkChanges) {
  const auto id = start(action_of("boutique", "price", "Prix"), {{1, "price", "10", "11"},
                                                                 {2, "price", "20", "22"},
                                                                 {3, "price", "30", "33"},
                                                                 {4, "price", "40", "44"},
                                                                 {5, "price", "50", "55"}});
  // Products 2 and 4 fail, so the successful lines are not next to each other.
  ASSERT_TRUE(journal().record(
      id, std::vector<ChangeOutcome>{
              {1, "ok", {}}, {2, "error", "refusé"}, {3, "ok", {}}, {4, "error", "refusé"}, {5, "ok", {}}}));
  ASSERT_TRUE(journal().finish(id, 2000, std::nullopt));

  auto plan = journal().undo_plan(id);
  ASSERT_TRUE(plan) << plan.error().debug();
  EXPECT_EQ(plan->action, row_of("boutique", id));
  EXPECT_EQ(plan->action.ok, 3);
  // Old and new change places: 10 to 11 becomes 11 to 10. The new value of the first action is
  // what the undo expects to find, and the failed lines are left out.
  EXPECT_EQ(plan->changes,
            (std::vector<Change>{{1, "price", "11", "10"}, {3, "price", "33", "30"}, {5, "price", "55", "50"}}));

  // Starting an undo marks the action undone, whatever its outcome.
  const auto undo = start(action_of("boutique", "undo", "Annuler « Prix »", id), plan->changes);
  // The plan can still be asked for; it is the undone_by field that tells a caller an undo was
  // already started.
  auto again = journal().undo_plan(id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->action.undone_by, undo);

  // Nothing succeeded: an empty plan, not a refusal.
  const auto failed = start(action_of("boutique", "price", "Raté"), {{1, "price", "1", "2"}});
  ASSERT_TRUE(journal().record(failed, std::vector<ChangeOutcome>{{1, "error", "refusé"}}));
  auto empty = journal().undo_plan(failed);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->action.id, failed);
  EXPECT_TRUE(empty->changes.empty());

  // Zero and a negative id are treated like an id not yet given out: both plans refuse them with
  // the same validation error.
  for (std::int64_t unknown : {std::int64_t{0}, std::int64_t{999}, std::int64_t{-1}}) {
    auto missing = journal().undo_plan(unknown);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), AppError::validation("action introuvable"));
    auto retry_missing = journal().retry_plan(unknown, {"error"});
    ASSERT_FALSE(retry_missing);
    EXPECT_EQ(retry_missing.error(), AppError::validation("action introuvable"));
  }
}

TEST_F(JournalTest, RetryPlanKeepsChosenStatusesAsPlanned) {
  const auto id = start(action_of("boutique", "price", "Prix"), {{1, "price", "10", "11"},
                                                                 {2, "price", "20", "22"},
                                                                 {3, "price", "30", "33"},
                                                                 {4, "price", "40", "44"},
                                                                 {5, "price", "50", "55"}});
  // Product 5 gets no outcome and therefore stays pending.
  ASSERT_TRUE(journal().record(id, std::vector<ChangeOutcome>{{1, "conflict", "modifié entre-temps (actuel : 12)"},
                                                              {2, "ok", {}},
                                                              {3, "error", "refusé"},
                                                              {4, "conflict", "modifié entre-temps (actuel : 41)"}}));

  auto forced = journal().retry_plan(id, {"conflict"});
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->action.id, id);
  // The lines come back as first planned. The current value 12, named in the conflict's message,
  // does not replace the old value 10.
  EXPECT_EQ(forced->changes, (std::vector<Change>{{1, "price", "10", "11"}, {4, "price", "40", "44"}}));

  auto retry = journal().retry_plan(id, {"error", "pending"});
  ASSERT_TRUE(retry);
  // Takes both chosen statuses in one plan, in line order.
  EXPECT_EQ(retry->changes, (std::vector<Change>{{3, "price", "30", "33"}, {5, "price", "50", "55"}}));

  // The comparison is exact.
  auto none = journal().retry_plan(id, {"Conflict", "ERROR"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->changes.empty());
}

TEST_F(JournalTest, UiState) {
  // A key never set is a successful read without a value, not an error.
  EXPECT_EQ(journal().ui_get("prefs:boutique").value(), std::nullopt);
  ASSERT_TRUE(journal().ui_set("prefs:boutique", "{\"a\":1}"));
  ASSERT_TRUE(journal().ui_set("prefs:boutique", "{\"a\":2}"));
  // An empty text is a real value: reading it back gives "" and not the answer for an absent key.
  ASSERT_TRUE(journal().ui_set("views:boutique", ""));
  EXPECT_EQ(journal().ui_get("prefs:boutique").value(), "{\"a\":2}");
  EXPECT_EQ(journal().ui_get("views:boutique").value(), "");
  // Setting the same key twice replaced its row, so two keys make two rows.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ui_state"), 2);
}

TEST_F(JournalTest, BackupReplacesExistingFileWithConsistentCopy) {
  const auto id = start(action_of("boutique", "price", "Prix"), {{1, "price", "10", "11"}});
  ASSERT_TRUE(journal().ui_set("update_channel", "stable"));

  const auto target = dir_ / "sauvegarde.db";
  // The target exists and is not even a database, so the backup has to replace it and cannot write
  // into it.
  std::ofstream(target, std::ios::binary) << "an older backup, not a database";
  ASSERT_TRUE(journal().backup_to(target));

  // No partial file is left beside the copy.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 4u);  // settings.db, its -wal and -shm, the copy

  {
    // The copy is opened as a journal in its own right and compared through the same calls. The
    // block closes it before the second backup replaces the file.
    auto copy = Journal::open(target);
    ASSERT_TRUE(copy) << copy.error().debug();
    auto rows = copy->list("boutique", 200);
    ASSERT_TRUE(rows);
    auto original = journal().list("boutique", 200);
    EXPECT_EQ(*rows, *original);
    EXPECT_EQ(copy->lines(id, 5000).value(), journal().lines(id, 5000).value());
    EXPECT_EQ(copy->ui_get("update_channel").value(), "stable");
  }

  // The journal stays open and a second backup replaces the first.
  ASSERT_TRUE(journal().ui_set("update_channel", "beta"));
  // The journal has changed since the first copy, so finding "beta" below proves the target was
  // written again.
  ASSERT_TRUE(journal().backup_to(target));
  auto copy = Journal::open(target);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->ui_get("update_channel").value(), "beta");
}

TEST_F(JournalTest, FailedBackupKeepsEarlierFile) {
  // The parent folder does not exist, so no copy can be created there.
  auto missing = journal().backup_to(dir_ / "absent" / "copie.db");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), AppError::Kind::Server);
  EXPECT_TRUE(missing.error().text().starts_with("journal : ")) << missing.error().text();

  // A directory in the way: the copy is refused and the directory stays.
  const auto occupied = dir_ / "occupé";
  std::filesystem::create_directory(occupied);
  // Gives the directory some content, so that losing or replacing it would be noticed.
  std::ofstream(occupied / "keep.txt") << "x";
  auto refused = journal().backup_to(occupied);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with("journal : ")) << refused.error().text();
  EXPECT_EQ(read_file(occupied / "keep.txt"), "x");
  // Looks at the folder after both failures: neither may leave a temporary file behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

}  // namespace
}  // namespace tavo_store::journal
