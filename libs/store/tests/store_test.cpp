// The catalog cache file: opening and re-creation, state, in-place writes
// and the rebuild.

#include "tavo_store/store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tavo_store/testing/catalog_fixture.hpp"

namespace tavo_store::testing {
namespace {

namespace fs = std::filesystem;

// Drives the catalog cache through `Store`, then checks what reached the disk through a second
// SQLite connection opened on the same file. `raw` opens that connection and throws when it can't,
// so a test stops there, and `scalar_text` reads single values through it. Most tests use the
// `CacheTest` fixture, which holds the live store, its path and a `write` helper for rows. A
// rebuild runs in order: `begin_rebuild`, pages of rows, optional word indexing, then `finish`,
// which consumes the rebuild and swaps its file under the live store. Tests that reopen the file
// reset `store_` first.
sqlite::Database raw(const fs::path& path) {
  auto db = sqlite::Database::open(path);
  if (!db) throw std::runtime_error(db.error().message);
  return std::move(*db);
}

// Failures come back as marker strings rather than errors, so an `EXPECT_EQ` prints what went
// wrong. A statement that fails to prepare or to step reads as "<no row>", just like an empty
// result, while SQL NULL has its own marker. Queries that count rows cast the count to TEXT
// because only text is read here.
std::string scalar_text(sqlite::Database& db, std::string_view sql) {
  auto stmt = db.prepare(sql);
  if (!stmt || !stmt->step().value_or(false)) return "<no row>";
  if (stmt->column_type(0) == sqlite::ColumnType::null) return "<null>";
  return stmt->column_text(0).value_or("<not text>");
}

TEST(StoreOpenTest, NewFileGetsTheSchemaAndAsksForAFullSync) {
  TempDir dir;
  auto opened = Store::open(dir / "shop.db");
  ASSERT_TRUE(opened.has_value()) << opened.error().debug();
  EXPECT_TRUE(opened->needs_full_sync);
  EXPECT_EQ(opened->store.count(), 0u);
  EXPECT_EQ(opened->store.path(), dir / "shop.db");

  auto db = raw(dir / "shop.db");
  EXPECT_EQ(db.user_version(), kCatalogSchemaVersion);
  EXPECT_EQ(scalar_text(db, "PRAGMA journal_mode"), "wal");
  // The inner query sorts the names so the joined string can be compared whole. SQLite's own
  // objects and the shadow tables of the search index are left out. The pattern needs at least one
  // character after "products_fts_", so `products_fts` itself stays in the list. A new table,
  // index or trigger in the schema must be added to the expected string in sorted order.
  EXPECT_EQ(scalar_text(db,
                        "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type IN "
                        "('table', 'index', 'trigger') AND name NOT LIKE 'sqlite_%' AND name NOT LIKE "
                        "'products_fts_%' ORDER BY name)"),
            "categories,product_categories,product_categories_category,products,products_active,products_ad,"
            "products_ai,products_au,products_categories_ad,products_category,products_category_name,"
            "products_ean13,products_fts,products_margin,products_name,products_price,products_price_ttc,"
            "products_quantity,products_reference,products_weight,products_wholesale_price,sync_state");
}

// Each inner block closes its store before the next opening, so every check reads what was
// persisted and not what a live object remembers.
TEST(StoreOpenTest, KeepsACurrentCacheAndAsksForAFullSyncOnlyWithoutCursor) {
  TempDir dir;
  {
    auto first = Store::open(dir / "shop.db");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->store.apply_rows(std::vector{product(1, "Chaise")}).has_value());
  }
  {
    auto second = Store::open(dir / "shop.db");
    ASSERT_TRUE(second.has_value());
    // One cached row isn't enough to skip the full sync: without a stored cursor there is no point
    // to resume from.
    EXPECT_TRUE(second->needs_full_sync);
    EXPECT_EQ(second->store.count(), 1u);
    ASSERT_TRUE(second->store.set_state("cursor", "77").has_value());
  }
  {
    auto third = Store::open(dir / "shop.db");
    ASSERT_TRUE(third.has_value());
    EXPECT_FALSE(third->needs_full_sync);
    EXPECT_EQ(third->store.count(), 1u);
    // A bulk write under way when the process ended: the cache may trail.
    ASSERT_TRUE(third->store.set_writes_unsettled(true).has_value());
  }
  {
    auto fourth = Store::open(dir / "shop.db");
    ASSERT_TRUE(fourth.has_value());
    EXPECT_TRUE(fourth->needs_full_sync);
    // The cursor "77" is still stored, so clearing the flag is enough for the next opening to ask
    // for no full sync.
    ASSERT_TRUE(fourth->store.set_writes_unsettled(false).has_value());
  }
  EXPECT_FALSE(Store::open(dir / "shop.db")->needs_full_sync);
}

// Whatever was at the path, opening must give the same result: an empty cache of the current
// version, with no cursor, that asks for a full sync.
TEST(StoreOpenTest, ForeignOrOldFilesAreRecreatedEmpty) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
  };
  std::vector<Case> cases{
      {"cache of the previous version with a cursor",
       [](const fs::path& path) {
         // This file is valid and holds a row and a cursor; only its version number, lowered by
         // one, makes it unusable. That shows the version is checked before the cursor is relied
         // on.
         auto opened = Store::open(path);
         ASSERT_TRUE(opened.has_value());
         ASSERT_TRUE(opened->store.apply_rows(std::vector{product(1, "Chaise")}).has_value());
         ASSERT_TRUE(opened->store.set_state("cursor", "5").has_value());
         auto db = raw(path);
         ASSERT_TRUE(db.set_user_version(kCatalogSchemaVersion - 1).has_value());
       }},
      {"empty database of version 0", [](const fs::path& path) { raw(path); }},
      {"not a database", [](const fs::path& path) { std::ofstream(path) << std::string(4096, 'x'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path path = dir / "shop.db";
    c.make(path);
    // A shared-memory file left from an earlier database sits beside every case, and must not stop
    // the new one from opening. The suffix is added to the native string because it extends the
    // file name and isn't a new path component.
    std::ofstream(path.native() + "-shm") << "stale";
    auto opened = Store::open(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().debug();
    EXPECT_TRUE(opened->needs_full_sync);
    EXPECT_EQ(opened->store.count(), 0u);
    // The result has two layers: the outer one reports a failed read, the inner optional an absent
    // key. Here the read succeeds and the key is absent.
    EXPECT_EQ(opened->store.state("cursor").value(), std::optional<std::string>{});
    auto db = raw(path);
    EXPECT_EQ(db.user_version(), kCatalogSchemaVersion);
  }
}

// Opening doesn't create the parent folder. `rfind(prefix, 0) == 0` is a starts-with test; only
// the prefix is compared, as the rest of the text comes from the failure itself.
TEST(StoreOpenTest, MissingFolderFailsWithTheCachePrefix) {
  TempDir dir;
  auto opened = Store::open(dir / "absent" / "shop.db");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), AppError::Kind::Server);
  EXPECT_EQ(opened.error().text().rfind("cache local : ", 0), 0u) << opened.error().text();
}

using StoreStateTest = CacheTest;

// An absent key is a successful read of nothing, and a second write under the same key replaces
// the value.
TEST_F(StoreStateTest, StateKeepsTheLastValue) {
  EXPECT_EQ(store().state("last_sync_at").value(), std::optional<std::string>{});
  ASSERT_TRUE(store().set_state("last_sync_at", "1").has_value());
  ASSERT_TRUE(store().set_state("last_sync_at", "2").has_value());
  EXPECT_EQ(store().state("last_sync_at").value(), std::optional<std::string>("2"));
}

// --- writes ---------------------------------------------------------------

class StoreWriteTest : public CacheTest {
 protected:
  // price_ttc and margin as stored for a row.
  std::pair<std::string, std::string> derived(std::uint64_t id) {
    // Reads through a separate connection, so it sees only what the store has committed. A margin
    // that can't be computed comes back as "<null>".
    auto db = raw(path());
    std::string where = " FROM products WHERE id = " + std::to_string(id);
    return {scalar_text(db, "SELECT price_ttc" + where), scalar_text(db, "SELECT margin" + where)};
  }
  // Gives an empty list for a failed read and an unknown id as well as for a product without
  // links, so callers that expect no links also check that the product is there.
  std::vector<std::uint64_t> links(std::uint64_t id) {
    auto snapshots = store().snapshots(std::vector<std::uint64_t>{id});
    if (!snapshots || snapshots->empty()) return {};
    return snapshots->front().category_ids;
  }
};

TEST_F(StoreWriteTest, DerivedPricesAreExactAndRoundedHalfEven) {
  struct Case {
    std::string price, tax_rate, wholesale_price, price_ttc, margin;
  };
  // The margin is (price - wholesale) / price in percent, on the price before tax: 10 and 7.5 give
  // 25.0. Half-even shows in the last two price-100 rows: 0.25 goes down to 0.2 and 0.35 goes up
  // to 0.4. Binary floating point could miss these ties. 8.333333 with 20 percent tax is
  // 9.9999996, stored as 10.000000 at six decimals. A zero price has no margin, since it would
  // divide by zero.
  std::vector<Case> cases{
      {"10", "20", "7.5", "12.000000", "25.0"},      {"19.99", "5.5", "0", "21.089450", "100.0"},
      {"8.333333", "20", "0", "10.000000", "100.0"}, {"3", "0", "2", "3.000000", "33.3"},
      {"10", "0", "9.75", "10.000000", "2.5"},       {"10", "0", "12", "10.000000", "-20.0"},
      {"0", "20", "5", "0.000000", "<null>"},        {"100", "0", "99.75", "100.000000", "0.2"},
      {"100", "0", "99.65", "100.000000", "0.4"},
  };
  std::vector<ProductRow> rows;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Ids are the case index plus one, and the checking loop below relies on the same offset.
    ProductRow row = product(i + 1, "P");
    row.price = dec(cases[i].price);
    row.tax_rate = dec(cases[i].tax_rate);
    row.wholesale_price = dec(cases[i].wholesale_price);
    rows.push_back(row);
  }
  write(rows);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].price + " / " + cases[i].tax_rate + " / " + cases[i].wholesale_price);
    EXPECT_EQ(derived(i + 1), std::make_pair(cases[i].price_ttc, cases[i].margin));
  }
  // The price keeps its own scale.
  ProductRow row = product(50, "P", "19.90");
  write({row});
  auto db = raw(path());
  EXPECT_EQ(scalar_text(db, "SELECT price FROM products WHERE id = 50"), "19.90");
}

