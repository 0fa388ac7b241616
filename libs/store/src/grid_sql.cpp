#include "tavo_store/grid_sql.hpp"

#include <string_view>

namespace tavo_store::grid_sql {

std::string count(const Filter& filter) {
  // Counting visits every match. Through an index, each match is also a
  // lookup of its row whenever a second test needs a column the index lacks
  // (five times the cost of reading the table in order, when most rows
  // match); a single test is answered by its index alone, or by the ids of
  // a search or a category, which stay usable either way.
  const char* table = filter.tests > 1 ? "products NOT INDEXED " : "products ";
  return std::string("SELECT COUNT(*) FROM ") + table + filter.where_sql;
}

namespace {

constexpr std::string_view kRowColumns =
    "SELECT id, reference, name, category, price, price_ttc, wholesale_price, margin, quantity, ean13, "
    "active, image_id\n             FROM products ";

}  // namespace

std::string page(const Filter& filter) {
  return std::string(kRowColumns) + filter.where_sql + " " + filter.order_by + " LIMIT :limit OFFSET :offset";
}

std::string row() { return std::string(kRowColumns) + "WHERE id = ?1"; }

std::string order(const Filter& filter) {
  // Every match is read, so the same reasoning as the count's holds; the
  // sort of a table scan costs less than a row lookup per match.
  const char* table = filter.tests > 1 ? "products NOT INDEXED " : "products ";
  return std::string("SELECT id FROM ") + table + filter.where_sql + " " + filter.order_by;
}

std::string ids(const Filter& filter) {
  return "SELECT id FROM products " + filter.where_sql + " " + filter.order_by + " LIMIT :limit OFFSET :offset";
}

std::string selection(const Filter& filter) {
  return "SELECT id, price, quantity FROM products " + filter.where_sql + " " + filter.order_by +
         " LIMIT :limit OFFSET :offset";
}

std::string positions(const Filter& filter) {
  return "WITH ordered AS (SELECT id, ROW_NUMBER() OVER (ORDER BY " + filter.order_terms +
         ") - 1 AS pos FROM products " + filter.where_sql +
         ")\n             SELECT id, pos FROM ordered WHERE id IN (SELECT id FROM temp.sel) ORDER BY pos";
}

}  // namespace tavo_store::grid_sql
