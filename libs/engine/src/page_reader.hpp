#pragma once
// A keyset-paged resource of the shop read on a thread of its own, a page
// or two ahead of the caller: while the caller writes a page into a cache,
// the next one is already on its way. The caller sees exactly the pages, and
// the failure, it would have seen reading them itself; only their timing
// changes.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/catalog_records.hpp"
#include "tavo_connector/customer_records.hpp"
#include "tavo_connector/order_records.hpp"
#include "tavo_engine/sync.hpp"

namespace tavo_engine {

// Whether a page says that more follow.
inline bool announces_more(const tavo_connector::ProductPage& page) { return page.more(); }
inline bool announces_more(const tavo_connector::OrdersPage& page) { return page.has_more; }
inline bool announces_more(const tavo_connector::CustomersPage& page) { return page.has_more; }

template <class Page>
class PageReader {
 public:
  // The page after the given id, or the failure that ends the reading.
  using Fetch = std::function<std::expected<Page, tavo_core::AppError>(std::uint64_t after)>;

  // Starts reading from the first page at once. `ahead` pages at most wait
  // for the caller (at least one). `resource` names the paging that stalls;
  // `reading` names the reading in the text of an unexpected failure.
  PageReader(std::string_view resource, std::string_view reading, Fetch fetch, std::size_t ahead)
      : resource_(resource),
        reading_(reading),
        fetch_(std::move(fetch)),
        ahead_(std::max<std::size_t>(ahead, 1)),
        thread_([this] { read_all(); }) {}

  // Stops reading: waits for the request in flight, if any, and drops what
  // was read ahead.
  ~PageReader() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // The next page; none after the last one; the error that ended the
  // reading, once every page before it has been taken.
  std::expected<std::optional<Page>, tavo_core::AppError> next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    // An end or a failure stays in place: the reading is over, and asking
    // again gives the same answer.
    if (auto* page = std::get_if<Page>(&ready_.front())) {
      Page out = std::move(*page);
      ready_.pop_front();
      changed_.notify_all();
      return out;
    }
    if (const auto* error = std::get_if<tavo_core::AppError>(&ready_.front())) return std::unexpected(*error);
    return std::nullopt;
  }

 private:
  struct End {};
  using Item = std::variant<Page, tavo_core::AppError, End>;

  void read_all() {
    try {
      std::uint64_t after = 0;
      for (;;) {
        auto page = fetch_(after);
        if (!page) {
          hand_over(std::move(page.error()));
          return;
        }
        const bool more = announces_more(*page);
        const std::optional<std::uint64_t> next_after = page->next_after_id;
        if (!hand_over(std::move(*page))) return;
        // A page that announces more without saying where to go on is the
        // last one: its rows are kept and the read ends there.
        if (!more || !next_after) {
          hand_over(End{});
          return;
        }
        // A shop that announces more without moving forward would be asked
        // for the same page for ever.
        if (*next_after <= after) {
          hand_over(paging_stalled(resource_));
          return;
        }
        after = *next_after;
      }
    } catch (const std::exception& failure) {
      // Nothing may escape the thread; the caller gets it as the run's error.
      hand_over(tavo_core::AppError::server(reading_ + " : " + failure.what()));
    }
  }

  // False once the reader is being stopped.
  bool hand_over(Item item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || ready_.size() < ahead_; });
    if (stopping_) return false;
    ready_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }

  const std::string resource_;
  const std::string reading_;
  const Fetch fetch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> ready_;
  const std::size_t ahead_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is in place
};

}  // namespace tavo_engine
