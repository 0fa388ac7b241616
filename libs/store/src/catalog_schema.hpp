#pragma once
// The catalog cache's schema, in two steps so that a full rebuild can load
// its rows into bare tables and build every index once at the end: sorting
// a finished table into an index, and tokenizing it into the full-text
// index in one pass, costs a fraction of maintaining both row by row.

#include "tavo_store/sqlite.hpp"

namespace tavo_store::detail {

// The tables and the full-text index, empty and with no trigger: what a
// rebuild writes its rows (and their words) into.
sqlite::Status create_catalog_tables(sqlite::Database& db);

// The full-text table alone, as create_catalog_tables() makes it: what a
// rebuild's scratch index is written into.
sqlite::Status create_full_text_table(sqlite::Database& db);

// The secondary indexes and the triggers that keep the full-text index and
// the links current, then the schema version. Run inside the caller's
// transaction, once every row is in; a rebuild fills its full-text index
// right after, before any row is written again.
sqlite::Status complete_catalog_schema(sqlite::Database& db);

}  // namespace tavo_store::detail
