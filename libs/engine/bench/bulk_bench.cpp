// A bulk apply of 10,000 price changes on shops of 100,000 and 300,000
// products, the way "bulk_apply" runs it: the plan journalled, 20 requests
// of 500 rows through the webservice connector to the fake shop over
// loopback, each batch's outcomes journalled and the rows the shop sends
// back written into a catalog cache that holds the whole catalogue.
// Beside it, in the same run:
//   - the floor: the fake shop's own processing of the very same request
//     bodies, posted raw one after the other on one kept-alive connection;
//   - the connector alone (encoding, POST, decoding), for the split;
//   - the same bodies through the application's own HTTP client, which
//     keeps its connection alive between writes as between reads;
//   - the same bodies on a new connection per request, raw: what a client
//     that never reuses a connection for a write would pay.
// The shop runs in its own process, so that neither side's heap or threads
// weigh on the other's figures; it is reset through its control routes
// before every run, so each one applies every row. Medians of interleaved
// runs. Run by hand in a release build; an argument limits the sizes
// ("100000").

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_stats.hpp"
#include "shop_process.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_engine/bulk_run.hpp"
#include "tavo_engine/catalog_cache.hpp"
#include "tavo_engine/sync.hpp"
#include "tavo_store/journal.hpp"
#include "tavo_store/store.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tavo_engine::Change;

constexpr std::size_t kChanges = 10'000;
constexpr int kRuns = 5;

using tavo_base::bench::median;
using tavo_base::bench::millis;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bulk bench: %s\n", why.c_str());
  std::exit(1);
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vardelle-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

using tavo_engine::bench::ShopProcess;
using tavo_engine::bench::ShopRequest;

// The first 10,000 cached products' prices as changes with no new value yet,
// read right after the first sync: the seed's, which every reset of the shop
// brings back.
std::vector<Change> cached_prices(tavo_engine::CatalogCache& cache) {
  return cache.with([&](tavo_store::Store& store) {
    auto ids = store.all_ids();
    if (!ids) fail(ids.error().display());
    ids->resize(std::min(ids->size(), kChanges));
    auto snapshots = store.snapshots(*ids);
    if (!snapshots) fail(snapshots.error().display());
    std::vector<Change> out;
    out.reserve(snapshots->size());
    for (const auto& product : *snapshots) out.push_back({product.id, "price", product.price.to_string(), ""});
    return out;
  });
}

std::vector<ShopRequest> bulk_requests(const ShopProcess& shop) {
  std::vector<ShopRequest> out;
  for (auto& request : shop.request_log()) {
    if (request.method == "POST" && request.path.find("tavo_bulk") != std::string::npos) out.push_back(request);
  }
  return out;
}

struct Samples {
  std::vector<double> app_ms;
  std::vector<double> raw_ms;
  std::vector<double> connector_ms;
  std::vector<double> fresh_ms;
  std::vector<double> client_ms;
  std::size_t body_bytes = 0;
  std::size_t requests = 0;
  tavo_engine::RunReport last;
};

// The application's apply: journal, batched requests, cache write-back.
double timed_apply(tavo_connector::ShopConnector& connector, tavo_engine::CatalogCache& cache,
                   tavo_store::journal::Journal& journal, const std::vector<Change>& changes,
                   tavo_engine::RunReport& report) {
  std::atomic<bool> cancel{false};
  const auto start = Clock::now();
  const auto action = journal.start({std::nullopt, "bench", "", "price", "Prix", "{}"}, changes, 1);
  if (!action) fail("journal start");
  report = tavo_engine::run_bulk_as(
      connector, cache, std::string("Caisse"), tavo_engine::Entity::Product, changes,
      [&](std::vector<tavo_store::journal::ChangeOutcome> outcomes) {
        if (!journal.record(*action, outcomes)) fail("journal record");
      },
      [](tavo_engine::BulkProgress) {}, cancel, false);
  if (!journal.finish(*action, 2, report.stopped)) fail("journal finish");
  return millis(Clock::now() - start);
}

// The floor: the same bodies posted as they are to the same shop state.
double raw_replay(const ShopProcess& shop, const std::vector<ShopRequest>& sent, std::size_t& body_bytes) {
  httplib::Client client(shop.server_root());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_basic_auth(shop.key(), "");
  body_bytes = 0;
  const auto start = Clock::now();
  for (const auto& request : sent) {
    auto answer = client.Post(request.target(), request.body, "application/json");
    if (!answer || answer->status != 200) fail("raw POST failed");
    body_bytes += request.body.size();
  }
  return millis(Clock::now() - start);
}

// The same bodies, each POST on a connection of its own: the price a client
// pays that never lets a write take a kept-alive connection.
double fresh_connection_replay(const ShopProcess& shop, const std::vector<ShopRequest>& sent) {
  const auto start = Clock::now();
  for (const auto& request : sent) {
    httplib::Client single(shop.server_root());
    single.set_tcp_nodelay(true);
    single.set_basic_auth(shop.key(), "");
    auto answer = single.Post(request.target(), request.body, "application/json");
    if (!answer || answer->status != 200) fail("raw POST failed");
  }
  return millis(Clock::now() - start);
}

