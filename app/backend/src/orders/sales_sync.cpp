// "sales_sync": the sales cache brought up to date, with "sales-progress"
// events during a full copy.

#include "event_list.hpp"
#include "orders/orders.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_store/sales_store.hpp"

namespace tavo_app_lib::orders {

OrdersResult<std::optional<tavo_engine::sales::SalesReport>> sales_sync(Host& host, const catalog::Current& current,
                                                                        bool full) {
  auto opened = catalog::session(current);
  if (!opened) return std::unexpected(std::move(opened.error()));
  catalog::Session& shop = **opened;
  if (!shop.sales_supported()) return std::nullopt;

  auto running = catalog::FlagGuard::try_start(shop.sales_syncing, "synchronisation des ventes déjà en cours");
  if (!running) return std::unexpected(running.error());
  // The page missing an event is no reason to stop a synchronisation.
  const auto emit_progress = [&host](tavo_engine::Progress progress) {
    try {
      events::emit(host, events::kSalesProgress, progress);
    } catch (...) {
      return;  // the next event tells the page where the run stands
    }
  };
  // The start time: what the cache holds is current as of this moment.
  const std::string started = tavo_engine::now_epoch(host.clock());
  auto report = tavo_engine::sales::sync_sales(*shop.shop_connector, *shop.sales_store, full, started, emit_progress);
  if (!report) return std::unexpected(std::move(report.error()));
  report->cached_at = cached_at(started);
  return std::optional(std::move(*report));
}

}  // namespace tavo_app_lib::orders
