#include "product_page_reader.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "tavo_connector/shop_connector.hpp"
#include "tavo_engine/sync.hpp"

namespace tavo_engine {

ProductPageReader::ProductPageReader(tavo_connector::ShopConnector& shop, std::uint32_t page_size, std::size_t ahead)
    : ahead_(std::max<std::size_t>(ahead, 1)), thread_([this, &shop, page_size] { read_all(shop, page_size); }) {}

ProductPageReader::~ProductPageReader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool ProductPageReader::hand_over(Item item) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || ready_.size() < ahead_; });
  if (stopping_) return false;
  ready_.push_back(std::move(item));
  changed_.notify_all();
  return true;
}

void ProductPageReader::read_all(tavo_connector::ShopConnector& shop, std::uint32_t page_size) {
  try {
    std::uint64_t after = 0;
    for (;;) {
      auto page = shop.products_page(after, page_size);
      if (!page) {
        hand_over(std::move(page.error()));
        return;
      }
      // A page longer than asked is not what was asked for (and no bound
      // on what a broken module may send): refused whole.
      if (page->items.size() > page_size) {
        hand_over(incoherent_answer("tavo_products"));
        return;
      }
      const bool more = page->more();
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
        hand_over(paging_stalled("tavo_products"));
        return;
      }
      after = *next_after;
    }
  } catch (const std::exception& failure) {
    // Nothing may escape the thread; the caller gets it as the run's error.
    hand_over(tavo_core::AppError::server(std::string("lecture des produits : ") + failure.what()));
  }
}

bool ProductPageReader::ready() {
  std::lock_guard lock(mutex_);
  return !ready_.empty();
}

std::expected<std::optional<tavo_connector::ProductPage>, tavo_core::AppError> ProductPageReader::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty(); });
  // An end or a failure stays in place: the reading is over, and asking
  // again gives the same answer.
  if (auto* page = std::get_if<tavo_connector::ProductPage>(&ready_.front())) {
    tavo_connector::ProductPage out = std::move(*page);
    ready_.pop_front();
    changed_.notify_all();
    return out;
  }
  if (const auto* error = std::get_if<tavo_core::AppError>(&ready_.front())) return std::unexpected(*error);
  return std::nullopt;
}

}  // namespace tavo_engine
