// The sales report: seven statements over the cached orders, run one after
// the other on the same connection so that they see the same content.

#include "tavo_store/sales_report.hpp"

#include <string>

#include "store_internal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_store/sales_store.hpp"

namespace tavo_store::sales {

namespace json = tavo_base::json;

// The pointer argument serves to pick the overload by type and is not read. The description is
// built at the first call and shared by later ones.
const json::Kind& tavo_json_kind(const ReportLine*) {
  static const json::Record<ReportLine> kind{
      "ReportLine", json::field("key", &ReportLine::key), json::field("label", &ReportLine::label),
      json::field("orders", &ReportLine::orders), json::field("revenue", &ReportLine::revenue)};
  return kind;
}

// The JSON names are given apart from the members, such as "byDay" for by_day, so renaming a
// member leaves the written report unchanged.
const json::Kind& tavo_json_kind(const SalesReport*) {
  static const json::Record<SalesReport> kind{"SalesReport",
                                              json::field("orders", &SalesReport::orders),
                                              json::field("revenue", &SalesReport::revenue),
                                              json::field("customers", &SalesReport::customers),
                                              json::field("byDay", &SalesReport::by_day),
                                              json::field("byPayment", &SalesReport::by_payment),
                                              json::field("byCountry", &SalesReport::by_country),
                                              json::field("byCarrier", &SalesReport::by_carrier),
                                              json::field("byState", &SalesReport::by_state),
                                              json::field("topCustomers", &SalesReport::top_customers)};
  return kind;
}

namespace {

using detail::sales_error;

// A missing or null totalPaid stays NULL through the cast and SUM skips it, so a group made up of
// such orders has a NULL revenue, read below as 0.
constexpr std::string_view kRevenue = "CAST(json_extract(row, '$.totalPaid') AS REAL)";
// Compares the first ten characters as text, both ends included: an order stamped 18:20 on the
// last day still counts, because its time is cut off first.
constexpr std::string_view kInPeriod = "substr(date, 1, 10) BETWEEN ?1 AND ?2";

// One breakdown of the report: the vector it fills, the SQL of its key and label, whether the
// chosen states restrict it, and its sort and cut. The texts are pasted into the statement, so
// they must stay constants.
struct Grouping {
  std::vector<ReportLine> SalesReport::* target;
  std::string_view key;
  std::string_view label;
  bool by_chosen_states;
  std::string_view order;
  int limit;
};

// In SQL, || gives NULL when either name is NULL, and that label ends up empty. The name is not
// aggregated, so SQLite takes it from one order of the group.
constexpr std::string_view kCustomerName = "json_extract(row, '$.firstname') || ' ' || json_extract(row, '$.lastname')";

// "4 DESC" sorts on the fourth result column, the revenue, and "3 DESC" on the order count, so
// moving a column of the SELECT changes the sort. The limit cuts after sorting: top_customers
// keeps the 20 highest revenues, by_day the 4000 earliest days.
const Grouping kGroupings[] = {
    {&SalesReport::by_day, "substr(date, 1, 10)", "substr(date, 1, 10)", true, "k", 4000},
    {&SalesReport::by_payment, "json_extract(row, '$.payment')", "json_extract(row, '$.payment')", true, "4 DESC", 50},
    {&SalesReport::by_country, "json_extract(row, '$.country')", "json_extract(row, '$.country')", true, "4 DESC", 50},
    {&SalesReport::by_carrier, "json_extract(row, '$.carrierId')", "''", true, "4 DESC", 50},
    {&SalesReport::by_state, "state_id", "''", false, "3 DESC", 50},
    {&SalesReport::top_customers, "customer_id", kCustomerName, true, "4 DESC", 20},
};

// A group key as text: texts unchanged, integers in decimal, anything else
// (NULL, a real, a blob) empty.
std::string key_text(const sqlite::Statement& stmt, int column) {
  // Orders whose row lacks the field have a NULL key; GROUP BY puts them in one group, which
  // becomes a single line with an empty key.
  switch (stmt.column_type(column)) {
    case sqlite::ColumnType::text: return stmt.column_text(column).value_or("");
    case sqlite::ColumnType::integer: return std::to_string(stmt.column_int64(column).value_or(0));
    default: return {};
  }
}

// Each statement given here must use both ?1 and ?2, as kInPeriod does, or a bind fails.
SalesResult<sqlite::Statement> prepare_period(sqlite::Database& db, const std::string& sql, std::string_view from,
                                              std::string_view to) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(sales_error(stmt.error()));
  TAVO_TRY_SQL(stmt->bind_text(1, from), sales_error);
  TAVO_TRY_SQL(stmt->bind_text(2, to), sales_error);
  return std::move(*stmt);
}

}  // namespace

SalesResult<SalesReport> SalesStore::sales_report(std::string_view from, std::string_view to,
                                                  std::span<const std::uint64_t> states) {
  // Numbers written here, never outside text; "0" matches no state.
  std::string state_list;
  for (const auto id : states) {
    if (!state_list.empty()) state_list += ',';
    state_list += std::to_string(id);
  }
  if (state_list.empty()) state_list = "0";

  SalesReport report;
  {
    auto totals = prepare_period(db_,
                                 "SELECT COUNT(*), ROUND(IFNULL(SUM(" + std::string(kRevenue) +
                                     "), 0), 2), "
                                     "COUNT(DISTINCT customer_id) FROM orders WHERE " +
                                     std::string(kInPeriod) + " AND state_id IN (" + state_list + ")",
                                 from, to);
    if (!totals) return std::unexpected(std::move(totals.error()));
    // An aggregate without GROUP BY yields one row even when no order matches, so a failed step is
    // the one case to check.
    auto row = totals->step();
    if (!row) return std::unexpected(sales_error(row.error()));
    TAVO_TRY_SQL(totals->read_row(report.orders, report.revenue, report.customers), sales_error);
  }

  for (const Grouping& grouping : kGroupings) {
    // by_state skips the state filter, so its lines may add up to more than the totals above.
    const std::string state_condition = grouping.by_chosen_states ? " AND state_id IN (" + state_list + ")" : "";
    const std::string sql = "SELECT " + std::string(grouping.key) + " k, " + std::string(grouping.label) +
                            " l, COUNT(*), ROUND(SUM(" + std::string(kRevenue) + "), 2) FROM orders WHERE " +
                            std::string(kInPeriod) + state_condition + " GROUP BY k ORDER BY " +
                            std::string(grouping.order) + " LIMIT " + std::to_string(grouping.limit);
    auto stmt = prepare_period(db_, sql, from, to);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    auto& lines = report.*grouping.target;
    for (;;) {
      auto more = stmt->step();
      if (!more) return std::unexpected(sales_error(more.error()));
      if (!*more) break;
      ReportLine line;
      line.key = key_text(*stmt, 0);
      // column_text refuses a numeric label, which becomes empty, while key_text still writes that
      // number as the key.
      line.label = stmt->column_type(1) == sqlite::ColumnType::null ? "" : stmt->column_text(1).value_or("");
      line.orders = stmt->column_uint64(2).value_or(0);
      line.revenue = stmt->column_type(3) == sqlite::ColumnType::null ? 0.0 : stmt->column_double(3).value_or(0.0);
      lines.push_back(std::move(line));
    }
  }
  return report;
}

}  // namespace tavo_store::sales