TEST_F(StoreWriteTest, UpsertReplacesTheRowItsLinksAndItsSearchWords) {
  ProductRow chair = product(7, "Chaise pliante");
  // Category 3 is listed twice but must be stored as one link.
  chair.category_ids = {3, 9, 3};
  write({chair});
  EXPECT_EQ(links(7), (std::vector<std::uint64_t>{3, 9}));

  // The same id with other content and no categories: the row count must stay at 1, and the old
  // links must go even though there are none to put in their place.
  ProductRow table = product(7, "Table basse", "30");
  table.category_ids = {};
  write({table});
  EXPECT_EQ(store().count(), 1u);
  EXPECT_TRUE(links(7).empty());
  auto old_name = store().query(GridQuery{.search = "chaise", .limit = 10});
  ASSERT_TRUE(old_name.has_value());
  EXPECT_EQ(old_name->total, 0u);
  auto new_name = store().query(GridQuery{.search = "table", .limit = 10});
  ASSERT_TRUE(new_name.has_value());
  EXPECT_EQ(new_name->total, 1u);
  ASSERT_EQ(new_name->rows.size(), 1u);
  EXPECT_EQ(new_name->rows[0].price, "30");
  // The index agrees with its content table.
  auto db = raw(path());
  // With rank 1, FTS5 compares the index with the content table as well as checking its own
  // structure. A mismatch makes the statement fail, so success of `exec` is the check.
  EXPECT_TRUE(db.exec("INSERT INTO products_fts (products_fts, rank) VALUES ('integrity-check', 1)").has_value());
}

