#pragma once

// The catalogue read page after page the way a full synchronisation reads
// it, and the floor beside it: plain GETs of the very same pages through the
// same HTTP client, nothing decoded. Shared by the benchmarks that print
// both.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_connector/http.hpp"

namespace tavo_conn_webservice::bench {

struct PageRead {
  std::vector<std::string> urls;  // each page's address, in order
  // Each page's rows as the connector gave them: kept page by page, so that
  // the timing holds the connector's reading, not the gathering of the rows.
  std::vector<std::vector<tavo_connector::ProductRow>> pages;

  std::size_t row_count() const {
    std::size_t count = 0;
    for (const auto& page : pages) count += page.size();
    return count;
  }
  // Every row in order, gathered in one list.
  std::vector<tavo_connector::ProductRow> rows() const {
    std::vector<tavo_connector::ProductRow> out;
    out.reserve(row_count());
    for (const auto& page : pages) out.insert(out.end(), page.begin(), page.end());
    return out;
  }
};

// Every page of products through the connector (GET and decoding).
inline std::expected<PageRead, tavo_core::AppError> read_product_pages(WebserviceConnector& connector,
                                                                       std::uint32_t page_size) {
  PageRead out;
  std::uint64_t after = 0;
  for (;;) {
    out.urls.push_back(connector.module_url("tavo_products?after_id=" + std::to_string(after) +
                                            "&limit=" + std::to_string(page_size)));
    auto page = connector.products_page(after, page_size);
    if (!page) return std::unexpected(page.error());
    out.pages.push_back(std::move(page->items));
    // A missing or backward cursor ends the read as the last page would.
    const std::uint64_t next = page->next_after_id.value_or(0);
    if (!page->more() || next <= after) break;
    after = next;
  }
  return out;
}

// The same pages as plain GETs: the bytes of JSON received, or the address
// that did not answer 200. The bodies go into `bodies` when given.
inline std::expected<std::size_t, std::string> raw_gets(const tavo_connector::HttpClient& client,
                                                        std::span<const std::string> urls, const std::string& key,
                                                        std::vector<std::string>* bodies = nullptr) {
  std::size_t bytes = 0;
  for (const auto& url : urls) {
    auto request = tavo_connector::HttpRequest::get(url);
    request.auth = tavo_connector::BasicAuth{key, ""};
    auto answer = client.send(request);
    if (!answer || answer->status != 200) return std::unexpected(url);
    bytes += answer->body.size();
    if (bodies != nullptr) bodies->push_back(std::move(answer->body));
  }
  return bytes;
}

}  // namespace tavo_conn_webservice::bench
