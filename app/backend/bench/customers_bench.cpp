// The customers list and the promotion preview at merchant scale, each
// beside the floor it cannot beat:
// - "customers_list" of 200,000 customers and "orders_list" of 100,000
//   orders from the sales copy, each beside its SELECT stepped on a bare
//   SQLite connection with its rows joined into one array; and how far the
//   process's resident memory rises above where it stood while the list is
//   built, beside the answer's size;
// - "promo_preview" of 100,000 products whose shop holds 10,000 specific
//   prices, beside `Store::snapshots` of the same ids plus the time the fake
//   shop takes to serve the preview's 200 price reads sent raw.
// The shops are fake shops over loopback, the caches filled by real
// synchronisations. Run by hand on the release build; prints its figures.

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "bare_catalog.hpp"
#include "bench_backend.hpp"
#include "tavo_fakeshop/seed.hpp"

namespace {

using namespace tavo_app_lib::bench;

constexpr std::uint64_t kCustomers = 200'000;
constexpr std::uint64_t kOrders = 100'000;
constexpr std::uint64_t kOrderProducts = 1'000;
constexpr std::size_t kProducts = 100'000;
constexpr std::size_t kPrices = 10'000;

// A line of /proc/self/status in MiB ("VmHWM:" the peak resident memory,
// "VmRSS:" the current one), 0 when unreadable.
double status_mib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

// The peak resident memory starts again from the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The first column of the rows of `sql`, stepped on the bare connection,
// joined into one array in a block reserved at `bytes`, the answer's length.
std::string join_into_block(tavo_store::bench::Bare& bare, const char* sql, std::size_t bytes) {
  sqlite3_stmt* stmt = bare.statement(sql);
  std::string joined;
  joined.reserve(bytes);
  joined += '[';
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (joined.size() > 1) joined += ',';
    joined.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
  }
  sqlite3_reset(stmt);
  joined += ']';
  return joined;
}

// The time to the answer's text, as the page receives it, beside the bare
// join of `floor_sql` into a block of the answer's size made on a thread of
// its own, as the back end makes the answer on a worker; then beside the join
// as first measured, on the main thread, growing by doubling. A block of 50
// MiB is always mapped afresh (it is above the allocator's largest mapping
// threshold) and filled page by page, except on the main thread, whose heap
// may hand back what it kept of earlier answers with its pages in place: that
// join is timed without the page faults the answer cannot avoid (which cost
// far more on some virtual machines than on a desktop). And the resident
// memory's rise while the answer is built, beside its size. The answer must
// hold `rows` items.
void list_beside_floor(const Workspace& workspace, const std::string& profile, const char* what, const char* command,
                       const Json& args, std::size_t rows, const char* floor_sql) {
  tavo_app_lib::Backend& backend = *workspace.backend;
  std::string answer;
  const double list_ms = best_of(5, [&] {
    answer.clear();
    answer.shrink_to_fit();
    answer = must_text(backend, command, args);
  });
  {
    const Json list = Json::parse(answer);
    if (list.at("cachedAt").is_null() || list.at("items").size() != rows) {
      std::fprintf(stderr, "%s: %zu rows, not from the sales copy\n", command, list.at("items").size());
      std::exit(1);
    }
  }
  const std::size_t answer_bytes = answer.size();
  answer.clear();
  answer.shrink_to_fit();
  reset_peak();
  const double rss_before = status_mib("VmRSS:");
  answer = must_text(backend, command, args);
  const double rise = status_mib("VmHWM:") - rss_before;
  const double answer_mib = static_cast<double>(answer.size()) / (1 << 20);
  tavo_store::bench::Bare bare(workspace.host->data_dir() / "cache" / (profile + "-sales.db"));
  std::string joined;
  const double block_ms = best_of(5, [&] {
    joined.clear();
    joined.shrink_to_fit();
    joined = std::async(std::launch::async, [&] { return join_into_block(bare, floor_sql, answer_bytes); }).get();
  });
  if (answer.find(joined) == std::string::npos) {
    std::fprintf(stderr, "%s: the bare rows are not the answer's items\n", command);
    std::exit(1);
  }
  answer.clear();
  answer.shrink_to_fit();
  joined.clear();
  joined.shrink_to_fit();
  const double main_thread_ms = best_of(5, [&] { bare.join(floor_sql); });
  print(what, list_ms, "bare SELECT joined on a thread", block_ms);
  print("  the same", list_ms, "bare SELECT joined on the main thread", main_thread_ms);
  std::printf("resident memory rise while building it: %.0f MiB, answer %.0f MiB, ratio %.2f\n", rise, answer_mib,
              rise / answer_mib);
}