TEST_F(StoreWriteTest, UpsertWritesOnlyWhatChanged) {
  ProductRow chair = product(7, "Chaise pliante");
  chair.category_ids = {3, 9, 3};
  write({chair, product(8, "Table")});
  {
    // Every update of a row, every column named by an update, and every
    // rewrite of links, as the writer issues them.
    auto db = raw(path());
    // `audit_row` fires on any UPDATE of a product, even one that sets the same values.
    // `audit_words` fires when a listed column is named in the SET clause, whether or not its
    // value changes. `audit_links` logs one line per deleted link. An empty log therefore proves
    // that no such statement touched a row, not merely that the values ended up equal.
    ASSERT_TRUE(db.exec("CREATE TABLE audit (what TEXT);"
                        "CREATE TRIGGER audit_row AFTER UPDATE ON products BEGIN "
                        "INSERT INTO audit VALUES ('row ' || new.id); END;"
                        "CREATE TRIGGER audit_words AFTER UPDATE OF name, reference, ean13 ON products BEGIN "
                        "INSERT INTO audit VALUES ('words ' || new.id); END;"
                        "CREATE TRIGGER audit_links AFTER DELETE ON product_categories BEGIN "
                        "INSERT INTO audit VALUES ('links ' || old.product_id); END;")
                    .has_value());
  }
  // Reads the log and empties it, so each call covers just the writes since the previous one.
  // Entries are sorted as text, not by time.
  auto audit = [&] {
    auto db = raw(path());
    std::string seen = scalar_text(db, "SELECT group_concat(what, ', ') FROM (SELECT what FROM audit ORDER BY what)");
    EXPECT_TRUE(db.exec("DELETE FROM audit").has_value());
    return seen;
  };

  write({chair, product(8, "Table")});  // sent back unchanged
  // `group_concat` over no rows is NULL, so "<null>" means that nothing was logged.
  EXPECT_EQ(audit(), "<null>");

  ProductRow dearer = chair;
  dearer.price = dec("12.500000");
  dearer.category_ids = {9, 3};  // the same set in another order
  write({dearer});
  // A price change updates the row without naming the searchable columns, and the reordered
  // categories cause no rewrite of the links.
  EXPECT_EQ(audit(), "row 7");
  // The derived columns follow the new price: 12.5 with 20 percent tax is 15, and a wholesale
  // price of 4 gives (12.5 - 4) / 12.5 = 68.0.
  EXPECT_EQ(derived(7), std::make_pair(std::string("15.000000"), std::string("68.0")));

  ProductRow renamed = dearer;
  renamed.name = "Chaise haute";
  renamed.category_ids = {9};
  write({renamed});
  // Two link entries for the step from {3, 9} to {9}: a changed set is deleted whole and written
  // again, so link 9 is removed and put back too.
  EXPECT_EQ(audit(), "links 7, links 7, row 7, words 7");
  EXPECT_EQ(links(7), (std::vector<std::uint64_t>{9}));
  EXPECT_EQ(store().query(GridQuery{.search = "pliante", .limit = 10})->total, 0u);
  EXPECT_EQ(store().query(GridQuery{.search = "haute", .limit = 10})->total, 1u);
  auto db = raw(path());
  EXPECT_TRUE(db.exec("INSERT INTO products_fts (products_fts, rank) VALUES ('integrity-check', 1)").has_value());
}

