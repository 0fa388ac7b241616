#include "product_writer.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store_internal.hpp"

namespace tavo_store::detail {

namespace {

using sqlite::Database;
using sqlite::Statement;
using tavo_base::Decimal;

// The columns after id, in the table's order; a row's values travel as
// cells in the same order.
constexpr std::size_t kColumns = 15;
constexpr std::array<std::string_view, kColumns> kColumnNames = {
    "reference", "name",     "category_id", "category", "price",  "price_ttc", "wholesale_price", "tax_rate",
    "margin",    "quantity", "ean13",       "weight",   "active", "date_upd",  "image_id"};

constexpr std::string_view kInsert =
    "INSERT INTO products (id, reference, name, category_id, category, price, price_ttc, wholesale_price,\n"
    "        tax_rate, margin, quantity, ean13, weight, active, date_upd, image_id)\n"
    "        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";
constexpr std::string_view kSelectStored =
    "SELECT reference, name, category_id, category, price, price_ttc, wholesale_price, tax_rate, margin, quantity, "
    "ean13, weight, active, date_upd, image_id FROM products WHERE id = ?1";
// The stored rows of a whole batch in one statement: a statement run per
// row costs more than the lookup itself.
constexpr std::string_view kSelectStoredMany =
    "SELECT id, reference, name, category_id, category, price, price_ttc, wholesale_price, tax_rate, margin, "
    "quantity, ean13, weight, active, date_upd, image_id FROM products WHERE id IN (SELECT value FROM json_each(?1))";
constexpr std::string_view kSelectLinks =
    "SELECT category_id FROM product_categories WHERE product_id = ?1 ORDER BY category_id";
constexpr std::string_view kDeleteLinks = "DELETE FROM product_categories WHERE product_id = ?1";
constexpr std::string_view kInsertLink =
    "INSERT OR IGNORE INTO product_categories (product_id, category_id) VALUES (?1, ?2)";

// One value as the cache stores it: ids and counts as integers, decimals
// and names as text, an absent margin as NULL.
struct Cell {
  enum class Type { integer, text, null };
  Type type = Type::null;
  std::int64_t integer = 0;
  std::string_view text;

  static Cell of(std::int64_t value) { return {Type::integer, value, {}}; }
  static Cell of(std::uint64_t value) { return of(static_cast<std::int64_t>(value)); }
  static Cell of(std::string_view value) { return {Type::text, 0, value}; }
  static Cell of(const std::optional<std::string>& value) { return value ? of(std::string_view(*value)) : Cell{}; }
};

using Cells = std::array<Cell, kColumns>;

// A row's texts as the cache keeps them; the cells point into it and into
// the row, so both must outlive the statements the cells are bound to.
struct RenderedRow {
  std::string price, price_ttc, wholesale_price, tax_rate, weight;
  std::optional<std::string> margin;

  static StoreResult<RenderedRow> of(const ProductRow& row) {
    auto ttc = price_ttc_text(row);
    if (!ttc) return std::unexpected(ttc.error());
    auto margin = margin_text(row);
    if (!margin) return std::unexpected(margin.error());
    return RenderedRow{row.price.to_string(),    std::move(*ttc),        row.wholesale_price.to_string(),
                       row.tax_rate.to_string(), row.weight.to_string(), std::move(*margin)};
  }