// "customers_list" and the whole history of "orders_list" from one sales
// copy: 200,000 customers, 100,000 orders on a small catalog.
void sales_lists(const Workspace& workspace) {
  tavo_app_lib::Backend& backend = *workspace.backend;
  tavo_fakeshop::FakeShop shop({.seed = "empty"});
  if (shop.start().has_value()) std::exit(1);
  shop.store().with([](tavo_fakeshop::ShopData& d) {
    tavo_fakeshop::generate(d, {.products = kOrderProducts, .orders = kOrders, .customers = kCustomers});
  });
  const std::string profile = open_profile(backend, shop);
  const auto sync_start = Clock::now();
  must(backend, "sales_sync", {{"full", true}});
  std::printf("sales copy of %llu customers and %llu orders: %.0f ms\n", static_cast<unsigned long long>(kCustomers),
              static_cast<unsigned long long>(kOrders), millis(Clock::now() - sync_start));
  list_beside_floor(workspace, profile, "customers_list, 200,000 cached customers", "customers_list", Json::object(),
                    kCustomers, "SELECT row FROM customers ORDER BY id DESC");
  list_beside_floor(workspace, profile, "orders_list, 100,000 cached orders", "orders_list", {{"since", nullptr}},
                    kOrders, "SELECT row FROM orders ORDER BY id DESC");
}

// Picks the products to preview and gives one in ten a price, half of them in
// a campaign over July; answers the picked ids.
std::vector<std::uint64_t> stage_prices(tavo_fakeshop::FakeShop& shop) {
  std::vector<std::uint64_t> ids;
  shop.store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, product] : d.products) ids.push_back(id);
    ids.resize(std::min(ids.size(), kProducts));
    tavo_fakeshop::Id next = d.specific_prices.empty() ? 1 : d.specific_prices.rbegin()->first + 1;
    for (std::size_t i = 0; i < kPrices && i * 10 < ids.size(); ++i) {
      tavo_fakeshop::SpecificPrice price;
      price.id = next++;
      price.product_id = ids[i * 10];
      price.reduction = "0.100000";
      if (i % 2 == 0) {
        price.campaign = "Été";
        price.from = "2025-07-01 00:00:00";
        price.to = "2025-07-31 23:59:59";
      }
      price.client_key = "bench" + std::to_string(price.id);
      d.specific_prices[price.id] = std::move(price);
    }
  });
  return ids;
}

void promo_preview(const Workspace& workspace) {
  tavo_app_lib::Backend& backend = *workspace.backend;
  tavo_fakeshop::FakeShop shop({.seed = "100000"});
  if (shop.start().has_value()) std::exit(1);
  const std::vector<std::uint64_t> ids = stage_prices(shop);
  const std::string profile = open_profile(backend, shop);
  must(backend, "catalog_sync", {{"full", true}});

  const Json op = {{"campaign", "Soldes"}, {"kind", "percent"}, {"value", "20"},     {"from", "2025-07-10"},
                   {"to", "2025-07-20"},   {"fromQuantity", 1}, {"rounding", "x90"}, {"floorAtCost", true}};
  shop.clear_request_log();
  Json preview;
  const double preview_ms = best_of(3, [&] { preview = must(backend, "promo_preview", {{"ids", ids}, {"op", op}}); });

  tavo_store::OpenedStore opened = open_store(workspace.catalog_cache(profile));
  tavo_store::Store& store = opened.store;
  const auto reads = one_run_reads(shop, "tavo_promos", 3);
  Replay replay(shop.url(), reads.front());
  const double floor_ms = best_of(3, [&] {
    if (!store.snapshots(ids)) std::exit(1);
    for (const auto& request : reads) replay.get(request);
  });
  std::printf("promo_preview: %zu products, %zu shop reads, %d created, %d overlaps, %zu lines\n", ids.size(),
              reads.size(), preview.at("created").get<int>(), preview.at("overlaps").get<int>(),
              preview.at("lines").size());
  print("promo_preview, 100,000 products", preview_ms, "snapshots + shop reads", floor_ms);
}

// "lists" as the only argument runs the sales lists alone.
int run(bool lists_only) {
  const Workspace workspace;
  sales_lists(workspace);
  if (!lists_only) promo_preview(workspace);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool lists_only = argc == 2 && std::string_view(argv[1]) == "lists";
  return run_main("customers_bench", [&] { return run(lists_only); });
}
