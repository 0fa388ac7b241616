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

#include "page_reads.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_fakeshop/fake_shop.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPageSize = 1000;
constexpr int kRounds = 3;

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

  double best_connector = 1e9;
  tavo_conn_webservice::bench::PageRead read;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    auto pages = tavo_conn_webservice::bench::read_product_pages(**connector, kPageSize);
    if (!pages) {
      std::fprintf(stderr, "pages: %s\n", pages.error().display().c_str());
      return 1;
    }
    best_connector = std::min(best_connector, seconds_since(start));
    read = std::move(*pages);
  }
  const std::vector<std::string>& urls = read.urls;
  const std::size_t products = read.rows.size();

  auto client = tavo_connector::HttpClient::create();
  if (!client) return 1;
  double best_raw = 1e9;
  std::size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    auto received = tavo_conn_webservice::bench::raw_gets(*client, urls, shop.webservice_key());
    if (!received) {
      std::fprintf(stderr, "raw GET failed: %s\n", received.error().c_str());
      return 1;
    }
    best_raw = std::min(best_raw, seconds_since(start));
    bytes = *received;
  }

  std::printf("pages: %zu of up to %u products, %zu products, %.1f MB of JSON\n", urls.size(), kPageSize, products,
              static_cast<double>(bytes) / 1e6);
  std::printf("connector products_page (GET + decode), best of %d: %.3f s, %.0f products/s\n", kRounds, best_connector,
              static_cast<double>(products) / best_connector);
  std::printf("raw GETs of the same pages (fake shop serving), best of %d: %.3f s, %.0f products/s\n", kRounds,
              best_raw, static_cast<double>(products) / best_raw);
  std::printf("connector's own share (decoding): %.3f s, %.1f us per product\n", best_connector - best_raw,
              (best_connector - best_raw) * 1e6 / static_cast<double>(products));
  return 0;
}