  Cells cells(const ProductRow& row) const {
    return {Cell::of(std::string_view(row.reference)),
            Cell::of(std::string_view(row.name)),
            Cell::of(row.category_id),
            Cell::of(std::string_view(row.category)),
            Cell::of(std::string_view(price)),
            Cell::of(std::string_view(price_ttc)),
            Cell::of(std::string_view(wholesale_price)),
            Cell::of(std::string_view(tax_rate)),
            Cell::of(margin),
            Cell::of(row.quantity),
            Cell::of(std::string_view(row.ean13)),
            Cell::of(std::string_view(weight)),
            Cell::of(std::int64_t{row.active ? 1 : 0}),
            Cell::of(std::string_view(row.date_upd)),
            Cell::of(row.image_id)};
  }
};

sqlite::Status bind_cell(Statement& stmt, int index, const Cell& cell) {
  switch (cell.type) {
    case Cell::Type::integer: return stmt.bind_int64(index, cell.integer);
    case Cell::Type::text: return stmt.bind_text_ref(index, cell.text);
    case Cell::Type::null: return stmt.bind_null(index);
  }
  return stmt.bind_null(index);
}

// The stored value equals the cell: same type and same value (a value of
// another type, written by hand, counts as different).
bool stored_equals(const Statement& stmt, int column, const Cell& cell) {
  switch (cell.type) {
    case Cell::Type::integer: {
      auto stored = stmt.column_int64(column);
      return stored && *stored == cell.integer;
    }
    case Cell::Type::text: {
      if (stmt.column_type(column) != sqlite::ColumnType::text) return false;
      auto stored = stmt.column_text_view(column);
      return stored && *stored == cell.text;
    }
    case Cell::Type::null: return stmt.column_type(column) == sqlite::ColumnType::null;
  }
  return false;
}

// The UPDATE statements of one call, one per set of changed columns; a
// batch of bulk answers changes the same few columns on every row.
class UpdateStatements {
 public:
  explicit UpdateStatements(Database& db) : db_(db) {}

