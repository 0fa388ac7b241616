// A full sales synchronisation at the size of a large shop: 100,000 generated
// orders (with their lines on the shop) and 25,000 customers from the
// in-process fake shop over loopback, through the webservice connector, into
// a real sales cache file, beside floors measured in the same run:
//   - raw GETs of the same pages through the same HTTP client, no decoding;
//   - a plain prepared-statement insert of the same rows into the same
//     schema, one transaction per page, row texts rendered beforehand.
// Peak memory is the process's resident high-water mark over each phase
// (reset through /proc/self/clear_refs before it) above its resident size at
// the phase's start, so the fake shop's own data and the rows kept for the
// floors count in neither.
// Then the sales report over a year beside its seven statements run bare on
// the same connection (prepared, stepped through, nothing read).
// Run by hand in a Release build; prints its figures.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tavo_base/json.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_engine/sales_sync.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "tavo_fakeshop/seed.hpp"
#include "tavo_store/sales_store.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tavo_store::sales::SalesStore;

// Each measurement is repeated this many times; the best time is kept, but the highest memory
// peak.
constexpr int kRounds = 3;
constexpr std::uint64_t kOrders = 100'000;
constexpr std::uint64_t kCustomers = 25'000;
constexpr std::uint64_t kProducts = 2'000;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Resident high-water mark in MiB since the last reset.
double peak_mib() {
  // Reads a line such as "VmHWM:   204800 kB": substr(6) drops the label, stod skips the blanks
  // and stops at the unit, and 204800 / 1024 gives 200 MiB. Without /proc no line is read and the
  // result is -1.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}
// Same parsing for the resident size at this moment, which serves as the baseline of a phase.
double current_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}
// Writing 5 makes Linux set the high-water mark back to the current resident size. The temporary
// stream is flushed and closed when the statement ends, so the reset is done before the next line
// runs.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Accepts the codes that mean success for exec, prepare and step. sqlite3_errmsg describes the
// latest call on the connection, so a result must be checked before db is used again.
bool check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

struct Rows {
  std::vector<tavo_connector::OrderRow> orders;
  std::vector<tavo_connector::CustomerRow> customers;
};

