// The catalog cache's reads: the planners' snapshots and category counts,
// the stock report, and the grid's pages, row ranges, positions and
// selection totals.

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "store_internal.hpp"
#include "tavo_base/parse_unsigned.hpp"
#include "tavo_store/filter.hpp"
#include "tavo_store/grid_sql.hpp"
#include "tavo_store/store.hpp"

namespace tavo_store {

namespace {

using detail::cache_error;
using sqlite::Database;
using sqlite::Statement;
using tavo_base::Decimal;

// SQLite integers are signed: larger counts and offsets are clamped, which
// keeps "an offset past the end" meaning no row rather than wrapping.
std::int64_t clamp_to_int64(std::uint64_t value) {
  // SQLite reads a negative LIMIT as no limit and a negative OFFSET as zero, so a plain cast of
  // 2^63 would turn an offset far past the end into the first page. Clamped to 2^63 - 1, it finds
  // no row.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(value > kMax ? kMax : value);
}

// Reads every row of a statement with `read_row`, which returns a
// StoreResult<void>; the first failure fails the whole read.
template <typename ReadRow>
StoreResult<void> for_each_row(Statement& stmt, ReadRow&& read_row) {
  // The callback runs while the statement stands on a row, so it may read columns directly, and
  // text views it takes must be used before it returns. The end of the rows does not reset the
  // statement: a caller that binds and runs it again has to reset it first.
  for (;;) {
    auto row = stmt.step();
    if (!row) return std::unexpected(cache_error(row.error()));
    if (!*row) return {};
    if (auto done = read_row(); !done) return done;
  }
}

// Takes column 0 as the id and keeps the statement's row order. Bindings are the caller's job,
// before the call, as is the reset when the same statement is to be run again.
StoreResult<std::vector<std::uint64_t>> read_ids(Statement& stmt) {
  std::vector<std::uint64_t> ids;
  auto done = for_each_row(stmt, [&]() -> StoreResult<void> {
    auto id = stmt.column_uint64(0);
    if (!id) return std::unexpected(cache_error(id.error()));
    ids.push_back(*id);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return ids;
}

StoreResult<std::uint32_t> read_uint32(const Statement& stmt, int column, std::string_view name) {
  auto value = stmt.column_int64(column);
  if (!value) return std::unexpected(cache_error(value.error()));
  // The range is checked before the cast because an unsigned cast would wrap silently: -1 would
  // become 4294967295 and pass for a real depth or position. The column name serves the error text
  // alone.
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        cache_error("valeur hors limites dans la colonne " + std::string(name) + " : " + std::to_string(*value)));
  }
  return static_cast<std::uint32_t>(*value);
}

// An integer column that SUM() leaves NULL over no rows.
StoreResult<std::int64_t> read_sum(const Statement& stmt, int column) {
  // Over an empty products table SUM(active) is NULL, not 0, and a plain integer read could not
  // tell the two apart. The optional read turns that NULL into 0 and still reports a failing read.
  auto value = stmt.column_optional_int64(column);
  if (!value) return std::unexpected(cache_error(value.error()));
  return value->value_or(0);
}

// Half-even sends a tie to the even digit: 0.125 rounds to 0.12 and 0.135 to 0.14. It is meant for
// final results, since rounding before a sum or a division would add up errors.
std::string decimal_text_2(const Decimal& value) { return value.round(2, tavo_base::Rounding::HalfEven).to_string(); }

// The column order is a contract with read_snapshots(), which reads by position, so the two must
// change together. The inner ORDER BY feeds GROUP_CONCAT the category ids in ascending order, and
// a product with no link gives NULL. The text ends with a space so that callers can append their
// WHERE or ORDER BY.
constexpr std::string_view kSnapshotColumns =
    "SELECT p.id, p.reference, p.name, p.price, p.wholesale_price, p.tax_rate, p.quantity, p.active, "
    "p.category_id, p.ean13, p.weight, (SELECT GROUP_CONCAT(category_id) FROM (SELECT category_id FROM "
    "product_categories pc WHERE pc.product_id = p.id ORDER BY category_id)) FROM products p ";

// The first count covers the products listed in temp.sel, the second all linked products, so
// temp.sel must exist and be filled before this runs. Both count links in product_categories: a
// product linked to three categories is counted in all three. Sorting by depth first puts
// shallower categories before deeper ones.
constexpr std::string_view kCategoryTree =
    "SELECT c.id, c.parent_id, c.name, c.depth, c.position, c.active, c.is_root, (SELECT COUNT(*) FROM "
    "product_categories pc WHERE pc.category_id = c.id AND pc.product_id IN (SELECT id FROM temp.sel)), "
    "(SELECT COUNT(*) FROM product_categories pc WHERE pc.category_id = c.id) FROM categories c ORDER BY "
    "c.depth, c.position, c.id";

// Callers put a label in front, so COUNT(*) is column 1 for read_stock_line(). MAX(quantity, 0)
// keeps negative stock from lowering units and values: quantities 5 and -2 at a cost of 10 give 5
// units worth 50, and the -2 shows up in the negative count instead. Comparisons yield 0 or 1 in
// SQLite, so summing them counts rows. The casts make the values floating point, rounded to two
// decimals.
constexpr std::string_view kStockColumns =
    "COUNT(*), SUM(active), IFNULL(SUM(MAX(quantity, 0)), 0), ROUND(IFNULL(SUM(MAX(quantity, 0) * "
    "CAST(wholesale_price AS REAL)), 0), 2), ROUND(IFNULL(SUM(MAX(quantity, 0) * CAST(price AS REAL)), 0), 2), "
    "SUM(active AND quantity <= 0), SUM(quantity < 0), SUM(active AND CAST(wholesale_price AS REAL) = 0)";

// Columns are read by position: the label at 0, then kStockColumns from 1. The plain sums (2, 6, 7
// and 8) go through read_sum() because they are NULL over an empty table. The count and the sums
// wrapped in IFNULL cannot be, so they are read directly.
StoreResult<StockLine> read_stock_line(const Statement& stmt) {
  StockLine line;
  auto label = stmt.column_text(0);
  if (!label) return std::unexpected(cache_error(label.error()));
  line.label = std::move(*label);
  auto products = stmt.column_uint64(1);
  if (!products) return std::unexpected(cache_error(products.error()));
  line.products = *products;
  auto active = read_sum(stmt, 2);
  if (!active) return std::unexpected(active.error());
  line.active = static_cast<std::uint64_t>(*active);
  auto units = stmt.column_int64(3);
  if (!units) return std::unexpected(cache_error(units.error()));
  line.units = *units;
  auto cost = stmt.column_double(4);
  if (!cost) return std::unexpected(cache_error(cost.error()));
  line.value_cost = *cost;
  auto retail = stmt.column_double(5);
  if (!retail) return std::unexpected(cache_error(retail.error()));
  line.value_retail = *retail;
  auto out_of_stock = read_sum(stmt, 6);
  if (!out_of_stock) return std::unexpected(out_of_stock.error());
  line.out_of_stock = static_cast<std::uint64_t>(*out_of_stock);
  auto negative = read_sum(stmt, 7);
  if (!negative) return std::unexpected(negative.error());
  line.negative = static_cast<std::uint64_t>(*negative);
  auto no_cost = read_sum(stmt, 8);
  if (!no_cost) return std::unexpected(no_cost.error());
  line.no_cost = static_cast<std::uint64_t>(*no_cost);
  return line;
}

// Reads the current row into `row` in place: a page is hundreds of rows.
StoreResult<void> read_grid_row(const Statement& stmt, GridRow& row) {
  std::int64_t active = 0;
  // The argument order has to match the columns of both grid_sql::page() and grid_sql::row(),
  // since both kinds of statement are read here. The active flag goes through an integer because
  // SQLite has no boolean type.
  if (auto read = stmt.read_row(row.id, row.reference, row.name, row.category, row.price, row.price_ttc,
                                row.wholesale_price, row.margin, row.quantity, row.ean13, active, row.image_id);
      !read) {
    return std::unexpected(cache_error(read.error()));
  }
  row.active = active != 0;
  return {};
}

// Room made ahead for a selection's ids: ranges may reach far past the last
// row.
constexpr std::uint64_t kReservedSelection = 1 << 20;

// How many queries keep their count: the grid's current one, and the few
// the page may go back and forth between.
constexpr std::size_t kKeptCounts = 8;

// How many queries keep their whole order: the grid's current one and the
// one before it.
constexpr std::size_t kKeptOrders = 2;

// From this row on, a window is read from the query's whole order (read
// once, then kept) rather than by stepping over every row before it.
constexpr std::uint64_t kDeepWindow = 2000;

// A query's identity for its count: its WHERE clause and every bound value,
// reals by their bits.
std::string count_key(const std::string& where_sql, const std::vector<NamedValue>& params) {
  // The NUL bytes part the clause and the parameters, and the letter after '=' records the type,
  // so :q bound to the integer 5 (":q=i5") and to the text "5" (":q=t5") get different keys.
  // Printing a real as decimal text would merge close values: std::to_string gives 0.000000 for
  // both 0.0000001 and 0.0000002. A collision here would serve one query's count, or row order, to
  // another.
  std::string key = where_sql;
  for (const auto& named : params) {
    key += '\0';
    key += named.name;
    if (const auto* integer = std::get_if<std::int64_t>(&named.value)) {
      key += "=i" + std::to_string(*integer);
    } else if (const auto* real = std::get_if<double>(&named.value)) {
      key += "=r" + std::to_string(std::bit_cast<std::uint64_t>(*real));
    } else {
      key += "=t" + std::get<std::string>(named.value);
    }
  }
  return key;
}

// Sums of a selection's distinct products: prices as exact decimals, stock
// as integers. The stock is summed wide, so that only a total beyond 64 bits
// is an error, whatever the order the products come in.
class SelectionTotals {
 public:
  StoreResult<void> add(std::string_view price, std::int64_t quantity) {
    // The price sum is tried before anything is stored, so a failure leaves the sum, stock and
    // count as they were. The caller must pass a product once: this class does not look at ids and
    // cannot spot a repeat.
    auto added = sum_.checked_add(detail::lenient_decimal(price));
    if (!added) return std::unexpected(cache_error("somme des prix hors limites"));
    sum_ = *added;
    stock_ += quantity;
    ++count_;
    return {};
  }

