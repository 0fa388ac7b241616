// A full catalog read at the size of a large shop: 100,000 products asked
// for in pages of 1000 the way the full synchronisation asks for them,
// through the connector (request, routing, decoding into ProductRow), beside
// plain GETs of the same pages through the same HTTP client without any
// decoding: the difference is what the connector itself costs. Run by hand;
// prints its figures.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_fakeshop/fake_shop.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPageSize = 1000;
constexpr int kRounds = 3;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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
  std::size_t products = 0;
  std::vector<std::string> urls;
  for (int round = 0; round < kRounds; ++round) {
    products = 0;
    urls.clear();
    std::uint64_t after = 0;
    const auto start = Clock::now();
    while (true) {
      urls.push_back((*connector)->module_url("tavo_products?after_id=" + std::to_string(after) +
                                              "&limit=" + std::to_string(kPageSize)));
      auto page = (*connector)->products_page(after, kPageSize);
      if (!page) {
        std::fprintf(stderr, "page after %llu: %s\n", static_cast<unsigned long long>(after),
                     page.error().display().c_str());
        return 1;
      }
      products += page->items.size();
      if (!page->more() || !page->next_after_id || *page->next_after_id <= after) break;
      after = *page->next_after_id;
    }
    best_connector = std::min(best_connector, seconds_since(start));
  }

  auto client = tavo_connector::HttpClient::create();
  if (!client) return 1;
  double best_raw = 1e9;
  std::size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    bytes = 0;
    const auto start = Clock::now();
    for (const auto& url : urls) {
      auto request = tavo_connector::HttpRequest::get(url);
      request.auth = tavo_connector::BasicAuth{shop.webservice_key(), ""};
      auto answer = client->send(request);
      if (!answer || answer->status != 200) {
        std::fprintf(stderr, "raw GET failed: %s\n", url.c_str());
        return 1;
      }
      bytes += answer->body.size();
    }
    best_raw = std::min(best_raw, seconds_since(start));
  }

  std::printf("pages: %zu of up to %u products, %zu products, %.1f MB of JSON\n", urls.size(), kPageSize, products,
              static_cast<double>(bytes) / 1e6);
  std::printf("connector products_page (GET + decode), best of %d: %.3f s, %.0f products/s\n", kRounds,
              best_connector, static_cast<double>(products) / best_connector);
  std::printf("raw GETs of the same pages (fake shop serving), best of %d: %.3f s, %.0f products/s\n", kRounds,
              best_raw, static_cast<double>(products) / best_raw);
  std::printf("connector's own share (decoding): %.3f s, %.1f us per product\n", best_connector - best_raw,
              (best_connector - best_raw) * 1e6 / static_cast<double>(products));
  return 0;
}
