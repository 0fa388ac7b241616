#include "catalog_schema.hpp"

#include <string_view>

#include "tavo_store/store.hpp"

namespace tavo_store::detail {

namespace {

// The statements keep SQLite's text in sqlite_master, comments included.
constexpr std::string_view kTables =
    "\n"
    "CREATE TABLE products (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    reference TEXT NOT NULL,\n"
    "    name TEXT NOT NULL,\n"
    "    category_id INTEGER NOT NULL,\n"
    "    category TEXT NOT NULL,\n"
    "    price TEXT NOT NULL,          -- HT, décimal exact\n"
    "    price_ttc TEXT NOT NULL,      -- calculé en Decimal à l'écriture\n"
    "    wholesale_price TEXT NOT NULL,\n"
    "    tax_rate TEXT NOT NULL,\n"
    "    margin TEXT,                  -- taux de marque en %, NULL si prix nul\n"
    "    quantity INTEGER NOT NULL,\n"
    "    ean13 TEXT NOT NULL,\n"
    "    weight TEXT NOT NULL,\n"
    "    active INTEGER NOT NULL,\n"
    "    date_upd TEXT NOT NULL,\n"
    "    image_id INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE sync_state (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "CREATE TABLE categories (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    parent_id INTEGER NOT NULL,\n"
    "    name TEXT NOT NULL,\n"
    "    depth INTEGER NOT NULL,\n"
    "    position INTEGER NOT NULL,\n"
    "    active INTEGER NOT NULL,\n"
    "    is_root INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE product_categories (\n"
    "    product_id INTEGER NOT NULL,\n"
    "    category_id INTEGER NOT NULL,\n"
    "    PRIMARY KEY (product_id, category_id)\n"
    ");\n";

// One index per sort key of the grid and per numeric filter, each on the
// very expression the grid's SQL uses (the prices are decimal text, compared
// as reals), so that a filtered, sorted window reads an index range instead
// of scanning and sorting the catalogue. An index keeps the row id after its
// key, which is the grid's tie-break in both directions.
constexpr std::string_view kIndexes =
    "CREATE INDEX products_reference ON products (reference);\n"
    "CREATE INDEX products_category ON products (category_id);\n"
    "CREATE INDEX products_active ON products (active);\n"
    "CREATE INDEX products_name ON products (name COLLATE NOCASE);\n"
    "CREATE INDEX products_category_name ON products (category COLLATE NOCASE);\n"
    "CREATE INDEX products_price ON products (CAST(price AS REAL));\n"
    "CREATE INDEX products_price_ttc ON products (CAST(price_ttc AS REAL));\n"
    "CREATE INDEX products_wholesale_price ON products (CAST(wholesale_price AS REAL));\n"
    "CREATE INDEX products_margin ON products (CAST(margin AS REAL));\n"
    "CREATE INDEX products_weight ON products (CAST(weight AS REAL));\n"
    "CREATE INDEX products_quantity ON products (quantity);\n"
    "CREATE INDEX products_ean13 ON products (ean13);\n"
    "CREATE INDEX product_categories_category ON product_categories (category_id);\n";

// The full-text index over name, reference and EAN13, its content read
// from the products table. A rebuild fills it itself, with no trigger, while
// it loads or once at the end.
constexpr std::string_view kFullTextTable =
    "CREATE VIRTUAL TABLE products_fts USING fts5 (name, reference, ean13, content = 'products', content_rowid = "
    "'id');\n";

// The triggers that keep the full-text index and the links exact once the
// rows are all in. The update trigger runs only when an indexed text really
// changes: a price written back by a bulk apply leaves the product's words
// alone.
constexpr std::string_view kTriggers =
    "CREATE TRIGGER products_ai AFTER INSERT ON products BEGIN\n"
    "    INSERT INTO products_fts (rowid, name, reference, ean13) VALUES (new.id, new.name, new.reference, "
    "new.ean13);\n"
    "END;\n"
    "CREATE TRIGGER products_ad AFTER DELETE ON products BEGIN\n"
    "    INSERT INTO products_fts (products_fts, rowid, name, reference, ean13) VALUES ('delete', old.id, old.name, "
    "old.reference, old.ean13);\n"
    "END;\n"
    "CREATE TRIGGER products_au AFTER UPDATE OF name, reference, ean13 ON products\n"
    "    WHEN old.name IS NOT new.name OR old.reference IS NOT new.reference OR old.ean13 IS NOT new.ean13 BEGIN\n"
    "    INSERT INTO products_fts (products_fts, rowid, name, reference, ean13) VALUES ('delete', old.id, old.name, "
    "old.reference, old.ean13);\n"
    "    INSERT INTO products_fts (rowid, name, reference, ean13) VALUES (new.id, new.name, new.reference, "
    "new.ean13);\n"
    "END;\n"
    "CREATE TRIGGER products_categories_ad AFTER DELETE ON products BEGIN\n"
    "    DELETE FROM product_categories WHERE product_id = old.id;\n"
    "END;\n";

}  // namespace

sqlite::Status create_catalog_tables(sqlite::Database& db) {
  if (auto created = db.exec(kTables); !created) return created;
  return create_full_text_table(db);
}

sqlite::Status create_full_text_table(sqlite::Database& db) { return db.exec(kFullTextTable); }

sqlite::Status complete_catalog_schema(sqlite::Database& db) {
  if (auto indexed = db.exec(kIndexes); !indexed) return indexed;
  if (auto triggered = db.exec(kTriggers); !triggered) return triggered;
  return db.set_user_version(kCatalogSchemaVersion);
}

}  // namespace tavo_store::detail