  StoreResult<SelectionStats> stats() const {
    // The 128-bit stock may pass the 64-bit range on the way and come back, as when a huge
    // positive stock is followed by a negative one. Hence the check is made on the final total,
    // just before it is narrowed.
    if (stock_ > std::numeric_limits<std::int64_t>::max() || stock_ < std::numeric_limits<std::int64_t>::min()) {
      return std::unexpected(cache_error("somme des stocks hors limites"));
    }
    SelectionStats out;
    out.count = count_;
    out.sum_stock = static_cast<std::int64_t>(stock_);
    // With no product there is nothing to divide by, so the price fields keep their defaults.
    // Otherwise the average comes from the exact sum, not the rounded one: 10.00, 10.01 and 10.01
    // add up to 30.02 and average 10.01.
    if (count_ > 0) {
      auto average = sum_.checked_div(Decimal::from_uint(count_));
      if (!average) return std::unexpected(cache_error("moyenne des prix hors limites"));
      out.sum_price = decimal_text_2(sum_);
      out.avg_price = decimal_text_2(*average);
    }
    return out;
  }

 private:
  Decimal sum_;
  __int128 stock_ = 0;
  std::uint64_t count_ = 0;
};

// Row positions already counted, as disjoint half-open intervals keyed by
// their start: overlapping ranges show the same products again. Adding a
// range merges it with its neighbours in logarithmic time, so that many
// ranges cost n log n.
class CountedRows {
 public:
  bool contains(std::uint64_t position) const {
    // The intervals are disjoint, so the last one starting at or before the position is the one
    // candidate. With 10→20 and 30→40 held, position 19 finds 10→20 and is inside, while 20 finds
    // the same interval and is outside, as ends are exclusive.
    auto after = spans_.upper_bound(position);
    return after != spans_.begin() && std::prev(after)->second > position;
  }