  // Columns are bound as ?{column + 2}, the id as ?1, whatever the set.
  sqlite::Result<Statement*> for_columns(std::uint32_t changed) {
    for (auto& [mask, stmt] : prepared_) {
      if (mask == changed) return &stmt;
    }
    std::string sql = "UPDATE products SET ";
    bool first = true;
    for (std::size_t column = 0; column < kColumns; ++column) {
      if ((changed & (1u << column)) == 0) continue;
      if (!first) sql += ", ";
      first = false;
      sql += std::string(kColumnNames[column]) + " = ?" + std::to_string(column + 2);
    }
    sql += " WHERE id = ?1";
    auto stmt = db_.prepare(sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    prepared_.emplace_back(changed, std::move(*stmt));
    return &prepared_.back().second;
  }

 private:
  Database& db_;
  std::vector<std::pair<std::uint32_t, Statement>> prepared_;
};

// Which columns of the statement's current row, read from `first` on,
// differ from `cells`, one bit per column.
std::uint32_t differing_columns(const Statement& stmt, int first, const Cells& cells) {
  std::uint32_t changed = 0;
  for (std::size_t column = 0; column < kColumns; ++column) {
    if (!stored_equals(stmt, first + static_cast<int>(column), cells[column])) changed |= 1u << column;
  }
  return changed;
}

// Which columns of the cached row differ from `cells`, one bit per column;
// none when the id is not cached.
StoreResult<std::optional<std::uint32_t>> changed_columns(Database& db, std::uint64_t id, const Cells& cells) {
  auto stored = db.cached(kSelectStored);
  if (!stored) return std::unexpected(cache_error(stored.error()));
  TAVO_TRY_SQL(stored->get().bind_uint64(1, id), cache_error);
  auto found = stored->get().step();
  if (!found) return std::unexpected(cache_error(found.error()));
  if (!*found) return std::nullopt;
  const std::uint32_t changed = differing_columns(stored->get(), 0, cells);
  TAVO_TRY_SQL(stored->get().reset(), cache_error);
  return changed;
}

StoreResult<void> update_columns(UpdateStatements& updates, std::uint64_t id, const Cells& cells,
                                 std::uint32_t changed) {
  auto update = updates.for_columns(changed);
  if (!update) return std::unexpected(cache_error(update.error()));
  Statement& stmt = **update;
  TAVO_TRY_SQL(stmt.bind_uint64(1, id), cache_error);
  for (std::size_t column = 0; column < kColumns; ++column) {
    if ((changed & (1u << column)) == 0) continue;
    TAVO_TRY_SQL(bind_cell(stmt, static_cast<int>(column) + 2, cells[column]), cache_error);
  }
  TAVO_TRY_SQL(stmt.run(), cache_error);
  return {};
}

StoreResult<void> bind_and_insert(Statement& stmt, std::uint64_t id, const Cells& cells) {
  TAVO_TRY_SQL(stmt.bind_uint64(1, id), cache_error);
  for (std::size_t column = 0; column < kColumns; ++column) {
    TAVO_TRY_SQL(bind_cell(stmt, static_cast<int>(column) + 2, cells[column]), cache_error);
  }
  TAVO_TRY_SQL(stmt.run(), cache_error);
  return {};
}

StoreResult<void> insert_row(Database& db, std::uint64_t id, const Cells& cells) {
  auto insert = db.cached(kInsert);
  if (!insert) return std::unexpected(cache_error(insert.error()));
  return bind_and_insert(insert->get(), id, cells);
}

StoreResult<void> insert_links(Statement& insert, const ProductRow& row) {
  for (std::uint64_t category_id : row.category_ids) {
    TAVO_TRY_SQL(insert.bind_uint64(1, row.id), cache_error);
    TAVO_TRY_SQL(insert.bind_uint64(2, category_id), cache_error);
    TAVO_TRY_SQL(insert.run(), cache_error);
  }
  return {};
}

// A new file's page: each row, then the links, with the statements taken
// once for the page.
StoreResult<void> append_products(Database& db, std::span<const ProductRow> rows) {
  auto insert = db.cached(kInsert);
  if (!insert) return std::unexpected(cache_error(insert.error()));
  for (const auto& row : rows) {
    auto rendered = RenderedRow::of(row);
    if (!rendered) return std::unexpected(rendered.error());
    if (auto inserted = bind_and_insert(insert->get(), row.id, rendered->cells(row)); !inserted) return inserted;
  }
  auto link = db.cached(kInsertLink);
  if (!link) return std::unexpected(cache_error(link.error()));
  for (const auto& row : rows) {
    if (auto linked = insert_links(link->get(), row); !linked) return linked;
  }
  return {};
}

// Writes one row of the live cache, its changed columns known: a plain
// insert for a new id; for a cached one, an update of the columns whose
// stored value differs, or nothing at all.
StoreResult<void> write_row(Database& db, std::uint64_t id, const Cells& cells,
                            const std::optional<std::uint32_t>& changed, UpdateStatements& updates) {
  if (changed) {
    if (*changed == 0) return {};
    return update_columns(updates, id, cells, *changed);
  }
  return insert_row(db, id, cells);
}

// The same, reading the stored row first.
StoreResult<void> upsert_row(Database& db, const ProductRow& row, UpdateStatements& updates) {
  auto rendered = RenderedRow::of(row);
  if (!rendered) return std::unexpected(rendered.error());
  const Cells cells = rendered->cells(row);
  auto changed = changed_columns(db, row.id, cells);
  if (!changed) return std::unexpected(changed.error());
  return write_row(db, row.id, cells, *changed, updates);
}

// Ids the batch read can take: each once (a later row of the same id must
// see the earlier one written) and within SQLite's integers.
bool readable_at_once(std::span<const ProductRow> rows) {
  std::vector<std::uint64_t> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) {
    if (row.id > static_cast<std::uint64_t>(INT64_MAX)) return false;
    ids.push_back(row.id);
  }
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// Rows of distinct ids: every stored row read in one statement, then each
// row written as upsert_row would.
StoreResult<void> upsert_distinct_rows(Database& db, std::span<const ProductRow> rows, UpdateStatements& updates) {
  std::vector<RenderedRow> rendered;
  rendered.reserve(rows.size());
  std::string ids = "[";
  for (const auto& row : rows) {
    auto one = RenderedRow::of(row);
    if (!one) return std::unexpected(one.error());
    rendered.push_back(std::move(*one));
    if (ids.size() > 1) ids += ',';
    ids += std::to_string(row.id);
  }
  ids += ']';
  std::vector<Cells> cells;
  cells.reserve(rows.size());
  std::vector<std::pair<std::uint64_t, std::size_t>> by_id;  // id, position in rows
  by_id.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    cells.push_back(rendered[i].cells(rows[i]));
    by_id.emplace_back(rows[i].id, i);
  }
  std::sort(by_id.begin(), by_id.end());