// The same bodies through the application's own HTTP client.
double client_replay(const ShopProcess& shop, const std::vector<ShopRequest>& sent) {
  auto client = tavo_connector::HttpClient::create();
  if (!client) fail(client.error());
  const std::string root = shop.server_root();
  const auto start = Clock::now();
  for (const auto& request : sent) {
    auto post = tavo_connector::HttpRequest::post_json(root + request.target(), request.body);
    post.auth = tavo_connector::BasicAuth{shop.key(), ""};
    auto answer = client->send(post);
    if (!answer || answer->status != 200) fail("client POST failed");
  }
  return millis(Clock::now() - start);
}

// The connector's share: the prepared batches sent and their answers read,
// nothing journalled or written to the cache.
double connector_only(tavo_connector::ShopConnector& connector, const std::vector<Change>& changes) {
  const auto prepared = tavo_engine::prepare_bulk(tavo_engine::Entity::Product, changes, false);
  if (!prepared) fail(prepared.error().display());
  const tavo_engine::BulkPlan& plan = *prepared;
  const auto start = Clock::now();
  for (std::size_t first = 0; first < plan.rows.size(); first += plan.batch_size) {
    tavo_connector::BulkRequest request{plan.entity, {}, std::string("Caisse")};
    const std::size_t end = std::min(plan.rows.size(), first + plan.batch_size);
    for (std::size_t i = first; i < end; ++i) request.rows.push_back(plan.rows[i].row);
    if (!connector.bulk(request)) fail("connector bulk failed");
  }
  return millis(Clock::now() - start);
}

double best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Each figure's median and best run, and its ratio to the floor's median.
// Transport stalls of the loopback hit single requests now and then; the
// best run shows a figure without them.
void print_figures(const Samples& samples) {
  const double raw = median(samples.raw_ms);
  std::printf("  %zu price changes, %zu requests, %.1f KiB of request bodies; medians (best) of %d runs\n", kChanges,
              samples.requests, static_cast<double>(samples.body_bytes) / 1024.0, kRuns);
  const auto line = [&](const char* label, const std::vector<double>& ms) {
    std::printf("  %-48s %8.1f ms (%6.1f)   ratio %.2f\n", label, median(ms), best(ms), median(ms) / raw);
  };
  line("bulk apply: journal, requests, write-back", samples.app_ms);
  line("floor: the fake shop on the same bodies (raw)", samples.raw_ms);
  line("the connector alone (encode, POST, decode)", samples.connector_ms);
  line("raw, a new connection per request", samples.fresh_ms);
  line("raw, the application's HTTP client", samples.client_ms);
  std::printf("  rows applied: %llu; bulk apply / the application's client: %.2f (best runs %.2f)\n",
              static_cast<unsigned long long>(samples.last.ok), median(samples.app_ms) / median(samples.client_ms),
              best(samples.app_ms) / best(samples.client_ms));
  std::fflush(stdout);
}

void run_size(const fs::path& dir, std::uint64_t count) {
  const std::string seed = std::to_string(count);
  const ShopProcess shop(seed);
  auto connector = tavo_conn_webservice::WebserviceConnector::create({shop.url(), shop.key(), false});
  if (!connector) fail(connector.error().display());

  // The cache holds the whole catalogue, as after a synchronisation.
  auto opened = tavo_store::Store::open(dir / ("shop-" + seed + ".db"));
  auto journal = tavo_store::journal::Journal::open(dir / ("settings-" + seed + ".db"));
  if (!opened || !journal) fail("cannot open the cache or the journal");
  tavo_engine::CatalogCache cache(std::move(opened->store));
  const tavo_base::SystemClock clock;
  if (!tavo_engine::sync_products(**connector, cache, {}, true, false, clock)) fail("the first sync failed");
  // Read now: from the first run on, the cache holds the prices applied.
  const auto seeded = cached_prices(cache);

  std::printf("\n%llu products in the shop and the cache\n", static_cast<unsigned long long>(count));
  Samples samples;
  for (int run = 0; run < kRuns; ++run) {
    const std::string price = std::to_string(20 + run) + ".900000";
    auto changes = seeded;
    for (auto& change : changes) change.new_value = price;
    shop.reset(seed);
    samples.app_ms.push_back(timed_apply(**connector, cache, *journal, changes, samples.last));
    if (samples.last.ok != kChanges) fail("not every row was applied: " + samples.last.stopped.value_or("?"));
    const auto sent = bulk_requests(shop);
    samples.requests = sent.size();

    shop.reset(seed);
    samples.raw_ms.push_back(raw_replay(shop, sent, samples.body_bytes));

    shop.reset(seed);
    samples.fresh_ms.push_back(fresh_connection_replay(shop, sent));

    shop.reset(seed);
    samples.client_ms.push_back(client_replay(shop, sent));

    shop.reset(seed);
    samples.connector_ms.push_back(connector_only(**connector, changes));
  }
  print_figures(samples);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::uint64_t> sizes{100'000, 300'000};
    if (argc > 1) sizes = {std::strtoull(argv[1], nullptr, 10)};
    TempDir dir;
    std::printf("bulk apply beside the fake shop's own processing, measured in the same run\n");
    for (auto count : sizes) run_size(dir.path, count);
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bulk bench: %s\n", failure.what());
    return 1;
  }
}