  void add(RowRange span) {
    // An empty or reversed range would break the disjoint intervals the lookups rely on, so it is
    // dropped.
    if (span.second <= span.first) return;
    auto first = spans_.upper_bound(span.first);
    // Steps back to the interval that starts at or before the new one if it reaches it. Using >=
    // also joins ranges that merely touch, which keeps the map small when a selection arrives in
    // consecutive pieces.
    if (first != spans_.begin() && std::prev(first)->second >= span.first) --first;
    auto last = first;
    // Absorbs each interval that overlaps or touches the growing span. With 0→10 and 20→30 held,
    // adding 10→20 starts at 0→10, grows to 0→20, then meets 20→30 and ends as 0→30.
    while (last != spans_.end() && last->first <= span.second) {
      span = {std::min(span.first, last->first), std::max(span.second, last->second)};
      ++last;
    }
    // The merged intervals must go before the new one is stored: emplace() does not overwrite, so
    // an old interval with the same start would otherwise stay with its shorter end.
    spans_.erase(first, last);
    spans_.emplace(span.first, span.second);
  }

  bool empty() const { return spans_.empty(); }

 private:
  std::map<std::uint64_t, std::uint64_t> spans_;
};

// The ids of one range of rows into `ids`; the products at positions not
// counted yet into `totals`. A row is one product: a product shown twice is
// a position read twice.
StoreResult<void> read_selected_range(Statement& stmt, const std::vector<NamedValue>& params, RowRange range,
                                      CountedRows& counted, std::vector<std::uint64_t>& ids, SelectionTotals& totals) {
  const auto [start, end] = range;
  if (end <= start) return {};  // nothing to read
  // The same statement serves all the ranges, so the filter's values and the window are bound anew
  // for this one. This relies on the reset below, because SQLite refuses to bind to a statement
  // that has been stepped and not reset.
  TAVO_TRY_SQL(detail::bind_named(stmt, params), cache_error);
  TAVO_TRY_SQL(stmt.bind_int64(":limit", clamp_to_int64(end - start)), cache_error);
  TAVO_TRY_SQL(stmt.bind_int64(":offset", clamp_to_int64(start)), cache_error);
  // Decided before this range is read: positions within one range are distinct, so a repeat can
  // come only from earlier ranges. The usual single range thus skips the map lookups, and the
  // position counter, which advances only when it is consulted.
  const bool overlaps = !counted.empty();
  std::uint64_t position = start;
  auto done = for_each_row(stmt, [&]() -> StoreResult<void> {
    std::uint64_t id = 0;
    std::int64_t quantity = 0;
    auto price = stmt.column_text_view(1);  // parsed in place: a selection may be the whole catalogue
    if (!price) return std::unexpected(cache_error(price.error()));
    if (auto read = stmt.column_into(0, id); !read) return std::unexpected(cache_error(read.error()));
    if (auto read = stmt.column_into(2, quantity); !read) return std::unexpected(cache_error(read.error()));
    // The id is kept even for a row counted before; only the totals leave repeats out. Ranges 0→3
    // and 2→5 over five rows or more give six ids but totals over five products.
    ids.push_back(id);
    if (overlaps && counted.contains(position++)) return {};
    return totals.add(*price, quantity);
  });
  if (!done) return done;
  TAVO_TRY_SQL(stmt.reset(), cache_error);
  // Recorded after the read, or this range's own rows would look already counted to the next
  // reader of the map. The range may extend past the last row, which does no harm because no row
  // is read at those positions.
  counted.add(range);
  return {};
}

// The hidden ids after the ranges' ones, each cached product among them
// into `totals` unless the ranges, or an earlier hidden id, already hold it.
// Hidden ids are usually few.
StoreResult<void> add_hidden(Statement& lookup, std::span<const std::uint64_t> hidden, std::vector<std::uint64_t>& ids,
                             SelectionTotals& totals) {
  // Starting from the ranges' ids makes one insert() test cover both kinds of repeat. Repeated ids
  // still go into the id list and are left out of the totals alone.
  std::unordered_set<std::uint64_t> seen(ids.begin(), ids.end());
  for (std::uint64_t id : hidden) {
    ids.push_back(id);
    if (!seen.insert(id).second) continue;
    TAVO_TRY_SQL(lookup.bind_uint64(1, id), cache_error);
    // An id without a cached product gives no row: it stays in the id list and adds nothing to the
    // count or sums.
    auto found = for_each_row(lookup, [&]() -> StoreResult<void> {
      std::string price;
      std::int64_t quantity = 0;
      if (auto read = lookup.read_row(price, quantity); !read) return std::unexpected(cache_error(read.error()));
      return totals.add(price, quantity);
    });
    if (!found) return found;
    // Needed before the next id can be bound to the same lookup.
    TAVO_TRY_SQL(lookup.reset(), cache_error);
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// Reads for planners

namespace {

// The snapshot of every row `stmt` gives (the snapshot columns).
StoreResult<std::vector<Snapshot>> read_snapshots(Statement& row) {
  std::vector<Snapshot> out;
  // These strings live outside the callback so their buffers can be reused from row to row. They
  // hold the decimals as text until they are parsed into the snapshot.
  std::string price;
  std::string wholesale_price;
  std::string tax_rate;
  std::optional<std::string> category_ids;
  auto done = for_each_row(row, [&]() -> StoreResult<void> {
    Snapshot snapshot;
    std::int64_t active = 0;
    if (auto read = row.read_row(snapshot.id, snapshot.reference, snapshot.name, price, wholesale_price, tax_rate,
                                 snapshot.quantity, active, snapshot.category_id, snapshot.ean13, snapshot.weight,
                                 category_ids);
        !read) {
      return std::unexpected(cache_error(read.error()));
    }
    snapshot.price = detail::lenient_decimal(price);
    snapshot.wholesale_price = detail::lenient_decimal(wholesale_price);
    snapshot.tax_rate = detail::lenient_decimal(tax_rate);
    snapshot.active = active != 0;
    // NULL means the product has no category link, and the snapshot's list is then left as it was
    // built.
    if (category_ids) snapshot.category_ids = tavo_base::parse_unsigned_list(*category_ids);
    out.push_back(std::move(snapshot));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

}  // namespace

StoreResult<std::vector<Snapshot>> Store::snapshots(std::span<const std::uint64_t> ids) {
  // The ids go through temp.sel rather than into the SQL, so the statement text stays the same for
  // any number of ids. As a result repeats collapse, uncached ids are missing from the result, and
  // snapshots come in id order, not in the order asked: match them by id, not by index.
  if (auto loaded = load_selection(ids); !loaded) return std::unexpected(loaded.error());
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  static const std::string sql =
      std::string(kSnapshotColumns) + "WHERE p.id IN (SELECT id FROM temp.sel) ORDER BY p.id";
  auto stmt = (*db)->cached(sql);
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  return read_snapshots(stmt->get());
}

StoreResult<std::vector<Snapshot>> Store::all_snapshots() {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  static const std::string sql = std::string(kSnapshotColumns) + "ORDER BY p.id";
  auto stmt = (*db)->cached(sql);
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  return read_snapshots(stmt->get());
}

StoreResult<std::vector<EanOwner>> Store::ean_used_by(std::string_view ean, std::span<const std::uint64_t> exclude) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto stmt = (*db)->cached("SELECT id, reference FROM products WHERE ean13 = ?1");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  TAVO_TRY_SQL(stmt->get().bind_text(1, ean), cache_error);
  std::vector<EanOwner> out;
  auto done = for_each_row(stmt->get(), [&]() -> StoreResult<void> {
    EanOwner owner;
    if (auto read = stmt->get().read_row(owner.id, owner.reference); !read) {
      return std::unexpected(cache_error(read.error()));
    }
    // Excluded products are filtered here rather than in SQL, which keeps one fixed statement. The
    // scan is linear for each owner found, which suits a short list; ean_owners() builds a set for
    // the same job.
    if (std::find(exclude.begin(), exclude.end(), owner.id) == exclude.end()) out.push_back(std::move(owner));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

StoreResult<std::vector<std::string>> Store::eans_with_prefix(std::string_view digits) {
  std::vector<std::string> out;
  // The range below holds only for digits, so anything else, and an empty prefix, returns no code
  // without touching the database.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return out;
  }
  // Every code under the prefix sorts between the prefix and the prefix
  // followed by ':', the character after '9'.
  const std::string upper = std::string(digits) + ':';
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  // For the prefix 200 the bounds are '200' and '200:'. The code 2009999999999 falls inside, since
  // '9' sorts before ':', while 2010000000000 falls outside. DISTINCT gives a code shared by
  // several products once.
  auto stmt = (*db)->cached("SELECT DISTINCT ean13 FROM products WHERE ean13 >= ?1 AND ean13 < ?2 ORDER BY ean13");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  TAVO_TRY_SQL(stmt->get().bind_text(1, digits), cache_error);
  TAVO_TRY_SQL(stmt->get().bind_text(2, upper), cache_error);
  auto done = for_each_row(stmt->get(), [&]() -> StoreResult<void> {
    std::string code;
    if (auto read = stmt->get().read_row(code); !read) return std::unexpected(cache_error(read.error()));
    out.push_back(std::move(code));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

StoreResult<std::vector<EanUse>> Store::ean_owners(std::span<const std::string> eans,
                                                   std::span<const std::uint64_t> exclude) {
  std::vector<EanUse> out;
  if (eans.empty()) return out;
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  // The codes travel as one JSON array, so a paste of a thousand codes is
  // one indexed read rather than a thousand.
  auto stmt = (*db)->cached(
      "SELECT ean13, id, reference FROM products WHERE ean13 IN (SELECT value FROM json_each(?1)) "
      "ORDER BY ean13, id");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  nlohmann::json codes = nlohmann::json::array();
  for (const std::string& ean : eans) codes.push_back(ean);
  // By default dump() throws on text that is not valid UTF-8. The replace handler substitutes such
  // bytes instead, so a badly encoded paste gives a code that is looked up like the others rather
  // than an exception.
  const std::string codes_text = codes.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  TAVO_TRY_SQL(stmt->get().bind_text(1, codes_text), cache_error);
  const std::unordered_set<std::uint64_t> left_out(exclude.begin(), exclude.end());
  auto done = for_each_row(stmt->get(), [&]() -> StoreResult<void> {
    EanUse use;
    if (auto read = stmt->get().read_row(use.ean, use.owner.id, use.owner.reference); !read) {
      return std::unexpected(cache_error(read.error()));
    }
    // The result has one entry per product, not per code: a code held by two products appears
    // twice, side by side thanks to the ORDER BY, and a code nobody holds does not appear.
    if (!left_out.contains(use.owner.id)) out.push_back(std::move(use));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

StoreResult<std::vector<CategoryNode>> Store::category_tree(std::span<const std::uint64_t> ids) {
  // Must come before the tree is read, because kCategoryTree counts against temp.sel. With no ids
  // the table is emptied, and the selected counts are 0.
  if (auto loaded = load_selection(ids); !loaded) return std::unexpected(loaded.error());
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto stmt = (*db)->cached(kCategoryTree);
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  std::vector<CategoryNode> out;
  auto done = for_each_row(stmt->get(), [&]() -> StoreResult<void> {
    const Statement& row = stmt->get();
    CategoryNode node;
    std::int64_t active = 0;
    std::int64_t is_root = 0;
    if (auto read = row.read_row(node.id, node.parent_id, node.name); !read) {
      return std::unexpected(cache_error(read.error()));
    }
    // The first three columns are read together; from here on, indexes follow kCategoryTree's
    // order. Depth and position are narrower than SQLite's integers and go through the range
    // check, so a bad value fails the whole tree instead of wrapping.
    auto depth = read_uint32(row, 3, "depth");
    if (!depth) return std::unexpected(depth.error());
    auto position = read_uint32(row, 4, "position");
    if (!position) return std::unexpected(position.error());
    node.depth = *depth;
    node.position = *position;
    if (auto read = row.column_into(5, active); !read) return std::unexpected(cache_error(read.error()));
    if (auto read = row.column_into(6, is_root); !read) return std::unexpected(cache_error(read.error()));
    if (auto read = row.column_into(7, node.selected); !read) return std::unexpected(cache_error(read.error()));
    if (auto read = row.column_into(8, node.products); !read) return std::unexpected(cache_error(read.error()));
    node.active = active != 0;
    node.is_root = is_root != 0;
    out.push_back(std::move(node));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

StoreResult<StockReport> Store::stock_report() {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  StockReport report;
  {
    auto stmt = (*db)->prepare("SELECT 'Total', " + std::string(kStockColumns) + " FROM products");
    if (!stmt) return std::unexpected(cache_error(stmt.error()));
    auto row = stmt->step();
    if (!row) return std::unexpected(cache_error(row.error()));
    // An aggregate without GROUP BY gives exactly one row, even over an empty table, so a missing
    // row is an error and not an empty stock.
    if (!*row) return std::unexpected(cache_error("le total du stock n'a pas de ligne"));
    auto total = read_stock_line(*stmt);
    if (!total) return std::unexpected(total.error());
    report.total = std::move(*total);
  }
  // ORDER BY counts columns from 1: label, count, active, units, then cost. Number 5 is therefore
  // the stock value at cost, highest first, and adding a column before it in kStockColumns would
  // change the sort without any error. Grouping uses the product's own category column, so a
  // product falls in one line.
  auto stmt = (*db)->prepare("SELECT category, " + std::string(kStockColumns) +
                             " FROM products GROUP BY category ORDER BY 5 DESC");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  auto done = for_each_row(*stmt, [&]() -> StoreResult<void> {
    auto line = read_stock_line(*stmt);
    if (!line) return std::unexpected(line.error());
    report.by_category.push_back(std::move(*line));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return report;
}

// ---------------------------------------------------------------------------
// Grid reads

StoreResult<std::uint64_t> Store::matching_count(const Filter& filter, const std::vector<NamedValue>& params) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto version = (*db)->data_version();
  if (!version) return std::unexpected(cache_error(version.error()));
  // The key is built from the filter's own parameters. The window's :limit and :offset must not be
  // among them, or each page of one query would get its own count.
  std::string key = count_key(filter.where_sql, params);
  auto kept = std::find_if(kept_counts_.begin(), kept_counts_.end(),
                           [&](const KeptCount& count) { return count.query == key; });
  // A kept count answers while the database's data version equals the one it was read at. Once the
  // version differs, the query is counted again and its entry replaced.
  if (kept != kept_counts_.end() && kept->data_version == *version) return kept->total;

  // Prepared each time: the count text varies with every filter and would
  // only crowd the statement cache out.
  auto count = (*db)->prepare(grid_sql::count(filter));
  if (!count) return std::unexpected(cache_error(count.error()));
  TAVO_TRY_SQL(detail::bind_named(*count, params), cache_error);
  auto row = count->step();
  if (!row) return std::unexpected(cache_error(row.error()));
  if (!*row) return std::unexpected(cache_error("COUNT(*) sans ligne"));
  auto total = count->column_uint64(0);
  if (!total) return std::unexpected(cache_error(total.error()));

  // Dropping the query's outdated entry first frees its place, so refreshing it does not push out
  // another query. Beyond that the front entry goes, which is the oldest stored: a hit does not
  // move an entry, so a ninth query evicts the first one counted, however often it was used.
  if (kept != kept_counts_.end()) kept_counts_.erase(kept);
  if (kept_counts_.size() >= kKeptCounts) kept_counts_.erase(kept_counts_.begin());
  kept_counts_.push_back(KeptCount{std::move(key), *version, *total});
  return *total;
}

StoreResult<GridPage> Store::read_page(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  if (auto refused = check_search(query.search)) return std::unexpected(std::move(*refused));
  Filter filter = Filter::from(query);
  auto params = filter.params();

  GridPage page;
  // The total covers all rows the filter matches, not just this window. It must be read before the
  // window's parameters are added below, since they would otherwise enter the count's key and its
  // bindings.
  auto total = matching_count(filter, params);
  if (!total) return std::unexpected(total.error());
  page.total = *total;

  params.push_back({":limit", clamp_to_int64(limit)});
  params.push_back({":offset", clamp_to_int64(offset)});
  auto stmt = (*db)->cached(grid_sql::page(filter));
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  TAVO_TRY_SQL(detail::bind_named(stmt->get(), params), cache_error);
  // query_all() passes the largest 64-bit value as its limit, and reserving that much would throw.
  // The cap bounds the advance room, not the number of rows read.
  page.rows.reserve(std::min<std::uint64_t>(limit, kGridPageCap));
  auto done = for_each_row(stmt->get(), [&] { return read_grid_row(stmt->get(), page.rows.emplace_back()); });
  if (!done) return std::unexpected(done.error());
  return page;
}

// Gives the query's whole id order, or nullptr when the caller should step through the rows
// itself. KeptOnly never reads an order, SecondDeep reads it at the second deep request in a row
// for the same query and data version, and Now reads it at once. The pointer leads into
// kept_orders_, so use it before the next call, which may add or erase entries.
StoreResult<KeptOrder*> Store::kept_order(const Filter& filter, const std::vector<NamedValue>& params, OrderRead when) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto version = (*db)->data_version();
  if (!version) return std::unexpected(cache_error(version.error()));
  // The sort is part of this key, unlike the count's: two sorts of one filter share their total
  // but not their order.
  std::string key = count_key(filter.where_sql, params) + '\0' + filter.order_terms;
  auto kept = std::find_if(kept_orders_.begin(), kept_orders_.end(),
                           [&](const KeptOrder& order) { return order.query() == key; });
  if (kept != kept_orders_.end() && kept->serves(key, *version)) return &*kept;
  if (when == OrderRead::KeptOnly) return nullptr;
  if (when == OrderRead::SecondDeep) {
    // A single jump deep costs one pass over the rows before it, as reading
    // the whole order would; a second one shows the user is working there.
    const bool again = stepped_deep_ && stepped_deep_->first == key && stepped_deep_->second == *version;
    if (!again) {
      // One query is remembered at a time. A first request at row 5000 is noted and stepped; the
      // same query at row 7000 then reads the order. A deep request for another query in between
      // replaces the note, and the count of two starts over.
      stepped_deep_.emplace(std::move(key), *version);
      return nullptr;
    }
  }
  // The note is cleared before the read, so if the read fails, the next deep request counts as a
  // first one again.
  stepped_deep_.reset();

  auto stmt = (*db)->cached(grid_sql::order(filter));
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  TAVO_TRY_SQL(detail::bind_named(stmt->get(), params), cache_error);
  auto ids = read_ids(stmt->get());
  if (!ids) return std::unexpected(ids.error());

  // Same replacement as for the counts: the query's outdated order goes first, then the oldest
  // stored if there is still no room.
  if (kept != kept_orders_.end()) kept_orders_.erase(kept);
  if (kept_orders_.size() >= kKeptOrders) kept_orders_.erase(kept_orders_.begin());
  return &kept_orders_.emplace_back(std::move(key), *version, std::move(*ids));
}

StoreResult<GridPage> Store::page_in_order(const KeptOrder& order, std::uint64_t offset, std::uint64_t limit) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto stmt = (*db)->cached(grid_sql::row());
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  GridPage page;
  page.total = order.total();
  // The order holds ids alone, so the window is a slice of it and the rows are fetched one by one
  // by id. The cost depends on the window's size and not on how deep it lies, and the total comes
  // from the order without a count query.
  const auto ids = order.window(offset, limit);
  page.rows.reserve(ids.size());
  for (const std::uint64_t id : ids) {
    TAVO_TRY_SQL(stmt->get().bind_uint64(1, id), cache_error);
    auto found = stmt->get().step();
    if (!found) return std::unexpected(cache_error(found.error()));
    // The order is only kept for the content it was read from.
    if (!*found) return std::unexpected(cache_error("produit " + std::to_string(id) + " absent de l'ordre gardé"));
    if (auto read = read_grid_row(stmt->get(), page.rows.emplace_back()); !read) return std::unexpected(read.error());
    // The same one-row statement serves the next id, which cannot be bound until it is reset.
    TAVO_TRY_SQL(stmt->get().reset(), cache_error);
  }
  return page;
}

StoreResult<GridPage> Store::query(const GridQuery& query) {
  const std::uint64_t limit = std::min(query.limit, kGridPageCap);
  if (auto refused = check_search(query.search)) return std::unexpected(std::move(*refused));
  const Filter filter = Filter::from(query);
  // An offset of 1999 uses an order that is already kept but never causes one to be read; from
  // 2000 on, a repeated request may. Either way the rows come from the same filter and the same
  // capped limit, so the page does not depend on the path taken.
  auto order =
      kept_order(filter, filter.params(), query.offset >= kDeepWindow ? OrderRead::SecondDeep : OrderRead::KeptOnly);
  if (!order) return std::unexpected(order.error());
  if (*order != nullptr) return page_in_order(**order, query.offset, limit);
  return read_page(query, query.offset, limit);
}

StoreResult<GridPage> Store::query_all(const GridQuery& query) {
  // The limit is clamped to SQLite's largest integer on binding, so the page cap of query() does
  // not apply and all matching rows come back in one page.
  return read_page(query, 0, std::numeric_limits<std::uint64_t>::max());
}

StoreResult<std::vector<std::uint64_t>> Store::ids_at(const GridQuery& query, std::span<const RowRange> ranges) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  if (auto refused = check_search(query.search)) return std::unexpected(std::move(*refused));
  Filter filter = Filter::from(query);
  auto params = filter.params();
  // One deep range is enough to ask for the whole order, as it then serves all the ranges: with
  // 0→50 and 2500→2600 both are sliced from it. Empty ranges do not count, because they read
  // nothing.
  const bool deep = std::any_of(ranges.begin(), ranges.end(), [](const RowRange& range) {
    return range.first >= kDeepWindow && range.second > range.first;
  });
  auto order = kept_order(filter, params, deep ? OrderRead::SecondDeep : OrderRead::KeptOnly);
  if (!order) return std::unexpected(order.error());
  std::vector<std::uint64_t> out;
  if (*order != nullptr) {
    // Ids follow the ranges as given, not sorted or merged, so overlapping ranges repeat ids. The
    // stepping path below gives the same result.
    for (const auto& [start, end] : ranges) {
      if (end <= start) continue;  // nothing to read
      const auto ids = (*order)->window(start, end - start);
      out.insert(out.end(), ids.begin(), ids.end());
    }
    return out;
  }
  auto stmt = (*db)->cached(grid_sql::ids(filter));
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  for (const auto& [start, end] : ranges) {
    if (end <= start) continue;  // nothing to read
    TAVO_TRY_SQL(detail::bind_named(stmt->get(), params), cache_error);
    TAVO_TRY_SQL(stmt->get().bind_int64(":limit", clamp_to_int64(end - start)), cache_error);
    TAVO_TRY_SQL(stmt->get().bind_int64(":offset", clamp_to_int64(start)), cache_error);
    auto ids = read_ids(stmt->get());
    if (!ids) return std::unexpected(ids.error());
    // The statement is reused for the next range, whose values cannot be bound before this reset.
    TAVO_TRY_SQL(stmt->get().reset(), cache_error);
    out.insert(out.end(), ids->begin(), ids->end());
  }
  return out;
}

StoreResult<RowPositions> Store::positions(const GridQuery& query, std::span<const std::uint64_t> ids) {
  if (auto loaded = load_selection(ids); !loaded) return std::unexpected(loaded.error());
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  if (auto refused = check_search(query.search)) return std::unexpected(std::move(*refused));
  Filter filter = Filter::from(query);
  // Read from the whole order, which the grid's next deep windows and
  // positions of the same query reuse.
  auto order = kept_order(filter, filter.params(), OrderRead::Now);
  if (!order) return std::unexpected(order.error());
  RowPositions out;
  for (std::uint64_t id : ids) {
    if (auto row = (*order)->position(id)) {
      out.positions.push_back(*row);
    } else {
      // An id is hidden when the query's rows do not include it, whether it is filtered out or not
      // cached at all. Hidden ids keep the order and repeats of the input, while positions are
      // sorted and made unique: rows 7, 3, 7 become 3, 7.
      out.hidden.push_back(id);
    }
  }
  // An id given twice is one product, at one row.
  std::sort(out.positions.begin(), out.positions.end());
  out.positions.erase(std::unique(out.positions.begin(), out.positions.end()), out.positions.end());
  return out;
}

StoreResult<void> Store::load_selection(std::span<const std::uint64_t> ids) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto tx = sqlite::Transaction::begin(**db);
  if (!tx) return std::unexpected(cache_error(tx.error()));
  // Each call replaces the previous selection, so a reader must run its query before anything
  // loads another one. The table is temporary, hence visible to this connection alone: the filling
  // and the reading have to go through the same one.
  TAVO_TRY_SQL((*db)->exec("CREATE TEMP TABLE IF NOT EXISTS sel (id INTEGER PRIMARY KEY); DELETE FROM temp.sel;"),
               cache_error);
  {
    // OR IGNORE drops repeated ids at the primary key, which is what lets readers treat temp.sel
    // as a set. The block gives up the insert statement before the commit. Sharing one transaction
    // spares a commit per id and keeps a half-filled list from replacing the old one.
    auto insert = (*db)->cached("INSERT OR IGNORE INTO temp.sel (id) VALUES (?1)");
    if (!insert) return std::unexpected(cache_error(insert.error()));
    for (std::uint64_t id : ids) {
      TAVO_TRY_SQL(insert->get().bind_uint64(1, id), cache_error);
      TAVO_TRY_SQL(insert->get().run(), cache_error);
    }
  }
  TAVO_TRY_SQL(tx->commit(), cache_error);  // a failed commit is rolled back by the guard
  return {};
}

StoreResult<SelectionStats> Store::selection_stats(std::span<const std::uint64_t> ids) {
  if (auto loaded = load_selection(ids); !loaded) return std::unexpected(loaded.error());
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto stmt = (*db)->cached("SELECT price, quantity FROM products WHERE id IN (SELECT id FROM temp.sel)");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  // Because temp.sel holds an id once and joins on cached products, the totals need no check for
  // repeats here. Ids 4, 4 and 9 with 9 not cached give a count of 1.
  SelectionTotals totals;
  auto done = for_each_row(stmt->get(), [&]() -> StoreResult<void> {
    std::string price;
    std::int64_t quantity = 0;
    if (auto read = stmt->get().read_row(price, quantity); !read) return std::unexpected(cache_error(read.error()));
    return totals.add(price, quantity);
  });
  if (!done) return std::unexpected(done.error());
  return totals.stats();
}

StoreResult<RangeSelection> Store::selection_at(const GridQuery& query, std::span<const RowRange> ranges,
                                                std::span<const std::uint64_t> hidden) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  if (auto refused = check_search(query.search)) return std::unexpected(std::move(*refused));
  Filter filter = Filter::from(query);
  auto params = filter.params();
  auto stmt = (*db)->cached(grid_sql::selection(filter));
  if (!stmt) return std::unexpected(cache_error(stmt.error()));

  RangeSelection out;
  SelectionTotals totals;
  CountedRows counted;
  std::uint64_t wanted = 0;
  // Serves as a size hint for the reserve below. Ranges are counted as asked, overlaps and rows
  // past the end included, so a range of a billion rows asks for 1048576 places and the vector
  // grows from there if needed.
  for (const auto& [start, end] : ranges) wanted += end > start ? end - start : 0;
  out.ids.reserve(std::min<std::uint64_t>(wanted, kReservedSelection) + hidden.size());
  // The ranges must be read before the hidden ids, because add_hidden() checks its ids against
  // those already collected. The ids thus come range by range, then the hidden ones, while a
  // single SelectionTotals runs through both steps.
  for (const auto& range : ranges) {
    if (auto read = read_selected_range(stmt->get(), params, range, counted, out.ids, totals); !read) {
      return std::unexpected(read.error());
    }
  }
  if (!hidden.empty()) {
    auto lookup = (*db)->cached("SELECT price, quantity FROM products WHERE id = ?1");
    if (!lookup) return std::unexpected(cache_error(lookup.error()));
    if (auto added = add_hidden(lookup->get(), hidden, out.ids, totals); !added) return std::unexpected(added.error());
  }
  auto stats = totals.stats();
  if (!stats) return std::unexpected(stats.error());
  out.stats = std::move(*stats);
  return out;
}

StoreResult<std::vector<std::uint64_t>> Store::all_ids() {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  auto stmt = (*db)->cached("SELECT id FROM products ORDER BY id");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  return read_ids(stmt->get());
}

StoreResult<std::vector<std::uint64_t>> Store::ids_in_category(std::uint64_t category_id) {
  auto db = connection();
  if (!db) return std::unexpected(db.error());
  // Matches the product's own category_id column, not the links in product_categories that
  // category_tree() counts, so the number of ids can differ from the tree's. No order is asked
  // for, and callers should not rely on one.
  auto stmt = (*db)->cached("SELECT id FROM products WHERE category_id = ?1");
  if (!stmt) return std::unexpected(cache_error(stmt.error()));
  TAVO_TRY_SQL(stmt->get().bind_uint64(1, category_id), cache_error);
  return read_ids(stmt->get());
}

}  // namespace tavo_store