// The floor for the writes: the same rows into the same schema, statements
// prepared once, row texts rendered before the clock starts.
double plain_insert(const std::filesystem::path& path, const Rows& rows) {
  {
    // The inner scope closes the store before the bare connection below opens the same file.
    auto created = SalesStore::open(path);  // the schema, nothing else
    if (!created) return -1;
  }
  // These strings must outlive the insert loops, because the bindings point into them.
  std::vector<std::string> order_text;
  std::vector<std::string> customer_text;
  for (const auto& order : rows.orders) order_text.push_back(tavo_base::json::write(order));
  for (const auto& customer : rows.customers) customer_text.push_back(tavo_base::json::write(customer));

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return -1;
  // With WAL and NORMAL a commit does not wait for a disk sync each time, which keeps one
  // transaction per page cheap. The synchronous setting belongs to the connection, so it has to be
  // set on this one.
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_stmt* order_insert = nullptr;
  sqlite3_stmt* customer_insert = nullptr;
  bool ok =
      check(sqlite3_prepare_v2(db,
                               "INSERT INTO orders (id, date, state_id, customer_id, row) VALUES (?1, ?2, ?3, ?4, ?5)",
                               -1, &order_insert, nullptr),
            db, "prepare") &&
      check(sqlite3_prepare_v2(db, "INSERT INTO customers (id, row) VALUES (?1, ?2)", -1, &customer_insert, nullptr),
            db, "prepare");
  const auto page = tavo_engine::sales::kSalesPageSize;
  const auto start = Clock::now();
  // The min below cuts the last page: 250 rows in pages of 100 would make batches of 100, 100 and
  // 50.
  for (std::size_t first = 0; ok && first < rows.orders.size(); first += page) {
    ok = check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (std::size_t i = first; ok && i < std::min(rows.orders.size(), first + page); ++i) {
      const auto& order = rows.orders[i];
      sqlite3_bind_int64(order_insert, 1, static_cast<sqlite3_int64>(order.id));
      // SQLITE_STATIC tells SQLite not to copy the text, so the row must stay unchanged until the
      // step is done.
      sqlite3_bind_text(order_insert, 2, order.date.data(), static_cast<int>(order.date.size()), SQLITE_STATIC);
      sqlite3_bind_int64(order_insert, 3, static_cast<sqlite3_int64>(order.state_id));
      sqlite3_bind_int64(order_insert, 4, static_cast<sqlite3_int64>(order.customer_id));
      sqlite3_bind_text(order_insert, 5, order_text[i].data(), static_cast<int>(order_text[i].size()), SQLITE_STATIC);
      ok = check(sqlite3_step(order_insert), db, "insert order");
      // A statement must be reset before it can be bound for the next row. This comes after the
      // check, which has read the error text by then.
      sqlite3_reset(order_insert);
    }
    // After a failed insert the commit is skipped, and closing the connection rolls the open
    // transaction back.
    ok = ok && check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  for (std::size_t first = 0; ok && first < rows.customers.size(); first += page) {
    ok = check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (std::size_t i = first; ok && i < std::min(rows.customers.size(), first + page); ++i) {
      sqlite3_bind_int64(customer_insert, 1, static_cast<sqlite3_int64>(rows.customers[i].id));
      sqlite3_bind_text(customer_insert, 2, customer_text[i].data(), static_cast<int>(customer_text[i].size()),
                        SQLITE_STATIC);
      ok = check(sqlite3_step(customer_insert), db, "insert customer");
      sqlite3_reset(customer_insert);
    }
    ok = ok && check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  // Taken before the close, so a checkpoint of the log into the database file at that point is not
  // counted.
  const double elapsed = seconds_since(start);
  // Statements go first, since sqlite3_close refuses a connection that still has some; finalizing
  // a null one does nothing.
  sqlite3_finalize(order_insert);
  sqlite3_finalize(customer_insert);
  sqlite3_close(db);
  return ok ? elapsed : -1;
}

// The report's seven statements, as the store writes them, run bare: each
// prepared, bound and stepped to its end without reading a column.
std::vector<std::string> report_statements(const std::string& states) {
  const std::string revenue = "CAST(json_extract(row, '$.totalPaid') AS REAL)";
  // Only the first ten characters are compared, so an order at any hour of the last day is
  // included. Year-month-day text sorts in date order.
  const std::string period = "substr(date, 1, 10) BETWEEN ?1 AND ?2";
  // The list is pasted into the SQL, unlike the two bound dates, so it must already be numbers
  // separated by commas.
  const std::string chosen = " AND state_id IN (" + states + ")";
  // SUM over no rows is NULL, hence the IFNULL in the totals. The groups below have no such need:
  // a group exists only if it has a row.
  std::vector<std::string> out = {"SELECT COUNT(*), ROUND(IFNULL(SUM(" + revenue +
                                  "), 0), 2), COUNT(DISTINCT customer_id) "
                                  "FROM orders WHERE " +
                                  period + chosen};
  // The field chosen says whether the state filter applies. In order, the numbers 3 and 4 are
  // result positions: the count and the revenue.
  struct Group {
    const char *key, *label;
    bool chosen;
    const char* order;
    int limit;
  };
  // Days come in date order, the other groups largest first. The grouping by state leaves the
  // filter out, so orders in unpaid states are counted there too.
  const Group groups[] = {
      {"substr(date, 1, 10)", "substr(date, 1, 10)", true, "k", 4000},
      {"json_extract(row, '$.payment')", "json_extract(row, '$.payment')", true, "4 DESC", 50},
      {"json_extract(row, '$.country')", "json_extract(row, '$.country')", true, "4 DESC", 50},
      {"json_extract(row, '$.carrierId')", "''", true, "4 DESC", 50},
      {"state_id", "''", false, "3 DESC", 50},
      {"customer_id", "json_extract(row, '$.firstname') || ' ' || json_extract(row, '$.lastname')", true, "4 DESC", 20},
  };
  for (const auto& g : groups) {
    // The label is neither grouped nor aggregated; SQLite takes it from one row of the group, so a
    // customer's name comes from one of their orders.
    out.push_back(std::string("SELECT ") + g.key + " k, " + g.label + " l, COUNT(*), ROUND(SUM(" + revenue +
                  "), 2) FROM orders WHERE " + period + (g.chosen ? chosen : "") + " GROUP BY k ORDER BY " + g.order +
                  " LIMIT " + std::to_string(g.limit));
  }
  return out;
}

double bare_report(const std::filesystem::path& path, const std::vector<std::string>& statements,
                   const std::string& from, const std::string& to) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return -1;
  bool ok = true;
  // The time includes preparing the statements but not opening the file.
  const auto start = Clock::now();
  for (const auto& sql : statements) {
    sqlite3_stmt* stmt = nullptr;
    ok = ok && check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db, "prepare report");
    // Also stops after a failed step: the short-circuit above then prepares nothing.
    if (!ok) break;
    sqlite3_bind_text(stmt, 1, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, to.data(), static_cast<int>(to.size()), SQLITE_STATIC);
    int rc;
    // The code that ends this loop is SQLITE_DONE or an error, which the check below tells apart.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    ok = check(rc, db, "step report");
    sqlite3_finalize(stmt);
  }
  const double elapsed = seconds_since(start);
  sqlite3_close(db);
  return ok ? elapsed : -1;
}

