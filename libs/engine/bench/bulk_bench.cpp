// 10,000 price changes written to the fake shop over loopback the way an
// apply writes them (20 requests of 500 rows through the webservice
// connector, the catalog cache refreshed from each answer, each batch's
// outcomes journalled), beside the time the fake shop itself takes to answer
// the very same request bodies posted raw. The difference is what the
// application adds around the shop: encoding, reading answers, cache and
// journal writes. Run by hand; prints its figures.

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_engine/bulk_run.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "tavo_store/journal.hpp"
#include "tavo_store/store.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tavo_engine::Change;

constexpr std::size_t kChanges = 10'000;
const std::string kSeed = "12000";

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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

std::vector<Change> price_changes(tavo_fakeshop::FakeShop& shop) {
  return shop.store().with([](tavo_fakeshop::ShopData& d) {
    std::vector<Change> out;
    for (const auto& [id, product] : d.products) {
      if (out.size() == kChanges) break;
      out.push_back({id, "price", product.price, "19.900000"});
    }
    return out;
  });
}

struct Timed {
  double total_ms = 0;
  tavo_engine::RunReport report;
};

Timed apply_through_connector(tavo_fakeshop::FakeShop& shop, const fs::path& dir, bool with_journal) {
  auto connector = tavo_conn_webservice::WebserviceConnector::create({shop.url(), shop.webservice_key(), false});
  auto opened = tavo_store::Store::open(dir / (with_journal ? "journalled.db" : "plain.db"));
  auto journal = tavo_store::journal::Journal::open(dir / "settings.db");
  if (!connector || !opened || !journal) std::abort();
  tavo_base::Guarded<tavo_store::Store> cache(std::move(opened->store));
  const std::vector<Change> changes = price_changes(shop);
  std::atomic<bool> cancel{false};

  const auto start = Clock::now();
  std::int64_t action = 0;
  if (with_journal) action = *journal->start({std::nullopt, "bench", "", "price", "Prix", "{}"}, changes, 1);
  Timed out;
  out.report = tavo_engine::run_bulk_as(
      **connector, cache, std::string("Caisse"), tavo_engine::Entity::Product, changes,
      [&](std::vector<tavo_store::journal::ChangeOutcome> outcomes) {
        if (with_journal) (void)journal->record(action, outcomes);
      },
      [](tavo_engine::BulkProgress) {}, cancel, false);
  if (with_journal) (void)journal->finish(action, 2, out.report.stopped);
  out.total_ms = millis(Clock::now() - start);
  return out;
}

// The connector's own share: the prepared batches sent and their answers
// read, nothing written to the cache.
double connector_only(tavo_fakeshop::FakeShop& shop) {
  auto connector = tavo_conn_webservice::WebserviceConnector::create({shop.url(), shop.webservice_key(), false});
  if (!connector) std::abort();
  const std::vector<Change> changes = price_changes(shop);
  const auto start = Clock::now();
  const auto prepared = tavo_engine::prepare_bulk(tavo_engine::Entity::Product, changes, false);
  if (!prepared) std::abort();
  const tavo_engine::BulkPlan& plan = *prepared;
  for (std::size_t first = 0; first < plan.rows.size(); first += plan.batch_size) {
    tavo_connector::BulkRequest request{plan.entity, {}, std::string("Caisse")};
    for (std::size_t i = first; i < std::min(plan.rows.size(), first + plan.batch_size); ++i) {
      request.rows.push_back(plan.rows[i].row);
    }
    if (!(*connector)->bulk(request)) std::abort();
  }
  return millis(Clock::now() - start);
}

std::vector<tavo_fakeshop::LoggedRequest> bulk_requests(const tavo_fakeshop::FakeShop& shop) {
  std::vector<tavo_fakeshop::LoggedRequest> out;
  for (auto& request : shop.request_log()) {
    if (request.method == "POST" && request.path.find("tavo_bulk") != std::string::npos) out.push_back(request);
  }
  return out;
}

// The same bodies, posted as they are on one kept-alive connection.
std::vector<double> post_raw(tavo_fakeshop::FakeShop& shop, const std::vector<tavo_fakeshop::LoggedRequest>& sent) {
  httplib::Client client("127.0.0.1", shop.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_basic_auth(shop.webservice_key(), "");
  std::vector<double> per_request;
  for (const auto& request : sent) {
    const std::string target = request.path + (request.query.empty() ? "" : "?" + request.query);
    const auto start = Clock::now();
    auto answer = client.Post(target, request.body, "application/json");
    per_request.push_back(millis(Clock::now() - start));
    if (!answer || answer->status != 200) {
      std::fprintf(stderr, "raw POST failed\n");
      std::abort();
    }
  }
  return per_request;
}

}  // namespace

int main() {
  TempDir dir;
  tavo_fakeshop::Options options;
  options.seed = kSeed;
  tavo_fakeshop::FakeShop shop(options);
  if (auto failed = shop.start()) {
    std::fprintf(stderr, "fake shop: %s\n", failed->c_str());
    return 1;
  }

  shop.clear_request_log();
  const Timed plain = apply_through_connector(shop, dir.path, false);
  const auto sent = bulk_requests(shop);
  std::size_t body_bytes = 0;
  for (const auto& request : sent) body_bytes += request.body.size();

  // Each run starts from the same shop, so every row is applied, none in
  // conflict.
  shop.reset(kSeed);
  const std::vector<double> raw = post_raw(shop, sent);
  double raw_total = 0;
  double raw_max = 0;
  for (double ms : raw) {
    raw_total += ms;
    raw_max = std::max(raw_max, ms);
  }

  shop.reset(kSeed);
  const double connector_ms = connector_only(shop);

  shop.reset(kSeed);
  const Timed journalled = apply_through_connector(shop, dir.path, true);

  std::printf("bulk write of %zu price changes, %zu requests, %.1f KiB of request bodies\n", kChanges, sent.size(),
              static_cast<double>(body_bytes) / 1024.0);
  std::printf("  run_bulk_as (connector + cache refresh)          %9.1f ms  ok=%llu stopped=%s\n", plain.total_ms,
              static_cast<unsigned long long>(plain.report.ok), plain.report.stopped.value_or("-").c_str());
  std::printf("  run_bulk_as + journal start/record/finish        %9.1f ms  ok=%llu\n", journalled.total_ms,
              static_cast<unsigned long long>(journalled.report.ok));
  std::printf("  fake shop alone (same bodies, raw POST)          %9.1f ms  (%.1f ms per request, max %.1f)\n",
              raw_total, raw_total / static_cast<double>(raw.size()), raw_max);
  std::printf("  webservice connector alone (encode, POST, read)  %9.1f ms\n", connector_ms);
  std::printf("  added by the application                         %9.1f ms  (%.1f ms per request)\n",
              plain.total_ms - raw_total, (plain.total_ms - raw_total) / static_cast<double>(raw.size()));
  return 0;
}