  // None for an id not cached.
  std::vector<std::optional<std::uint32_t>> changed(rows.size());
  {
    auto stored = db.cached(kSelectStoredMany);
    if (!stored) return std::unexpected(cache_error(stored.error()));
    Statement& stmt = stored->get();
    TAVO_TRY_SQL(stmt.bind_text_ref(1, ids), cache_error);
    for (;;) {
      auto more = stmt.step();
      if (!more) return std::unexpected(cache_error(more.error()));
      if (!*more) break;
      auto id = stmt.column_uint64(0);
      if (!id) return std::unexpected(cache_error(id.error()));
      const auto found = std::lower_bound(by_id.begin(), by_id.end(), std::make_pair(*id, std::size_t{0}));
      if (found == by_id.end() || found->first != *id) continue;
      changed[found->second] = differing_columns(stmt, 1, cells[found->second]);
    }
    TAVO_TRY_SQL(stmt.reset(), cache_error);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (auto written = write_row(db, rows[i].id, cells[i], changed[i], updates); !written) return written;
  }
  return {};
}

// The row's links become exactly its category ids (duplicates ignored),
// rewritten only when the set differs from the stored one.
StoreResult<void> upsert_links(Database& db, const ProductRow& row) {
  std::vector<std::uint64_t> wanted(row.category_ids.begin(), row.category_ids.end());
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<std::uint64_t> stored;
  {
    auto select = db.cached(kSelectLinks);
    if (!select) return std::unexpected(cache_error(select.error()));
    TAVO_TRY_SQL(select->get().bind_uint64(1, row.id), cache_error);
    for (;;) {
      auto more = select->get().step();
      if (!more) return std::unexpected(cache_error(more.error()));
      if (!*more) break;
      auto id = select->get().column_uint64(0);
      if (!id) return std::unexpected(cache_error(id.error()));
      stored.push_back(*id);
    }
  }
  // Stored in key order, which is unsigned order only below 2^63: compare
  // as sets.
  std::sort(stored.begin(), stored.end());
  if (stored == wanted) return {};
  auto remove = db.cached(kDeleteLinks);
  if (!remove) return std::unexpected(cache_error(remove.error()));
  TAVO_TRY_SQL(remove->get().bind_uint64(1, row.id), cache_error);
  TAVO_TRY_SQL(remove->get().run(), cache_error);
  auto insert = db.cached(kInsertLink);
  if (!insert) return std::unexpected(cache_error(insert.error()));
  return insert_links(insert->get(), row);
}

}  // namespace

StoreResult<std::string> price_ttc_text(const ProductRow& row) {
  static const Decimal hundred = Decimal::from_int(100);
  auto rate = hundred.checked_add(row.tax_rate);
  auto gross = rate ? row.price.checked_mul(*rate) : std::nullopt;
  auto ttc = gross ? gross->checked_div(hundred) : std::nullopt;
  auto fixed = ttc ? ttc->rescale(6) : std::nullopt;
  if (!fixed) return std::unexpected(cache_error("prix TTC hors limites pour le produit " + std::to_string(row.id)));
  return fixed->to_string();
}

StoreResult<std::optional<std::string>> margin_text(const ProductRow& row) {
  if (row.price.is_zero()) return std::nullopt;
  static const Decimal hundred = Decimal::from_int(100);
  auto difference = row.price.checked_sub(row.wholesale_price);
  auto scaled = difference ? difference->checked_mul(hundred) : std::nullopt;
  auto ratio = scaled ? scaled->checked_div(row.price) : std::nullopt;
  auto fixed = ratio ? ratio->rescale(1) : std::nullopt;
  if (!fixed) return std::unexpected(cache_error("marge hors limites pour le produit " + std::to_string(row.id)));
  return fixed->to_string();
}

StoreResult<void> write_products(Database& db, std::span<const ProductRow> rows, WriteMode mode) {
  if (mode == WriteMode::append) return append_products(db, rows);
  {
    UpdateStatements updates(db);
    if (readable_at_once(rows)) {
      if (auto written = upsert_distinct_rows(db, rows, updates); !written) return written;
    } else {
      for (const auto& row : rows) {
        if (auto written = upsert_row(db, row, updates); !written) return written;
      }
    }
  }
  // The links in a second pass, once every row is in place.
  for (const auto& row : rows) {
    if (auto linked = upsert_links(db, row); !linked) return linked;
  }
  return {};
}

}  // namespace tavo_store::detail