// Every page of orders and of customers through the connector, once: the
// rows for the insert floor and the URLs for the raw GETs.
bool read_pages(tavo_conn_webservice::WebserviceConnector& connector, Rows& rows, std::vector<std::string>& urls) {
  const auto page = tavo_engine::sales::kSalesPageSize;
  // Pages follow a cursor: each request asks for the rows after the id given by the previous page,
  // starting from 0.
  for (std::uint64_t after = 0;;) {
    // Carries the same cursor, page size and days as the connector call below, so the raw GETs
    // later fetch the same pages.
    urls.push_back(connector.module_url("tavo_orders?after_id=" + std::to_string(after) +
                                        "&limit=" + std::to_string(page) + "&days=0"));
    auto read = connector.orders_page(after, page, 0);
    if (!read) return false;
    std::move(read->items.begin(), read->items.end(), std::back_inserter(rows.orders));
    const auto next = read->next_after_id;
    // A page that announces more rows but gives no next id also ends the loop; otherwise the same
    // page would be requested again and again.
    if (!read->has_more || !next) break;
    after = *next;
  }
  for (std::uint64_t after = 0;;) {
    urls.push_back(
        connector.module_url("tavo_customers?after_id=" + std::to_string(after) + "&limit=" + std::to_string(page)));
    auto read = connector.customers_page(after, page);
    if (!read) return false;
    std::move(read->items.begin(), read->items.end(), std::back_inserter(rows.customers));
    const auto next = read->next_after_id;
    if (!read->has_more || !next) break;
    after = *next;
  }
  return true;
}

// The sales report over the last year of orders, beside its statements run
// bare on the same file.
struct ReportTimes {
  std::string from;
  std::string to;
  std::uint64_t orders = 0;
  // Far above a real time, so the first round replaces it through min.
  double best_s = 1e9;
  double bare_s = 1e9;
};

std::optional<ReportTimes> time_report(tavo_engine::sales::SalesCache& cache, const std::filesystem::path& cache_path,
                                       const std::string& last_day) {
  ReportTimes times;
  times.to = last_day;
  // Takes one from the year and keeps the rest: "2025-06-30" gives "2024-06-30". Both days are
  // included in the report.
  times.from = std::to_string(std::stoi(last_day.substr(0, 4)) - 1) + last_day.substr(4);
  std::vector<std::uint64_t> paid_states;
  std::string state_list;
  // Held by name: a loop over `*` of the returned value would read it after
  // it is destroyed.
  const auto states = cache.with([](SalesStore& s) { return s.list<tavo_connector::OrderState>("states"); });
  if (!states) return std::nullopt;
  for (const auto& state : *states) {
    // Paid states are kept as ids for the store's report and as text such as "2,3" for the bare
    // statements, so that both filter alike.
    if (state.paid) {
      paid_states.push_back(state.id);
      state_list += (state_list.empty() ? "" : ",") + std::to_string(state.id);
    }
  }
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    auto report = cache.with([&](SalesStore& s) { return s.sales_report(times.from, times.to, paid_states); });
    if (!report) return std::nullopt;
    times.best_s = std::min(times.best_s, seconds_since(start));
    times.orders = report->orders;
  }
  // With no paid state the filter becomes IN (0) rather than an empty list.
  const auto statements = report_statements(state_list.empty() ? "0" : state_list);
  for (int round = 0; round < kRounds; ++round) {
    const double elapsed = bare_report(cache_path, statements, times.from, times.to);
    if (elapsed < 0) return std::nullopt;
    times.bare_s = std::min(times.bare_s, elapsed);
  }
  return times;
}

}  // namespace