TEST_F(StoreWriteTest, OneBatchEndsAsItsRowsWrittenOneAfterTheOther) {
  write({product(1, "Chaise"), product(2, "Table"), product(3, "Lampe")});
  // Lists the table in id order over a fresh connection, so the result doesn't depend on the order
  // of the batch.
  auto rows = [&] {
    auto db = raw(path());
    return scalar_text(db,
                       "SELECT group_concat(id || ' ' || name || ' ' || price, ', ') FROM "
                       "(SELECT id, name, price FROM products ORDER BY id)");
  };
  // Out of id order: a new id, a cached row unchanged, one changed.
  write({product(9, "Banc"), product(3, "Lampe", "40"), product(1, "Chaise")});
  // Product 2 isn't in the batch and stays as it was; an upsert never removes rows it isn't given.
  EXPECT_EQ(rows(), "1 Chaise 10.000000, 2 Table 10.000000, 3 Lampe 40, 9 Banc 10.000000");
  // An id named twice: its last row wins.
  write({product(2, "Table ronde"), product(3, "Lampe"), product(2, "Table carrée", "25")});
  // Product 2 keeps only its second version, and product 3, placed between the two, returns to its
  // default price.
  EXPECT_EQ(rows(), "1 Chaise 10.000000, 2 Table carrée 25, 3 Lampe 10.000000, 9 Banc 10.000000");
  // The overwritten first version must leave no words behind in the index.
  EXPECT_EQ(store().query(GridQuery{.search = "ronde", .limit = 10})->total, 0u);
  EXPECT_EQ(store().query(GridQuery{.search = "banc", .limit = 10})->total, 1u);
  auto db = raw(path());
  EXPECT_TRUE(db.exec("INSERT INTO products_fts (products_fts, rank) VALUES ('integrity-check', 1)").has_value());
}

