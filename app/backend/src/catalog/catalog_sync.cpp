// "catalog_sync": the open shop's catalog cache brought up to date, in full
// or from the change feed, with "sync-progress" events on the way.

#include "catalog/catalog.hpp"
#include "catalog/catalog_info.hpp"
#include "event_list.hpp"
#include "tavo_engine/sync.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib {

namespace json = tavo_base::json;
using tavo_core::AppError;

namespace catalog {

std::expected<SyncResult, AppError> catalog_sync(Host& host, const Current& current, bool full) {
  auto opened = session(current);
  if (!opened) return std::unexpected(opened.error());
  // The command keeps this session even if another shop is opened meanwhile.
  Session& shop = **opened;

  std::expected<tavo_engine::SyncReport, AppError> report;
  {
    auto running = FlagGuard::try_start(shop.syncing, std::string(tavo_engine::kSyncRunning));
    if (!running) return std::unexpected(running.error());
    // The page missing an event is no reason to stop a synchronisation.
    const auto emit_progress = [&host](tavo_engine::Progress progress) {
      try {
        events::emit(host, events::kSyncProgress, progress);
      } catch (...) {
        return;  // the next page's event tells the page where the run stands
      }
    };
    report = tavo_engine::sync_products(*shop.shop_connector, *shop.catalog_store, emit_progress, full,
                                        shop.needs_full_sync.load(), host.clock());
  }
  // Only a successful run makes the cache trustworthy; a failed rebuild is
  // tried again by the next call.
  if (!report) return std::unexpected(std::move(report.error()));
  shop.needs_full_sync.exchange(false);

  auto summary = info(shop);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return SyncResult{std::move(*report), std::move(*summary)};
}

}  // namespace catalog

}  // namespace tavo_app_lib