// The order of the phases matters. The syncs run before the rows for the floors are held in
// memory, and the report comes after them because it reads the cache they filled. A failed phase
// ends the program with 1 before the comparison is printed.
int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavo-sales-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name only after this
  // call.
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;

  const auto generated = Clock::now();
  tavo_fakeshop::Options options;
  options.seed = "empty";
  tavo_fakeshop::FakeShop shop(options);
  // The data is generated before start(), so it stays out of the timings and is complete at the
  // first request.
  shop.store().with([](tavo_fakeshop::ShopData& d) {
    tavo_fakeshop::generate(d, {.products = kProducts, .orders = kOrders, .customers = kCustomers});
  });
  if (auto error = shop.start()) {
    std::fprintf(stderr, "fake shop: %s\n", error->c_str());
    return 1;
  }
  std::uint64_t lines = 0;
  std::string first_day = "9999";
  std::string last_day;
  shop.store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, order] : d.orders) {
      lines += order.lines.size();
      first_day = std::min(first_day, order.date.substr(0, 10));
      // Dates compare as text, so max finds the latest day, from which the report's year is
      // counted back.
      last_day = std::max(last_day, order.date.substr(0, 10));
    }
  });
  std::printf("fake shop with %llu orders (%llu lines) and %llu customers ready in %.2f s\n",
              static_cast<unsigned long long>(kOrders), static_cast<unsigned long long>(lines),
              static_cast<unsigned long long>(kCustomers), seconds_since(generated));

  auto connector = tavo_conn_webservice::WebserviceConnector::create({shop.url(), shop.webservice_key(), false});
  if (!connector) {
    std::fprintf(stderr, "connector: %s\n", connector.error().display().c_str());
    return 1;
  }
  (*connector)->uses_bridge();  // the one index read, outside the timings

  const auto cache_path = dir / "sales.db";
  auto opened = SalesStore::open(cache_path);
  if (!opened) return 1;
  tavo_engine::sales::SalesCache cache(std::move(*opened));
  double best_sync = 1e9;
  double sync_peak = 0;
  double sync_before = 0;
  tavo_engine::sales::SalesReport synced;
  // The rounds share one cache file, so from the second on it already holds the rows of the round
  // before.
  for (int round = 0; round < kRounds; ++round) {
    // The mark is reset before the baseline is read, and both before the clock starts, so peak
    // minus baseline is the growth during this round alone.
    reset_peak();
    sync_before = current_mib();
    const auto start = Clock::now();
    auto report = tavo_engine::sales::sync_sales(**connector, cache, true, "0", {});
    const double elapsed = seconds_since(start);
    if (!report) {
      std::fprintf(stderr, "sync: %s\n", report.error().display().c_str());
      return 1;
    }
    synced = *report;
    best_sync = std::min(best_sync, elapsed);
    sync_peak = std::max(sync_peak, peak_mib() - sync_before);
  }

  // The same pages through the connector, once, for the rows and the URLs.
  Rows rows;
  std::vector<std::string> urls;
  const auto page = tavo_engine::sales::kSalesPageSize;
  if (!read_pages(**connector, rows, urls)) return 1;

  auto client = tavo_connector::HttpClient::create();
  if (!client) return 1;
  double best_raw = 1e9;
  double raw_peak = 0;
  std::size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Cleared each round, so the size printed is that of one pass over the pages.
    bytes = 0;
    reset_peak();
    const double before = current_mib();
    const auto start = Clock::now();
    for (const auto& url : urls) {
      auto request = tavo_connector::HttpRequest::get(url);
      request.auth = tavo_connector::BasicAuth{shop.webservice_key(), ""};
      auto answer = client->send(request);
      if (!answer || answer->status != 200) return 1;
      // Only the size is kept; each body is freed before the next page is requested.
      bytes += answer->body.size();
    }
    best_raw = std::min(best_raw, seconds_since(start));
    raw_peak = std::max(raw_peak, peak_mib() - before);
  }

  double best_insert = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // A new file per round, so the inserts start from empty tables each time.
    const double elapsed = plain_insert(dir / ("plain-" + std::to_string(round) + ".db"), rows);
    if (elapsed < 0) return 1;
    best_insert = std::min(best_insert, elapsed);
  }

  const auto report = time_report(cache, cache_path, last_day);
  if (!report) return 1;

  const double rows_total = static_cast<double>(rows.orders.size() + rows.customers.size());
  std::printf("pages: %zu of up to %u rows, %.1f MB of JSON; best of %d rounds each\n", urls.size(), page,
              static_cast<double>(bytes) / 1e6, kRounds);
  std::printf("full sales sync: %llu orders + %llu customers in %.3f s, %.0f rows/s\n",
              static_cast<unsigned long long>(synced.orders), static_cast<unsigned long long>(synced.customers),
              best_sync, rows_total / best_sync);
  std::printf("floor, raw GETs of the same pages: %.3f s, %.0f rows/s\n", best_raw, rows_total / best_raw);
  std::printf("floor, plain prepared insert of the same rows (a transaction per page): %.3f s\n", best_insert);
  // The floors are added up because a sync both fetches and writes: 3.0 s beside 1.0 s of GETs and
  // 0.5 s of inserts would print 2.00.
  std::printf("sync / (raw GETs + plain insert): %.2f\n", best_sync / (best_raw + best_insert));
  std::printf("peak resident memory above the phase's start: sync +%.0f MiB; raw GETs of the same pages +%.0f MiB\n",
              sync_peak, raw_peak);
  std::printf("sales report %s … %s (%llu orders counted): %.3f s; its seven statements bare: %.3f s; ratio %.2f\n",
              report->from.c_str(), report->to.c_str(), static_cast<unsigned long long>(report->orders), report->best_s,
              report->bare_s, report->best_s / report->bare_s);

  std::error_code ignored;
  // The cache still has its file open here, which does not prevent its removal on Linux. An error
  // is ignored, as the figures are already printed.
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