TEST_F(StoreWriteTest, RemoveProductsTakesLinksAndSearchWordsAlong) {
  write({product(1, "Chaise"), product(2, "Table")});
  // Id 999 isn't cached. Removing an absent id isn't an error and doesn't hold back the removal of
  // id 1.
  std::vector<std::uint64_t> ids{1, 999};
  ASSERT_TRUE(store().remove_products(ids).has_value());
  EXPECT_EQ(store().all_ids(), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(store().query(GridQuery{.search = "chaise", .limit = 10})->total, 0u);
  auto db = raw(path());
  EXPECT_EQ(scalar_text(db, "SELECT CAST(COUNT(*) AS TEXT) FROM product_categories WHERE product_id = 1"), "0");
}

TEST_F(StoreWriteTest, ReplaceCategoriesMakesTheTableExactlyTheList) {
  std::vector<CategoryRow> first{category(2, 1, "Accueil", 1, 0), category(3, 2, "Chaises", 2, 0)};
  ASSERT_TRUE(store().replace_categories(first).has_value());
  // Shares no entry with the first list, so merging would leave three rows; a single row proves
  // replacement.
  std::vector<CategoryRow> second{category(4, 2, "Tables", 2, 1)};
  ASSERT_TRUE(store().replace_categories(second).has_value());
  auto tree = store().category_tree({});
  ASSERT_TRUE(tree.has_value());
  ASSERT_EQ(tree->size(), 1u);
  EXPECT_EQ((*tree)[0].name, "Tables");
  // An empty list is a valid instruction to clear the table, not a request to do nothing.
  ASSERT_TRUE(store().replace_categories({}).has_value());
  EXPECT_TRUE(store().category_tree({})->empty());
}

TEST_F(StoreWriteTest, ApplyDeltaUpsertsThenDeletesThenStoresTheCursor) {
  write({product(1, "Chaise"), product(2, "Table")});
  std::vector<ProductRow> upserts{product(2, "Table ronde"), product(3, "Lampe")};
  // Id 3 is both upserted and deleted in the same delta. It ends up absent only because deletes
  // run after upserts; the reverse order would leave it in the cache.
  std::vector<std::uint64_t> deleted{1, 3};
  ASSERT_TRUE(store().apply_delta(upserts, deleted, 42).has_value());
  EXPECT_EQ(store().all_ids(), (std::vector<std::uint64_t>{2}));
  // The cursor is passed as a number and kept as decimal text.
  EXPECT_EQ(store().state("cursor").value(), std::optional<std::string>("42"));
}

TEST_F(StoreWriteTest, FailedApplyDeltaKeepsTheCacheAndItsCursor) {
  write({product(1, "Chaise"), product(2, "Table")});
  ASSERT_TRUE(store().set_state("cursor", "10").has_value());
  {
    auto db = raw(path());
    // Makes the delete step fail after the upserts have already run, so the test shows that
    // earlier work of the same delta is undone.
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE DELETE ON products WHEN old.id = 2 BEGIN "
                        "SELECT RAISE(ABORT, 'suppression refusée'); END")
                    .has_value());
  }
  std::vector<ProductRow> upserts{product(1, "Fauteuil"), product(5, "Lampe")};
  std::vector<std::uint64_t> deleted{2};
  auto applied = store().apply_delta(upserts, deleted, 11);
  ASSERT_FALSE(applied.has_value());
  // The trigger's own message reaches the caller behind the cache prefix.
  EXPECT_EQ(applied.error(), AppError::server("cache local : suppression refusée"));
  EXPECT_EQ(store().all_ids(), (std::vector<std::uint64_t>{1, 2}));
  // The cursor must stay at 10: had it moved to 11 without the rows, the next sync would skip this
  // delta.
  EXPECT_EQ(store().state("cursor").value(), std::optional<std::string>("10"));
  // The delta had renamed product 1 to "Fauteuil". Finding it under its old word shows that the
  // search index was rolled back along with the row.
  EXPECT_EQ(store().query(GridQuery{.search = "chaise", .limit = 10})->total, 1u);
}

// --- rebuild --------------------------------------------------------------

using StoreRebuildTest = CacheTest;

