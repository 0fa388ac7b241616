#pragma once
// The shop's product pages in keyset order, read on a thread of its own one
// or two pages ahead of the caller: while the caller writes a page into the
// cache, the next one is already on its way. The caller sees exactly the
// pages, and the failure, it would have seen reading them itself; only
// their timing changes.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/catalog_records.hpp"

namespace tavo_connector {
class ShopConnector;
}

namespace tavo_engine {

class ProductPageReader {
 public:
  // Starts reading from the first page at once. `ahead` pages at most wait
  // for the caller (at least one).
  ProductPageReader(tavo_connector::ShopConnector& shop, std::uint32_t page_size, std::size_t ahead);
  // Stops reading: waits for the request in flight, if any, and drops what
  // was read ahead.
  ~ProductPageReader();
  ProductPageReader(const ProductPageReader&) = delete;
  ProductPageReader& operator=(const ProductPageReader&) = delete;

  // The next page; none after the last one; the error that ended the
  // reading, once every page before it has been taken.
  std::expected<std::optional<tavo_connector::ProductPage>, tavo_core::AppError> next();
  // Whether next() would answer at once.
  bool ready();

 private:
  struct End {};
  using Item = std::variant<tavo_connector::ProductPage, tavo_core::AppError, End>;

  void read_all(tavo_connector::ShopConnector& shop, std::uint32_t page_size);
  // False once the reader is being stopped.
  bool hand_over(Item item);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> ready_;
  std::size_t ahead_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is in place
};

}  // namespace tavo_engine
