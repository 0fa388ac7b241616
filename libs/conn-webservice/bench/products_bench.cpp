// A full catalog read at the size of a large shop: 100,000 products asked
// for in pages of 1000 the way the full synchronisation asks for them,
// through the connector (request, routing, decoding into ProductRow), beside
// plain GETs of the same pages through the same HTTP client without any
// decoding: the difference is what the connector itself costs. Run by hand;
// prints its figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.hpp"
#include "page_reads.hpp"
#include "tavo_base/json.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_fakeshop/fake_shop.hpp"

namespace {

using tavo_base::bench::median;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPageSize = 1000;
constexpr int kRounds = 5;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
  tavo_fakeshop::Options options;
  options.seed = "100000";
  const auto generated = Clock::now();
  tavo_fakeshop::FakeShop shop(options);
  if (auto error = shop.start()) {
    std::fprintf(stderr, "fake shop: %s\n", error->c_str());
    return 1;
  }
  std::printf("fake shop with 100000 generated products ready in %.2f s\n", seconds_since(generated));

  auto connector = tavo_conn_webservice::WebserviceConnector::create({shop.url(), shop.webservice_key(), false});
  if (!connector) {
    std::fprintf(stderr, "connector: %s\n", connector.error().display().c_str());
    return 1;
  }
  (*connector)->uses_bridge();  // the one index read, outside the timings

  // The page addresses, from one read through the connector outside the timings.
  auto first = tavo_conn_webservice::bench::read_product_pages(**connector, kPageSize);
  if (!first) {
    std::fprintf(stderr, "pages: %s\n", first.error().display().c_str());
    return 1;
  }
  const std::vector<std::string> urls = first->urls;
  const std::size_t products = first->row_count();
  auto client = tavo_connector::HttpClient::create();
  if (!client) return 1;

  // Rounds alternate between the connector and the raw GETs, so that both
  // meet the same load; then the bodies are decoded alone.
  std::vector<double> connector_s;
  std::vector<double> raw_s;
  std::vector<std::string> bodies;
  std::size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    auto pages = tavo_conn_webservice::bench::read_product_pages(**connector, kPageSize);
    if (!pages) {
      std::fprintf(stderr, "pages: %s\n", pages.error().display().c_str());
      return 1;
    }
    connector_s.push_back(seconds_since(start));
    bodies.clear();
    start = Clock::now();
    auto received = tavo_conn_webservice::bench::raw_gets(*client, urls, shop.webservice_key(), &bodies);
    if (!received) {
      std::fprintf(stderr, "raw GET failed: %s\n", received.error().c_str());
      return 1;
    }
    raw_s.push_back(seconds_since(start));
    bytes = *received;
  }
  std::vector<double> decode_s;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    std::size_t decoded = 0;
    for (const auto& body : bodies) {
      auto page = tavo_base::json::read_text<tavo_connector::ProductPage>(body);
      if (!page) return 1;
      decoded += page->items.size();
    }
    decode_s.push_back(seconds_since(start));
    if (decoded != products) return 1;
  }
  const double connector_median = median(connector_s);
  const double raw_median = median(raw_s);
  const double decode_median = median(decode_s);

  std::printf("pages: %zu of up to %u products, %zu products, %.1f MB of JSON\n", urls.size(), kPageSize, products,
              static_cast<double>(bytes) / 1e6);
  std::printf("connector products_page (GET + decode), median of %d: %.3f s, %.0f products/s\n", kRounds,
              connector_median, static_cast<double>(products) / connector_median);
  std::printf("raw GETs of the same pages (fake shop serving), median of %d: %.3f s, %.0f products/s\n", kRounds,
              raw_median, static_cast<double>(products) / raw_median);
  std::printf("connector's own share: %.3f s, %.1f us per product; ratio to the raw GETs %.2f\n",
              connector_median - raw_median, (connector_median - raw_median) * 1e6 / static_cast<double>(products),
              connector_median / raw_median);
  std::printf("the same bodies decoded alone: %.3f s, %.1f ns per byte\n", decode_median,
              decode_median * 1e9 / static_cast<double>(bytes));
  return 0;
}