TEST_F(StoreRebuildTest, FinishSwapsTheNewFileInAndReopensTheLiveStore) {
  write({product(1, "Ancien")});
  // A leftover of an interrupted rebuild is discarded.
  std::ofstream(path().native() + ".new") << "leftover";

  // The rebuild writes to a file named after the live one plus ".new", so the live store stays
  // readable until the swap.
  auto rebuild = store().begin_rebuild();
  ASSERT_TRUE(rebuild.has_value()) << rebuild.error().debug();
  EXPECT_EQ(rebuild->new_path(), fs::path(path().native() + ".new"));
  std::vector<CategoryRow> categories{category(2, 1, "Accueil", 1, 0)};
  ASSERT_TRUE(rebuild->insert_categories(categories).has_value());
  ASSERT_TRUE(rebuild->insert_page(std::vector{product(10, "Chaise"), product(11, "Table")}).has_value());
  // A repeated id fails its page only.
  auto repeated = rebuild->insert_page(std::vector{product(12, "Lampe"), product(10, "Chaise")});
  // A page is all or nothing: id 12 came before the repeated id 10, yet it's missing from the
  // final ids. The rebuild stays usable and keeps its earlier page.
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error().text().rfind("cache local : UNIQUE constraint failed", 0), 0u) << repeated.error().text();
  // The live cache is untouched meanwhile.
  EXPECT_EQ(store().all_ids(), (std::vector<std::uint64_t>{1}));

  // `finish` is called on an rvalue, so the rebuild can't be used afterwards.
  auto finished = std::move(*rebuild).finish(store(), 99, "17'00");
  ASSERT_TRUE(finished.has_value()) << finished.error().debug();
  EXPECT_FALSE(*finished);
  EXPECT_EQ(store().all_ids(), (std::vector<std::uint64_t>{10, 11}));
  EXPECT_EQ(store().state("cursor").value(), std::optional<std::string>("99"));
  // The time given as "17'00" is stored without its apostrophe.
  EXPECT_EQ(store().state("full_sync_at").value(), std::optional<std::string>("1700"));
  // `finish` stamps the cursor and `full_sync_at`, but leaves `last_sync_at` unset.
  EXPECT_EQ(store().state("last_sync_at").value(), std::optional<std::string>{});
  EXPECT_EQ(store().query(GridQuery{.search = "chaise", .limit = 10})->total, 1u);
  EXPECT_FALSE(fs::exists(path().native() + ".new"));

  // Writes after the swap reach the file a later opening reads.
  write({product(20, "Bureau")});
  // Closes the live store first, so the next opening reads the file alone. Had the store kept its
  // handle on the replaced file, id 20 would be missing below.
  store_.reset();
  auto reopened = Store::open(path());
  ASSERT_TRUE(reopened.has_value());
  EXPECT_FALSE(reopened->needs_full_sync);
  EXPECT_EQ(reopened->store.all_ids(), (std::vector<std::uint64_t>{10, 11, 20}));
}

// The search index is whole whether the rebuild indexed the words in one
// pass at the end or some of them between pages (the last page here comes
// below ids already indexed, as a shop out of keyset order would send it).
class StoreRebuildWordsTest : public StoreRebuildTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoreRebuildWordsTest, TheRebuiltFileHasTheWholeSchemaAndACompleteSearchIndex) {
  const bool words_between_pages = GetParam();
  auto rebuild = store().begin_rebuild();
  ASSERT_TRUE(rebuild.has_value()) << rebuild.error().debug();
  std::vector<ProductRow> rows;
  // All 300 names share the word "Chaise", so one search count covers every page.
  for (std::uint64_t id = 1; id <= 300; ++id) rows.push_back(product(id, "Chaise n°" + std::to_string(id)));
  // Index 41 is the product with id 42. The search further down uses the first 11 of the 13
  // digits, so it also covers matching by prefix.
  rows[41].ean13 = "3760000000424";
  // The pages are ids 1 to 150, then 251 to 300, then 151 to 250. With indexing between pages, the
  // last one falls below ids that are already indexed, so an index that only moved on from its
  // highest id would miss 100 products.
  ASSERT_TRUE(rebuild->insert_page(std::span(rows).first(150)).has_value());
  if (words_between_pages) ASSERT_TRUE(rebuild->index_words().has_value());
  ASSERT_TRUE(rebuild->insert_page(std::span(rows).subspan(250)).has_value());
  if (words_between_pages) ASSERT_TRUE(rebuild->index_words().has_value());
  ASSERT_TRUE(rebuild->insert_page(std::span(rows).subspan(150, 100)).has_value());
  ASSERT_TRUE(std::move(*rebuild).finish(store(), 1, "1").has_value());

  // Compares type, name and SQL text of every schema object. Indexes that SQLite makes itself have
  // NULL as their SQL, and joining NULL would drop the entry from the list, hence the `IFNULL`.
  const std::string objects =
      "SELECT group_concat(type || ' ' || name || ' ' || IFNULL(sql, ''), '|') FROM (SELECT * FROM sqlite_master "
      "ORDER BY name)";
  // A cache made by a plain opening is the reference, so a schema change that reaches just one of
  // the two creation routes fails here.
  TempDir fresh;
  ASSERT_TRUE(Store::open(fresh / "shop.db").has_value());
  auto created = raw(fresh / "shop.db");
  auto rebuilt = raw(path());
  EXPECT_EQ(scalar_text(rebuilt, objects), scalar_text(created, objects));
  EXPECT_EQ(rebuilt.user_version(), kCatalogSchemaVersion);
  EXPECT_EQ(scalar_text(rebuilt, "PRAGMA journal_mode"), "wal");
  EXPECT_TRUE(rebuilt.exec("INSERT INTO products_fts (products_fts, rank) VALUES ('integrity-check', 1)").has_value());
  EXPECT_EQ(store().query(GridQuery{.search = "chaise", .limit = 10})->total, 300u);
  EXPECT_EQ(store().query(GridQuery{.search = "37600000004", .limit = 10})->total, 1u);

