/*
 * Answers whether a session can use sales data, and hands out or swaps the open session under a
 * mutex. Callers get their own shared reference, so a swap leaves their session alive.
 */
#include "catalog/catalog.hpp"

#include "tavo_connector/shop_connector.hpp"
#include "tavo_store/sales_store.hpp"

namespace tavo_app_lib::catalog {

bool Session::sales_supported() {
  return sales_support_cache
      .get_or_init([this] {
        auto meta = shop_connector->meta();
        // A failed request yields an engaged false, not an empty optional, so the cell has a value
        // to keep.
        return std::optional<bool>(meta && meta->has_capability("sales.changes"));
      })
      .value_or(false);
}

bool Session::sales_ready() {
  // Asked first, so an unsupported shop's sales store is never read.
  if (!sales_supported()) return false;
  auto cursor = sales_store->with([](tavo_store::sales::SalesStore& store) { return store.state("cursor"); });
  return cursor && cursor->has_value();
}

std::shared_ptr<Session> Current::get() const {
  std::lock_guard lock(mutex_);
  return session_;
}

void Current::replace(std::shared_ptr<Session> session) {
  // Declared outside the locked block so that it outlives the lock.
  std::shared_ptr<Session> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(session_, std::move(session));
  }
  // The previous session may end here: release it outside the lock, since
  // closing its databases and connector takes time.
}

std::expected<std::shared_ptr<Session>, tavo_core::AppError> session(const Current& current) {
  if (auto open = current.get()) return open;
  return std::unexpected(tavo_core::AppError::validation("aucune boutique ouverte"));
}

}  // namespace tavo_app_lib::catalog