  // From here on the triggers keep the index current.
  write({product(42, "Table")});
  // Product 42 was renamed away from "Chaise", so 300 becomes 299. This needs the triggers that
  // remove old words, which the rebuilt file must have.
  EXPECT_EQ(store().query(GridQuery{.search = "chaise", .limit = 10})->total, 299u);
  EXPECT_TRUE(rebuilt.exec("INSERT INTO products_fts (products_fts, rank) VALUES ('integrity-check', 1)").has_value());
}

// Runs the test with false and true, and names each run after the way the words were indexed.
INSTANTIATE_TEST_SUITE_P(WordsIndexed, StoreRebuildWordsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BetweenPages" : "AtTheEnd"; });

TEST_F(StoreRebuildTest, FailedStampLeavesTheLiveCacheInUse) {
  write({product(1, "Ancien")});
  ASSERT_TRUE(store().set_state("cursor", "3").has_value());
  auto rebuild = store().begin_rebuild();
  ASSERT_TRUE(rebuild.has_value());
  ASSERT_TRUE(rebuild->insert_page(std::vector{product(10, "Chaise")}).has_value());
  {
    auto db = raw(rebuild->new_path());
    // Puts a cursor row in the new file beforehand, so the stamp written by `finish` breaks the
    // key's uniqueness. This connection closes at the end of the block, before `finish` runs.
    ASSERT_TRUE(db.exec("INSERT INTO sync_state (key, value) VALUES ('cursor', '0')").has_value());
  }
  // Copied now, because the rebuild is moved from on the next line.
  fs::path new_path = rebuild->new_path();
  auto finished = std::move(*rebuild).finish(store(), 99, "1700");
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().text().rfind("cache local : UNIQUE constraint failed", 0), 0u) << finished.error().text();
  // A failed `finish` leaves the new file on disk; the live store must go on with its old rows and
  // cursor and still accept writes.
  EXPECT_TRUE(fs::exists(new_path));
  EXPECT_EQ(store().all_ids(), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(store().state("cursor").value(), std::optional<std::string>("3"));
  write({product(2, "Nouveau")});
  EXPECT_EQ(store().count(), 2u);
}

TEST_F(StoreRebuildTest, DroppedRebuildLeavesTheLiveCacheAlone) {
  write({product(1, "Ancien")});
  ASSERT_TRUE(store().set_state("cursor", "3").has_value());
  {
    auto rebuild = store().begin_rebuild();
    ASSERT_TRUE(rebuild.has_value());
    ASSERT_TRUE(rebuild->insert_page(std::vector{product(10, "Chaise")}).has_value());
  }
  EXPECT_EQ(store().all_ids(), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(store().state("cursor").value(), std::optional<std::string>("3"));
  // The dropped rebuild had already stored a product. A second one must begin with an empty table
  // instead of carrying on from that file.
  auto again = store().begin_rebuild();
  ASSERT_TRUE(again.has_value());
  auto db = raw(again->new_path());
  EXPECT_EQ(scalar_text(db, "SELECT CAST(COUNT(*) AS TEXT) FROM products"), "0");
}

TEST_F(StoreRebuildTest, FailedRenameKeepsTheLiveCache) {
  write({product(1, "Ancien"), product(2, "Ancien bis")});
  ASSERT_TRUE(store().set_state("cursor", "3").has_value());
  auto rebuild = store().begin_rebuild();
  ASSERT_TRUE(rebuild.has_value());
  ASSERT_TRUE(rebuild->insert_page(std::vector{product(10, "Chaise")}).has_value());
  // The new file disappears before the swap: the rename cannot happen.
  fs::remove(rebuild->new_path());

  // Failure comes at the swap itself, so this checks that the live store is usable again
  // afterwards, for writes as well as reads.
  auto finished = std::move(*rebuild).finish(store(), 99, "1700");
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().text().rfind("cache local : ", 0), 0u) << finished.error().text();
  EXPECT_EQ(store().all_ids(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(store().state("cursor").value(), std::optional<std::string>("3"));
  write({product(3, "Encore")});
  EXPECT_EQ(store().count(), 3u);
}

TEST_F(StoreRebuildTest, TheLiveLogIsNeverReplayedIntoTheNewFile) {
  // Writes still in the live file's write-ahead log when the swap comes.
  write({product(1, "Ancien")});
  ASSERT_TRUE(store().set_state("cursor", "3").has_value());
  // Makes sure the test means something: the live log must hold data when the swap comes. SQLite
  // finds a log by the database's file name, so one left in place would be paired with the new
  // file.
  ASSERT_GT(fs::file_size(path().native() + "-wal"), 0u);
  auto rebuild = store().begin_rebuild();
  ASSERT_TRUE(rebuild.has_value());
  ASSERT_TRUE(rebuild->insert_page(std::vector{product(10, "Chaise")}).has_value());
  ASSERT_TRUE(std::move(*rebuild).finish(store(), 99, "1700").has_value());

  store_.reset();
  // SQLite removes the log when the last connection closes cleanly, so none may remain once the
  // store is gone.
  EXPECT_FALSE(fs::exists(path().native() + "-wal"));
  auto db = raw(path());
  EXPECT_EQ(scalar_text(db, "PRAGMA integrity_check"), "ok");
  // Only the rebuilt row may be present; an "Ancien" row here would have come from the old log.
  EXPECT_EQ(scalar_text(db, "SELECT group_concat(id) FROM products"), "10");
  EXPECT_EQ(scalar_text(db, "SELECT value FROM sync_state WHERE key = 'cursor'"), "99");
}

TEST_F(StoreRebuildTest, OpeningDiscardsARebuildLeftBehind) {
  write({product(1, "Ancien")});
  {
    auto rebuild = store().begin_rebuild();
    ASSERT_TRUE(rebuild.has_value());
    ASSERT_TRUE(rebuild->insert_page(std::vector{product(10, "Chaise")}).has_value());
  }
  // Dropping a rebuild keeps its ".new" file, and the fake companion files are added once the live
  // store is closed. Cleaning up is left to the next opening.
  store_.reset();
  const std::string stale = path().native() + ".new";
  std::ofstream(stale + "-wal") << "log";
  std::ofstream(stale + "-shm") << "shm";
  ASSERT_TRUE(fs::exists(stale));

  auto reopened = Store::open(path());
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->store.all_ids(), (std::vector<std::uint64_t>{1}));
  // The empty suffix stands for the ".new" file itself.
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(stale + suffix)) << suffix;
}

// The word index is written beside the new file while the rows load; its
// scratch file goes with the rebuild however that ends, and a crash's
// leftover goes at the next opening.
TEST_F(StoreRebuildTest, TheWordIndexScratchFileNeverOutlivesItsRebuild) {
  write({product(1, "Ancien")});
  const std::string scratch = path().native() + ".new-words";
  {
    auto dropped = store().begin_rebuild();
    ASSERT_TRUE(dropped.has_value());
    ASSERT_TRUE(dropped->insert_page(std::vector{product(10, "Chaise")}).has_value());
    // Indexing words before the end puts them in the scratch file, which must exist while the
    // rebuild is alive and be gone once it is dropped.
    ASSERT_TRUE(dropped->index_words().has_value());
    EXPECT_TRUE(fs::exists(scratch));
  }
  EXPECT_FALSE(fs::exists(scratch));

  auto rebuild = store().begin_rebuild();
  ASSERT_TRUE(rebuild.has_value());
  ASSERT_TRUE(rebuild->insert_page(std::vector{product(10, "Chaise")}).has_value());
  ASSERT_TRUE(std::move(*rebuild).finish(store(), 99, "1700").has_value());
  EXPECT_FALSE(fs::exists(scratch));
  // `index_words` was never called in this rebuild, so `finish` must have indexed the words by
  // itself.
  EXPECT_EQ(store().query(GridQuery{.search = "chaise", .limit = 10})->total, 1u);

  // A scratch file that cannot be made refuses the rebuild, the live cache
  // untouched.
  fs::create_directories(scratch + "/occupied");
  EXPECT_FALSE(store().begin_rebuild().has_value());
  EXPECT_EQ(store().all_ids(), (std::vector<std::uint64_t>{10}));
  // Clears the blocking directory so that an ordinary leftover file can take its name for the last
  // check.
  fs::remove_all(scratch);

  store_.reset();
  std::ofstream(scratch) << "leftover";
  ASSERT_TRUE(Store::open(path()).has_value());
  EXPECT_FALSE(fs::exists(scratch));
}

}  // namespace
}  // namespace tavo_store::testing
